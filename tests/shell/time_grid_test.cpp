// The time grid of real runs: a decimal step covers the whole duration, and a
// step that does not divide it is named in a warning while the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

// 30 mm of rain in 60 min (30 mm/h) on an impervious plane that prints its volumes.
const std::string PLANE =
    "BEGIN GLOBAL\n"
    "  CLEN = 100  UNITS = METRIC  T = 20\n"
    "END GLOBAL\n"
    "BEGIN PLANE\n"
    "  ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03  PR = 2\n"
    "END PLANE\n";
const std::string STEADY_RAIN =
    "BEGIN GAUGE1\n"
    "  N = 2\n"
    "  TIME  DEPTH\n"
    "  0     0\n"
    "  60    30\n"
    "END GAUGE1\n";

struct GridRun {
  ProgramResult program;
  double rain_mm = -1.0;  // the plane's Rain depth
};

GridRun runWithStep(const std::string& minutes, const std::string& step) {
  TempDir dir;
  RunFiles f;
  f.sor[6] = minutes;
  f.sor[7] = step;
  f.par = PLANE;
  f.rain = STEADY_RAIN;
  f.write(dir);
  GridRun r;
  r.program = runProgram(dir.path, "", 120);
  for (const std::string& l : readLines(dir / "hill.out")) {
    const auto at = l.find("   Rain:");
    if (at != 0) continue;
    const auto mm = l.rfind(" mm");
    r.rain_mm = std::stod(l.substr(l.find("cu m") + 4, mm - l.find("cu m") - 4));
    break;
  }
  return r;
}

}  // namespace

TEST(TimeGrid, DecimalStepsRunTheWholeDuration) {
  // Each of these lies a little off its decimal in single precision; 6.66667 is
  // the step the warning below offers for 60 min.
  for (const char* step : {"0.1", "0.05", "0.3333333", "0.005208333", "6.66667", "1"}) {
    const GridRun r = runWithStep("60", step);
    ASSERT_EQ(r.program.exit_status, 0) << step << "\n" << r.program.out;
    EXPECT_NEAR(r.rain_mm, 30.0, 5e-4) << "step " << step << " min";
    EXPECT_EQ(r.program.out.find(" warning - "), std::string::npos) << step << "\n" << r.program.out;
  }
}

TEST(TimeGrid, AStepThatDoesNotDivideTheDurationIsWarnedOfAndTheRunGoesOn) {
  struct Case {
    const char *minutes, *step;
    std::string warning;
    double rain_mm;  // 30 mm/h up to where the run ends
  };
  const Case cases[] = {
      {"60", "7",
       " warning - sor.fil, lines 7 and 8: the time step 7 min does not divide the duration 60 min: the run ends "
       "at 56 min and the rain after it is not counted; 8 steps of 7.5 min or 9 of 6.66667 min divide it",
       28.0},
      {"60", "0.7",
       " warning - sor.fil, lines 7 and 8: the time step 0.7 min does not divide the duration 60 min: the run ends "
       "at 59.5 min and the rain after it is not counted; 85 steps of 0.705882 min or 86 of 0.697674 min divide it",
       29.75},
      {"60", "59",
       " warning - sor.fil, lines 7 and 8: the time step 59 min does not divide the duration 60 min: the run ends "
       "at 59 min and the rain after it is not counted; 1 step of 60 min or 2 of 30 min divide it",
       29.5},
  };
  for (const Case& c : cases) {
    const GridRun r = runWithStep(c.minutes, c.step);
    ASSERT_EQ(r.program.exit_status, 0) << c.step << "\n" << r.program.out;
    EXPECT_NE(r.program.out.find("\n" + c.warning + "\n"), std::string::npos) << r.program.out;
    EXPECT_NEAR(r.rain_mm, c.rain_mm, 5e-4) << "step " << c.step << " min";
  }
}
