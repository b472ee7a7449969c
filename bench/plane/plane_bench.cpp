// Timing driver of whole runs: chains of up to ten planes (each draining into the next),
// impervious and without transport ("routing"), or with soil and mode-3
// transport ("whole"), the latter with one to five sediment classes on every
// plane (--sediment K); --rills gives every plane rills of 20 mm relief at 0.5 m
// spacing (the routing's residual with the rills' cross-section). Prints time
// per run and per node-sub-step (time divided by (N - 1) x the routing
// sub-steps of all planes) and the peak memory of the process. Under valgrind
// --tool=callgrind use --repeat 1 and divide the instructions of RUN_SORVAN2 by
// the node-sub-steps printed (bench/sediment.sh does so for the sediment and
// the microbes). --keep leaves the run's files
// and outputs in the directory it prints.
//
//   plane_bench routing|whole NODES [--planes P] [--repeat R] [--sediment K] [--rills] [--keep]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "shell/run_context.h"
#include "shell/s2shell.h"

namespace {

constexpr int CHAIN = 10;  // planes per chain: plane k drains into plane k + 1 within its chain

void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p);
  f << text;
}

// Planes of L = 100 m, slope 0.05, Manning 0.02 under 50 mm/h for 6 h in
// 1-minute steps with the Courant adjustment; with a soil of KS 10 mm/h,
// G 100 mm, DI 0.25, PO 0.45, SA 0.187 and mode-3 transport for "whole".
// With sediment classes: rain splash, flow erosion and the first `classes`
// sizes from clay to coarse sand in equal shares.
void writeRun(const std::filesystem::path& dir, bool whole, int nodes, int planes, int classes, bool rills) {
  write(dir / "sor.fil", std::string("bench.par\nbench.rain\nbench.mic\nbench.mout\nbench.out\nbenchmark\n360\n1\ny\n") +
                             (classes > 0 ? "y" : "n") + "\nn\nn\nn\n");
  const char* sizes[] = {"0.002", "0.01", "0.05", "0.2", "1"};  // [mm]
  std::ostringstream sed;
  sed << "\n SPLASH = 2e6 DAMP = 2 COHESION = 0.2 SEDSIZE =";
  for (int c = 0; c < classes; ++c) sed << (c == 0 ? " " : ", ") << sizes[c];
  sed << " SEDFRAC =";
  for (int c = 0; c < classes; ++c) sed << (c == 0 ? " " : ", ") << 1.0 / classes;
  std::ostringstream par, mic;
  par << "BEGIN GLOBAL\n C = 100 U = M T = 20\nEND\n";
  mic << "header\n";
  for (int k = 1; k <= planes; ++k) {
    par << "BEGIN PLANE\n ID = " << k << " L = 100 W = 10 SL = 0.05 MA = 0.02";
    if ((k - 1) % CHAIN != 0) par << " UP = " << k - 1;
    if (rills) par << " RE = 20 SPA = 0.5";
    if (whole) par << "\n KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.187";
    if (classes > 0) par << sed.str();
    par << "\nEND\n";
    mic << k << " " << (whole ? 3 : 1) << " " << nodes
        << "  0.5 0.1 0.5 0.1 0.2 0 0.6 0.001 0.5 0 0.001 0.01 0.01 0.02 0 0\n";
  }
  write(dir / "bench.par", par.str());
  write(dir / "bench.rain", "BEGIN G\n N = 1 T = 0 I = 50\nEND\n");
  write(dir / "bench.mic", mic.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: plane_bench routing|whole NODES [--planes P] [--repeat R] [--sediment K] [--rills] [--keep]\n");
    return 2;
  }
  const bool whole = std::strcmp(argv[1], "whole") == 0;
  const int nodes = std::atoi(argv[2]);
  int repeat = 5, planes = 1, classes = 0;
  bool keep = false, rills = false;
  for (int a = 3; a < argc; ++a) {
    keep = keep || std::strcmp(argv[a], "--keep") == 0;
    rills = rills || std::strcmp(argv[a], "--rills") == 0;
    if (a + 1 == argc) break;
    if (std::strcmp(argv[a], "--repeat") == 0) repeat = std::atoi(argv[a + 1]);
    if (std::strcmp(argv[a], "--planes") == 0) planes = std::atoi(argv[a + 1]);
    if (std::strcmp(argv[a], "--sediment") == 0) classes = std::atoi(argv[a + 1]);
  }
  if (classes < 0 || classes > 5 || (classes > 0 && !whole)) {
    std::fprintf(stderr, "plane_bench: --sediment takes 1 to 5 classes, and only for a whole run\n");
    return 2;
  }

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sorvan2-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  writeRun(dir, whole, nodes, planes, classes, rills);

  double best = 1e300;
  long long substeps = 0;
  for (int r = 0; r < repeat; ++r) {
    auto run = std::make_unique<Run>();
    run->files.dir = dir;
    std::ostringstream console;
    run->console.out = &console;
    auto t0 = std::chrono::steady_clock::now();
    int status = RUN_SORVAN2(*run);
    auto t1 = std::chrono::steady_clock::now();
    if (status != 0) {
      std::cerr << console.str();
      return 1;
    }
    substeps = run->plane.substeps_run;
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  const double node_substeps = static_cast<double>(nodes - 1) * static_cast<double>(substeps);
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "%s%s planes=%d N=%d sediment=%d: %.3f ms per run, %lld sub-steps, %.0f node-sub-steps, %.1f ns per node-sub-step, "
      "peak memory %ld kB\n",
      argv[1], rills ? " rills" : "", planes, nodes, classes, best / 1e6, substeps, node_substeps,
      best / node_substeps, ru.ru_maxrss);
  if (keep)
    std::printf("run files and outputs in %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
