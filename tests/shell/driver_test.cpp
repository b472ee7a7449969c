// The driver's time grid and viscosity, and its global settings from a real run.
#include <gtest/gtest.h>

#include "shell/s2main.h"
#include "shell/s2shell.h"
#include "shell/time_grid.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {
// Every run needs an element block.
const std::string ONE_PLANE = "BEGIN PLANE\n ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03\nEND\n";
}  // namespace

TEST(Driver, TimeGridPointsCountTheStepsThatMakeUpTheDuration) {
  struct Case {
    float duration, dt;
    int nlast;
  };
  // 0.2 and 0.1 in single precision lie slightly above 0.2 and 0.1, so the
  // quotients fall just short of 600 and 10: they are whole numbers all the
  // same. A step that does not divide the duration keeps the steps that fit.
  const Case cases[] = {{60.0f, 1.0f, 61},   {11.0f, 2.0f, 6},     {120.0f, 0.2f, 601},
                        {1.0f, 0.1f, 11},    {60.0f, 7.0f, 9},     {1.0f, 0.1001f, 10},
                        {60.0f, 1.0f / 3.0f, 181}, {10020.0f, 60.0f, 168}};
  for (const Case& c : cases) EXPECT_EQ(timeGridPoints(c.duration, c.dt), c.nlast) << c.duration << "/" << c.dt;
}

TEST(Driver, ViscosityFromTheGlobalTemperature) {
  struct Case {
    const char* units;
    const char* temperature;
    float viscosity;
  };
  const float at20 = 1.7756e-6f / (1.0f + 0.03368f * 20.0f + 0.000221f * 20.0f * 20.0f);
  const Case cases[] = {
      {"M", "T = 20", at20},
      {"E", "T = 68", at20 * 10.76496f},
      {"M", "T = 0", 1.7756e-6f},  // 0 deg C is a temperature, not its absence
      {"E", "T = 32", 1.7756e-6f * 10.76496f},
      {"M", "", 0.0f}};
  for (const Case& c : cases) {
    TempDir dir;
    RunFiles f;
    f.par = std::string("BEGIN G\n C = 100 U = ") + c.units + " " + c.temperature + "\nEND\n" + ONE_PLANE;
    f.write(dir);
    InProcessRun ip(dir.path);
    ASSERT_EQ(RUN_SORVAN2(*ip.run), 0) << ip.console();
    EXPECT_NEAR(ip.run->glob.viscosity, c.viscosity, 1e-12f) << c.units << " " << c.temperature;
    EXPECT_EQ(ip.run->glob.nlast, 61);
    EXPECT_EQ(ip.run->glob.dt_s, 60.0f);
  }
  EXPECT_NEAR(at20, 1.0e-6f, 0.01e-6f) << "about 1e-6 m^2/s at 20 C";
}

TEST(Driver, GlobalBlockKeysAndUnits) {
  TempDir dir;
  RunFiles f;
  f.par = "BEGIN G\n CLEN = 150 UNITS = english NELE = 4.9\nEND\n" + ONE_PLANE;
  f.write(dir);
  InProcessRun ip(dir.path);
  ASSERT_EQ(RUN_SORVAN2(*ip.run), 0) << ip.console();
  const GlobalSettings& g = ip.run->glob;
  EXPECT_EQ(g.char_length, 150.0f);
  EXPECT_EQ(g.nele, 4);
  EXPECT_EQ(g.unit_system, 2);
  EXPECT_EQ(g.length_label, "ft");
  EXPECT_EQ(g.depth_per_length, 12.0f);
  EXPECT_EQ(g.area_per_ha, 43560.0f);
  EXPECT_EQ(ip.run->glob.api_length, -0.001f) << "API off";
  EXPECT_EQ(ip.run->elem.elements_done, 1);
}
