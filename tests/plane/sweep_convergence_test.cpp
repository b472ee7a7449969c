// The node sweep converges at every step length: impervious planes under
// steady rain keep their water and their outflow as the time step is refined
// down to a thousandth of a minute (where the whole change of a node depth
// over a sub-step is a ten-thousandth of the depth).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "shell/s2shell.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

// The volumes of the one plane of a run [cu m].
struct Volumes {
  double rain = 0, stored = 0, out = 0;
  double errorPercent() const { return 100.0 * (rain - stored - out) / rain; }
};

// An impervious plane of length `length`, 1000 m wide, slope 0.01, Manning
// 0.05, on 21 nodes, under 50 mm/h for the 30 minutes of the run, with the
// Courant control, at a step of `step` minutes.
Volumes steadyRain(const std::string& length, const std::string& step) {
  TempDir dir;
  RunFiles f = RunFiles::event("BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND\n"
                               "BEGIN PLANE\n  ID = 1  L = " + length + "  W = 1000  SL = 0.01  MA = 0.05\nEND\n",
                               "BEGIN G\n  N = 1  T = 0  I = 50\nEND\n",
                               "ID mode nodes\n1 1 21  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "30", step, true);
  f.write(dir);
  auto ip = std::make_unique<InProcessRun>(dir.path);
  EXPECT_EQ(RUN_SORVAN2(*ip->run), 0) << ip->console();
  closeAll(ip->run->files);
  const WaterTotals& t = ip->run->plane.result.totals;
  return {t.rain, t.storage, t.outflow};
}

}  // namespace

TEST(SweepConvergence, FineStepsKeepTheWaterAndTheOutflow) {
  struct Case {
    const char* length;     // [m]
    const char* reference;  // step whose outflow the finer ones are held to [min]
    const char* steps[2];   // [min]
  };
  // 1/256 and 1/1024 min on the 100 m plane; 1/1024 and 1/2048 min on an 8 m
  // plane. (At 1 min the outflow is its sub-steps' trapezoid, 0.35 % below the
  // limit on the 100 m plane: the water the time weight has let out ahead of
  // the outlet's discharge, 0.3 of a Courant sub-step's, is still stored.)
  const Case cases[] = {
      {"100", "0.015625", {"0.00390625", "0.0009765625"}},
      {"8", "0.015625", {"0.0009765625", "0.00048828125"}},
  };
  for (const Case& c : cases) {
    const Volumes ref = steadyRain(c.length, c.reference);
    EXPECT_LE(std::fabs(ref.errorPercent()), 0.05) << c.length << " m plane at " << c.reference << " min";
    for (const char* step : c.steps) {
      const Volumes v = steadyRain(c.length, step);
      const std::string what = std::string(c.length) + " m plane at " + step + " min";
      EXPECT_LE(std::fabs(v.errorPercent()), 0.05) << what << ": the water balance";
      EXPECT_NEAR(v.out, ref.out, 0.001 * ref.out) << what << ": the outflow against the one at " << c.reference;
    }
  }
}
