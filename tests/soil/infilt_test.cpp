// The infiltration step driven over many intervals and checked against the
// physics: the integrated three-parameter equation under ponding, the supply
// taken whole below the conductivity, water balance over intermittent storms,
// the perched upper layer and its reports, and the step's lines.
#include <gtest/gtest.h>

#include <cmath>

#include "format/format.h"
#include "tests/soil/soil_fixture.h"

using namespace testing_support;
using namespace soil_test;

namespace {

// Capillary term B of BASE under ponding without surface water: the drive
// from the initial content to saturation times the deficit, in double.
double baseB() {
  const double g1 = 0.08, lam = 0.3, hb1 = g1 * (5 * lam + 2) / (3 * lam + 3.4);
  const double ths = 0.95 * 0.45, sr = 0.1 + 0.3 / std::pow(1 + std::pow(1 / g1, 4), 0.25), thr = sr * 0.45;
  const double thi = 0.3 * (ths - thr) + thr;
  return (g1 - hb1 * drive(lam, thi, ths, thr)) * (ths - thi);
}

}  // namespace

TEST(Infilt, SteadyPondingFollowsTheIntegratedThreeParameterEquation) {
  SoilRun r(BASE);
  r.init();
  const double b = baseB(), k = 10.0 / 3.6e6;
  float previous = 1.0e9f;
  for (int i = 1; i <= 360; ++i) {
    float rate = r.step(1000.0f, 60.0f);  // far above the capacity: the surface stays saturated
    EXPECT_LE(rate, previous * 1.001f) << "the rate falls (to the solver's tolerance), interval " << i;
    EXPECT_GE(rate, 10.0f) << "never below Ks, interval " << i;
    previous = rate;
    if (i % 60 == 0) {
      double f = depthAfter(60.0 * i, 0.0, b, k);
      EXPECT_NEAR(r.node().fs, f, 2.0e-6) << "cumulative depth after " << i << " min";
    }
  }
  // after 6 h the rate is the capacity K (1 + g / (exp(g F / B) - 1)) at the depth reached
  double f = r.node().fs;
  double cap = 10.0 * (1.0 + 0.8 / (std::exp(0.8 * f / b) - 1.0));
  EXPECT_NEAR(previous, cap, 0.01 * cap);
  EXPECT_LT(previous, 11.0f);
  EXPECT_EQ(r.mode(), "base  ");
}

TEST(Infilt, RainBelowTheEffectiveConductivityIsTakenWhole) {
  SoilRun r(BASE);
  r.init();
  for (int i = 1; i <= 120; ++i) {
    float fs0 = r.node().fs, fw0 = r.node().fw;
    float rate = r.step(5.0f, 60.0f);
    EXPECT_EQ(rate * MMH, 5.0f * MMH) << "interval " << i;
    EXPECT_EQ(r.mode(), " prewt");
    EXPECT_FLOAT_EQ(r.node().fs, fs0 + 5.0f * MMH * 60.0f);
    EXPECT_FLOAT_EQ(r.node().fw, fw0 + 5.0f * MMH * 60.0f);
  }
  EXPECT_NEAR(r.node().fs, 0.01f, 1e-6f) << "10 mm in 2 h";
  EXPECT_GT(r.node().tho, r.slot().thi) << "the wetting profile is moister than the soil below";
  EXPECT_GT(r.node().ziu, 0.0f);
}

TEST(Infilt, IntermittentStormRedistributesAndRewetsWithoutCreatingWater) {
  struct Phase {
    float rain;
    int minutes;
  };
  const Phase storm[] = {{5, 30}, {60, 20}, {0, 30}, {30, 20}, {0, 60}, {5, 30}, {80, 30}, {0, 30}, {40, 40}};
  SoilRun r(BASE);
  r.init();
  double supplied = 0.0, returned = 0.0;
  bool seen_redis = false, seen_compound = false, seen_prewt = false, seen_base = false;
  for (const Phase& p : storm) {
    for (int i = 0; i < p.minutes; ++i) {
      double fs0 = r.node().fs;
      float rate = r.step(p.rain, 60.0f);
      EXPECT_LE(rate, p.rain) << "never more than the rain";
      EXPECT_GE(r.node().fs, fs0);
      supplied += static_cast<double>(p.rain * MMH * 60.0f);
      returned += static_cast<double>(rate * MMH * 60.0f);
      std::string m = r.mode();
      seen_redis |= m == " redis";
      seen_prewt |= m == " prewt";
      seen_base |= m == "base  ";
      seen_compound |= m.substr(4) == "rw";
    }
  }
  EXPECT_TRUE(seen_redis && seen_compound && seen_prewt && seen_base);
  EXPECT_LE(returned, supplied);
  // the recorded depth runs below the returned water only by the old profile's
  // drainage, which the rate of a compound profile carries (6 % here)
  EXPECT_LE(r.node().fs, returned * (1.0 + 1e-6));
  EXPECT_GE(r.node().fs, returned * 0.9);
}

