// sorvan2 — one storm event on a set of hillslope planes, run in the current directory.
#include <cstring>
#include <iostream>
#include <memory>

#include "platform/interrupt.h"
#include "shell/run_context.h"
#include "shell/s2shell.h"

namespace {

const char* const USAGE =
    "usage: sorvan2 [--help | --version]\n"
    "\n"
    "Simulates one storm event on the hillslope planes of a parameter file, in the\n"
    "current directory. The run configuration comes from sor.fil when it exists;\n"
    "otherwise the program asks for it on the console and writes sor.fil for the\n"
    "next run. Files written: the output file and the microbial output file named\n"
    "in the configuration, sor.fil and mult.fil (the configuration and multipliers\n"
    "the run used), diagno.out for planes with PR = 4, and the file named by FI for\n"
    "planes with PR = 3.\n"
    "\n"
    "Exit status: 0 after a normal end, 1 after a fatal error (its message is on\n"
    "the console), 130 or 143 when SIGINT (Ctrl-C) or SIGTERM stopped the run\n"
    "(the output files keep what was written before it).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::cout << USAGE;
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      std::cout << "SORVAN2 Version " << VERSION_TEXT << "\n";
      return 0;
    }
    std::cerr << "sorvan2: unknown option " << argv[1] << "\n" << USAGE;
    return 1;
  }
  std::ios::sync_with_stdio(false);
  catchStopSignals();
  auto run = std::make_unique<Run>();
  return RUN_SORVAN2(*run);
}
