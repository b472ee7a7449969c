// One run of a generated catchment: PLANES planes in independent cascades of
// CASCADE (each plane drains into the next of its cascade), on THREADS element
// threads. Prints the wall time of the run, the peak memory of the process and
// a digest of the output files (the same for every thread count). The planes
// are those of plane_bench "whole": L = 100 m, slope 0.05, Manning 0.02, soil
// KS 10 mm/h, G 100 mm, DI 0.25, PO 0.45, SA 0.187, mode-3 transport, 50 mm/h
// in 1-minute steps with the Courant adjustment. bench/catchment.sh makes the
// table of many runs, each in a process of its own.
//
//   catchment_bench PLANES CASCADE THREADS [--nodes N] [--minutes M]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "shell/run_context.h"
#include "shell/s2shell.h"

namespace {

void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p);
  f << text;
}

std::string read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeRun(const std::filesystem::path& dir, int planes, int cascade, int nodes, int minutes) {
  write(dir / "sor.fil", "bench.par\nbench.rain\nbench.mic\nbench.mout\nbench.out\ncatchment benchmark\n" +
                             std::to_string(minutes) + "\n1\ny\nn\nn\nn\nn\n");
  std::ostringstream par, mic;
  par << "BEGIN GLOBAL\n C = 100 U = M T = 20\nEND\n";
  mic << "header\n";
  for (int k = 1; k <= planes; ++k) {
    par << "BEGIN PLANE\n ID = " << k << " L = 100 W = 10 SL = 0.05 MA = 0.02";
    if ((k - 1) % cascade != 0) par << " UP = " << k - 1;
    par << "\n KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.187\nEND\n";
    mic << k << " 3 " << nodes << "  0.5 0.1 0.5 0.1 0.2 0 0.6 0.001 0.5 0 0.001 0.01 0.01 0.02 0 0\n";
  }
  write(dir / "bench.par", par.str());
  write(dir / "bench.rain", "BEGIN G\n N = 1 T = 0 I = 50\nEND\n");
  write(dir / "bench.mic", mic.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: catchment_bench PLANES CASCADE THREADS [--nodes N] [--minutes M]\n");
    return 2;
  }
  const int planes = std::atoi(argv[1]), cascade = std::atoi(argv[2]), threads = std::atoi(argv[3]);
  int nodes = 20, minutes = 360;
  for (int a = 4; a + 1 < argc; ++a) {
    if (std::strcmp(argv[a], "--nodes") == 0) nodes = std::atoi(argv[a + 1]);
    if (std::strcmp(argv[a], "--minutes") == 0) minutes = std::atoi(argv[a + 1]);
  }
  if (planes < 1 || cascade < 1 || threads < 1) {
    std::fprintf(stderr, "catchment_bench: PLANES, CASCADE and THREADS must be whole numbers from 1\n");
    return 2;
  }

  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sorvan2-catchment-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  writeRun(dir, planes, cascade, nodes, minutes);

  auto run = std::make_unique<Run>();
  run->files.dir = dir;
  run->threads = threads;
  std::ostringstream console;
  run->console.out = &console;
  const auto t0 = std::chrono::steady_clock::now();
  const int status = RUN_SORVAN2(*run);
  const auto t1 = std::chrono::steady_clock::now();
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);  // the run's peak, before the output files are read for the digest
  run.reset();
  if (status != 0) {
    std::cerr << console.str();
    return 1;
  }
  const std::size_t digest = std::hash<std::string>{}(read(dir / "bench.out")) ^
                             (std::hash<std::string>{}(read(dir / "bench.mout")) << 1);
  std::printf("planes=%d cascade=%d threads=%d wall_s=%.3f peak_kB=%ld digest=%016zx\n", planes, cascade, threads,
              std::chrono::duration<double>(t1 - t0).count(), ru.ru_maxrss, digest);
  std::filesystem::remove_all(dir);
  return 0;
}
