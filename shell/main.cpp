// sorvan2 — one storm event on a set of hillslope planes, run in the current directory.
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cores.h"
#include "platform/interrupt.h"
#include "shell/run_context.h"
#include "shell/s2shell.h"

namespace {

const char* const USAGE =
    "usage: sorvan2 [--help | --version | --threads N]\n"
    "\n"
    "Simulates one storm event on the hillslope planes of a parameter file, in the\n"
    "current directory. The run configuration comes from sor.fil when it exists;\n"
    "otherwise the program asks for it on the console and writes sor.fil for the\n"
    "next run. Files written: the output file and the microbial output file named\n"
    "in the configuration, sor.fil and mult.fil (the configuration and multipliers\n"
    "the run used), diagno.out for planes with PR = 4, and the file named by FI for\n"
    "planes with PR = 3.\n"
    "\n"
    "--threads N runs independent cascades of planes on N threads at once (the\n"
    "default is the cores the process may use); every file and console line is\n"
    "the same for any N, and --threads 1 runs the planes one after another.\n"
    "\n"
    "Exit status: 0 after a normal end, 1 after a fatal error (its message is on\n"
    "the console), 130 or 143 when SIGINT (Ctrl-C) or SIGTERM stopped the run\n"
    "(the output files keep the element blocks written whole before it and end\n"
    "with a line that says so).\n";

// A thread count as typed: a whole number from 1 to MAX_THREADS, or 0 when it is not.
int threadCount(std::string_view text) {
  // from_chars accepts no leading blank or plus sign and reports overflow through ec. Comparing
  // end with the end of the text refuses trailing characters, so "4x" gives 0, as does an empty
  // text.
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > MAX_THREADS) return 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = usableCores();
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg == "--help" || arg == "-h") {
      std::cout << USAGE;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "SORVAN2 Version " << VERSION_TEXT << "\n";
      return 0;
    }
    if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
      const bool joined = arg != "--threads";
      if (!joined && a + 1 >= argc) {
        std::cerr << "sorvan2: --threads needs a number of threads, 1 to " << MAX_THREADS << "\n" << USAGE;
        return 1;
      }
      // The joined form "--threads=8" is cut after its ten leading characters. The separate form
      // steps a past the number, or the loop would take it for an unknown option.
      const std::string_view value = joined ? arg.substr(10) : std::string_view(argv[++a]);
      threads = threadCount(value);
      if (threads == 0) {
        std::cerr << "sorvan2: --threads " << value << " is not a number of threads; give 1 to " << MAX_THREADS
                  << "\n" << USAGE;
        return 1;
      }
      continue;
    }
    std::cerr << "sorvan2: unknown option " << arg << "\n" << USAGE;
    return 1;
  }
  std::ios::sync_with_stdio(false);
  catchStopSignals();
  auto run = std::make_unique<Run>();
  run->threads = threads;
  return RUN_SORVAN2(*run);
}