TEST(Infilt, PerchedUpperLayerReportsItsSaturationOnce) {
  SoilRun r("KS = 10, 2  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100", 3);
  r.init();
  ASSERT_TRUE(r.slot().lperch);
  const SoilReport& rep = r.slot().report;
  float first_time = -1.0f;
  auto run = [&](float rain, int minutes) {
    for (int i = 0; i < minutes; ++i) {
      float rate = r.step(rain, 60.0f);
      EXPECT_LE(rate, rain);
      if (rep.saturated && first_time < 0.0f) first_time = rep.saturated_time;
    }
  };
  run(40.0f, 120);
  ASSERT_TRUE(rep.saturated);
  // the upper layer holds (ths1 - thi) zfl = 26.02 mm: that is what it took (no antecedent water)
  EXPECT_NEAR(rep.saturated_depth, r.slot().cumc, 1e-7f);
  EXPECT_NEAR(1000.0f * rep.saturated_depth, 26.019f, 1e-3f);
  EXPECT_GT(first_time, 0.0f);
  EXPECT_TRUE(r.node(3).topfil);
  // a dry spell clears topfil; the next burst fills the layer again but is not reported again
  run(0.0f, 60);
  run(40.0f, 120);
  EXPECT_EQ(rep.saturated_time, first_time);
  // last time step: the lower layer's mean depth goes to the report
  r.last_step = true;
  r.step(40.0f, 60.0f);
  double mean = 0.0;
  for (int j = 2; j <= 3; ++j) mean += static_cast<double>(std::fmax(r.node(j).depthLess(r.node(j).f1), 0.0f)) / 2.0;
  EXPECT_GT(mean, 1e-6);
  EXPECT_NEAR(rep.lower_infil, mean, 1e-7);
  EXPECT_TRUE(rep.lower);
  EXPECT_NEAR(rep.lower_depth, mean, 1e-7);
}

TEST(Infilt, ImperviousSlotReturnsNothingAndLeavesNodeOne) {
  SoilRun r("G = 80  DI = 0.3  PO = 0.45  SA = 0.3", 4);
  r.init();
  r.rate[1] = 123.0f;
  r.wet.fill(0.3f);
  r.depth.fill(0.01f);
  r.net.fill(0.0f);
  r.infilt(50.0f * MMH, 60.0f);
  EXPECT_EQ(r.rate[1], 123.0f) << "node 1 is left alone";
  EXPECT_EQ(r.wet[1], 0.3f);
  for (int j = 2; j <= 4; ++j) {
    EXPECT_EQ(r.rate[static_cast<std::size_t>(j)], 0.0f);
    EXPECT_EQ(r.wet[static_cast<std::size_t>(j)], 1.0f);
    EXPECT_EQ(r.node(j).fs, 0.0f);
  }
  EXPECT_EQ(r.mode(), "imperv");
}

TEST(Infilt, ConstantRateSoilTakesStandingWater) {
  SoilRun r("KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.96");
  r.init();
  EXPECT_FLOAT_EQ(r.step(0.0f, 60.0f, 5.0f), 10.0f) << "5 mm over a minute offers 300 mm/h: Ks";
  EXPECT_FLOAT_EQ(r.step(0.0f, 60.0f, 0.1f), 6.0f) << "0.1 mm over a minute: 6 mm/h";
  EXPECT_EQ(r.mode(), "fix_fc");
}

TEST(Infilt, FirstPondedIntervalOfADryNodeIsCapped) {
  SoilRun r(BASE);
  r.init();
  const float dt = 60.0f, ks = 10.0f * MMH;
  // surface water of 20 mm without run-on offers 5 mm/h + 2 x 1200 mm/h
  float rate = r.step(5.0f, dt, 20.0f);
  float apu = (0.02f + 0.08f) * r.slot().defi1;
  float vmax = 2.0f * ks * (1.0f + std::sqrt(apu / (2.0f * dt * ks)));
  EXPECT_LE(rate * MMH, vmax * 1.000001f);
  EXPECT_GT(rate, 100.0f) << "the cap, not the rain, limits the first interval";
  EXPECT_EQ(r.mode(), "base  ");
}

