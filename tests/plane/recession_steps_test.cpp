// A plane's recession at fine steps: the soil takes in what is left on the
// surface after the rain at its capacity, and the sweep neither makes nor loses
// water, however many steps. Both drifted with the step count: the soil's
// supply cap lost its digits (FAVDI at a few hundredths of a second), and the
// sweep let each depth stand a fraction of a unit in its last place above its
// root. At 1/1024 min the plane's Infilt had fallen by 0.17 % and its Out risen
// by 0.25 %, each refinement moving them more than the one before.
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
  double rain = 0, infil = 0, stored = 0, out = 0;
  double lost() const { return rain - infil - stored - out; }
};

// A clay loam plane 100 m long and 1 m wide (slope 0.01, Manning 0.05, 21
// nodes) under 60 mm/h for 10 minutes and 20 mm/h to 30 minutes, run to 60
// minutes without the Courant control (the surface runs dry by 55), at a step
// of `step` minutes.
Volumes clayLoamRecession(const std::string& step) {
  static const std::string par =
      "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND\n"
      "BEGIN PLANE\n  ID = 1  L = 100  W = 1  SL = 0.01  MA = 0.05\n"
      "  KS = 1  G = 208.8  DI = 0.242  PO = 0.464  SR = 0.161637931  SA = 0.2\nEND\n";
  static const std::string rain = "BEGIN G1\n  N = 3\n  TIME  INTENSITY\n  0  60\n  10  20\n  30  0\nEND G1\n";
  static const std::string mic = "ID mode nodes\n1 1 21  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  TempDir dir;
  RunFiles::event(par, rain, mic, "60", step, false).write(dir);
  auto ip = std::make_unique<InProcessRun>(dir.path);
  EXPECT_EQ(RUN_SORVAN2(*ip->run), 0) << ip->console();
  closeAll(ip->run->files);
  const WaterTotals& t = ip->run->plane.result.totals;
  return {t.rain, t.infiltration, t.storage, t.outflow};
}

}  // namespace

TEST(RecessionSteps, InfiltrationAndOutflowSettleAsTheStepIsRefined) {
  // 1/64, 1/256 and 1/1024 min: each quartering moves Infilt and Out less
  // than the one before, and neither strays from its value at 1/64 min by
  // more than the first-order approach to the limit (Infilt by 6e-5 of
  // itself, Out by 9e-5; they strayed by 1.7e-3 and 2.5e-3).
  const Volumes coarse = clayLoamRecession("0.015625");
  const Volumes mid = clayLoamRecession("0.00390625");
  const Volumes fine = clayLoamRecession("0.0009765625");
  EXPECT_LT(std::fabs(fine.infil - mid.infil), std::fabs(mid.infil - coarse.infil)) << "Infilt";
  EXPECT_LT(std::fabs(fine.out - mid.out), std::fabs(mid.out - coarse.out)) << "Out";
  for (const Volumes* v : {&mid, &fine}) {
    EXPECT_NEAR(v->infil, coarse.infil, 1.0e-4 * coarse.infil) << "Infilt against 1/64 min";
    EXPECT_NEAR(v->out, coarse.out, 1.5e-4 * coarse.out) << "Out against 1/64 min";
    // the surface gives the soil what its record takes, and makes no water
    EXPECT_NEAR(v->lost(), 0.0, 5.0e-6 * v->rain) << "the water balance";
  }
}
