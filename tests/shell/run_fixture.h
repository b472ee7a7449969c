// A small complete run: run file, parameter, rainfall and microbial files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace testing_support {

struct RunFiles {
  std::vector<std::string> sor = {"hill.par", "rain.dat", "micro.par", "micro.out", "hill.out", "Test run",
                                  "60",       "1",        "n",         "n",         "n"};
  std::string par =
      "! test hillslope\n"
      "BEGIN GLOBAL\n"
      "  CLEN = 100  UNITS = METRIC  T = 20\n"
      "END GLOBAL\n"
      "BEGIN PLANE\n"
      "  ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03\n"
      "END PLANE\n";
  std::string rain =
      "BEGIN GAUGE1\n"
      "  N = 3\n"
      "  TIME  DEPTH\n"
      "  0     0\n"
      "  30    10\n"
      "  60    12\n"
      "END GAUGE1\n";
  std::string mic = "Microbial parameters\n1 1 20  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

  // The files of an event of the given length and time step [min], with or
  // without the Courant control.
  static RunFiles event(std::string par_text, std::string rain_text, std::string mic_text, const std::string& minutes,
                        const std::string& step, bool courant) {
    RunFiles f;
    f.sor[6] = minutes;
    f.sor[7] = step;
    f.sor[8].assign(1, courant ? 'y' : 'n');
    f.par = std::move(par_text);
    f.rain = std::move(rain_text);
    f.mic = std::move(mic_text);
    return f;
  }

  void write(const TempDir& dir) const {
    std::string s;
    for (const auto& l : sor) s += l + "\n";
    writeFile(dir / "sor.fil", s);
    writeFile(dir / "hill.par", par);
    writeFile(dir / "rain.dat", rain);
    writeFile(dir / "micro.par", mic);
  }
};

}  // namespace testing_support