TEST(Infilt, EndOfStepDiagnosticsLines) {
  SoilRun r("KS = 10, 2  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100", 11);
  r.init();
  ASSERT_TRUE(openWrite(r.io.files, DIAG_UNIT, "diagno.out"));
  r.diagnostics = true;
  r.last_step = true;
  r.step(5.0f, 60.0f);
  closeUnit(r.io.files, DIAG_UNIT);
  std::vector<std::string> lines = readLines(r.io.dir / "diagno.out");
  const float fs = 5.0f * MMH * 60.0f;
  std::string eight, two, net = " net inf:" + fmtG(fs * 100.0f, 12, 4);
  for (int i = 0; i < 8; ++i) eight += fmtG(fs, 12, 4);
  for (int i = 0; i < 2; ++i) two += fmtG(fs, 12, 4);
  // rows of node jdiag = 5 first, then the end of the call
  ASSERT_GE(lines.size(), 7u);
  std::vector<std::string> tail(lines.end() - 7, lines.end());
  EXPECT_EQ(tail[1], net);
  EXPECT_EQ(tail[2], " Tot fs:");
  EXPECT_EQ(tail[3], eight);
  EXPECT_EQ(tail[4], two);
  EXPECT_EQ(tail[5], " fl:" + eight);
  EXPECT_EQ(tail[6], " fl:" + two);
  EXPECT_EQ(lines[1], "   time        ref         fpot       vmin        ziu          zb          fr           ht");
}

TEST(Infilt, NoCapillaryTermAtTheStartOfAnIntervalStops) {
  SoilRun r(BASE);
  r.init();
  r.slot().defi1 = 0.0f;  // a soil without deficit cannot take a front
  EXPECT_EQ(stopText(r.io, [&] { r.step(40.0f, 60.0f); }),
            " negative value of cap. drive in INFILT for thiselement \n");
  flushUnit(r.io.files, OUT_UNIT);
  std::vector<std::string> out = readLines(r.io.dir / "out.txt");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], " APU negative in INFILT: ");
  EXPECT_EQ(out[1].substr(0, 3), "  2");
}

TEST(Infilt, IntervalWithoutLengthChangesNothing) {
  SoilRun r(BASE);
  r.init();
  r.step(5.0f, 60.0f);
  SoilNode before = r.node();
  float tcum = r.slot().tcum;
  r.rate[2] = -7.0f;
  r.step(40.0f, 0.0f);
  EXPECT_EQ(r.rate[2], -7.0f);
  EXPECT_EQ(r.node().fs, before.fs);
  EXPECT_EQ(r.slot().tcum, tcum);
}

TEST(Infilt, RetakeTakesTheIntervalAgainWithTheSupplyCapped) {
  SoilRun r(BASE, 3);
  r.init();
  ASSERT_TRUE(openWrite(r.io.files, DIAG_UNIT, "diagno.out"));
  r.diagnostics = true;
  for (int i = 0; i < 5; ++i) r.step(40.0f, 60.0f, 2.0f);
  const float first = r.stepRate(40.0f * MMH, 60.0f, 2.0f);  // [m/s], as the retake returns it
  const SoilNode after = r.node();
  const int iter = r.soil.iter;
  flushUnit(r.io.files, DIAG_UNIT);
  const std::size_t lines = readLines(r.io.dir / "diagno.out").size();
  // a cap the supply never reaches takes the interval as it was taken
  EXPECT_EQ(r.retake(2, 1.0f), first);
  EXPECT_EQ(r.node().fs, after.fs);
  EXPECT_EQ(r.node().fv, after.fv);
  // a cap below the rate: no more than the cap, and the node keeps less
  const float cap = 0.5f * first;
  const float capped = r.retake(2, cap);
  EXPECT_LE(capped, cap);
  EXPECT_GT(capped, 0.0f);
  EXPECT_LT(r.node().fs, after.fs);
  EXPECT_EQ(r.node(3).fs, after.fs) << "the other node intervals keep the interval as taken";
  // the diagnostics show the interval as first taken: no lines, the iteration count kept
  EXPECT_EQ(r.soil.iter, iter);
  flushUnit(r.io.files, DIAG_UNIT);
  EXPECT_EQ(readLines(r.io.dir / "diagno.out").size(), lines);
  // nothing to take again: a node outside 2..N, or after an interval without length
  r.rate[1] = -1.0f;
  EXPECT_EQ(r.retake(1, cap), -1.0f);
  r.step(40.0f, 0.0f, 2.0f);
  r.rate[2] = -1.0f;
  EXPECT_EQ(r.retake(2, cap), -1.0f);
}
