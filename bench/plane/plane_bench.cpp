// Timing driver of whole plane runs: the routing alone on an impervious plane,
// and a whole plane with soil and transport. Prints time per run and per
// node-sub-step (time divided by (N - 1) x completed routing sub-steps).
// Under valgrind --tool=callgrind use --repeat 1 and divide the instructions of
// RUN_SORVAN2 by the node-sub-steps printed.
//
//   plane_bench routing 100 [--repeat 5]
//   plane_bench whole 100 [--repeat 5]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "shell/run_context.h"
#include "shell/s2shell.h"

namespace {

void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p);
  f << text;
}

// One plane: L = 100 m, slope 0.05, Manning 0.02, 50 mm/h for 6 h in 1-minute
// steps with the Courant adjustment; with soil and mode-3 transport for "whole".
void writeRun(const std::filesystem::path& dir, bool whole, int nodes) {
  write(dir / "sor.fil", "bench.par\nbench.rain\nbench.mic\nbench.mout\nbench.out\nbenchmark\n360\n1\ny\nn\nn\nn\nn\n");
  std::string plane = "BEGIN PLANE\n ID = 1 L = 100 W = 10 SL = 0.05 MA = 0.02\n";
  if (whole) plane += " KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.187\n";
  write(dir / "bench.par", "BEGIN GLOBAL\n C = 100 U = M T = 20\nEND\n" + plane + "END\n");
  write(dir / "bench.rain", "BEGIN G\n N = 1 T = 0 I = 50\nEND\n");
  std::ostringstream mic;
  mic << "header\n1 " << (whole ? 3 : 1) << " " << nodes
      << "  0.5 0.1 0.5 0.1 0.2 0 0.6 0.001 0.5 0 0.001 0.01 0.01 0.02 0 0\n";
  write(dir / "bench.mic", mic.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plane_bench routing|whole NODES [--repeat R]\n");
    return 2;
  }
  const bool whole = std::strcmp(argv[1], "whole") == 0;
  const int nodes = std::atoi(argv[2]);
  int repeat = 5;
  for (int a = 3; a + 1 < argc; ++a)
    if (std::strcmp(argv[a], "--repeat") == 0) repeat = std::atoi(argv[a + 1]);

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sorvan2-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  writeRun(dir, whole, nodes);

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
    substeps = run->plane.substeps;
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  const double node_substeps = static_cast<double>(nodes - 1) * static_cast<double>(substeps);
  std::printf("%s N=%d: %.3f ms per run, %lld sub-steps, %.0f node-sub-steps, %.1f ns per node-sub-step\n",
              argv[1], nodes, best / 1e6, substeps, node_substeps, best / node_substeps);
  std::filesystem::remove_all(dir);
  return 0;
}
