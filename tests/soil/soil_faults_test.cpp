// Regressions of the soil model, each with the input that showed the fault:
// water created or lost, runs that stopped on plausible soils, values read
// but never set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "soil/layers.h"
#include "tests/soil/soil_fixture.h"

using namespace testing_support;
using namespace soil_test;

namespace {

struct Phase {
  float rain;  // mm/h
  int minutes;
};

// Drives node 2 through a storm of 1-minute (or dt) intervals and checks the
// invariants on every interval: finite, never above the rain, and (outside
// compound profiles) the recorded depth grows by the returned water.
struct Storm {
  double returned = 0.0, rain = 0.0;
  float max_excess = 0.0f;  // largest rate above the rain [mm/h]
  int intervals = 0;
  void run(SoilRun& r, const std::vector<Phase>& phases, float dt = 60.0f) {
    for (const Phase& p : phases) {
      for (int i = 0; i < p.minutes * 60 / static_cast<int>(dt); ++i) {
        float fs0 = r.node().depth();
        float rate = r.step(p.rain, dt);
        ++intervals;
        ASSERT_TRUE(std::isfinite(rate)) << "interval " << intervals;
        ASSERT_GE(rate, 0.0f) << "interval " << intervals;
        max_excess = std::fmax(max_excess, rate - p.rain);
        if (r.mode().substr(4) != "rw") {
          EXPECT_NEAR(r.node().depth() - fs0, rate * MMH * dt, 1e-6f * r.node().depth() + 1e-10f)
              << "interval " << intervals << " mode " << r.mode();
        }
        returned += static_cast<double>(rate * MMH * dt);
        rain += static_cast<double>(p.rain * MMH * dt);
      }
    }
  }
};

// What the solve of the three-parameter equation gives over dt from F0 for BASE.
double baseRateFrom(double f0, double dt) {
  const double g1 = 0.08, lam = 0.3, hb1 = g1 * (5 * lam + 2) / (3 * lam + 3.4);
  const double ths = 0.95 * 0.45, sr = 0.1 + 0.3 / std::pow(1 + std::pow(1 / g1, 4), 0.25), thr = sr * 0.45;
  const double thi = 0.3 * (ths - thr) + thr;
  const double b = (g1 - hb1 * drive(lam, thi, ths, thr)) * (ths - thi), k = 10.0 / 3.6e6;
  return (depthAfter(dt, f0, b, k) - f0) / dt * 3.6e6;
}

}  // namespace

// --- water created or lost ---

TEST(SoilFaults, NoDrainageTermWithoutAnOldProfile) {
  // regression: 63.7 mm/h from 60 mm/h of rain, 33.7 instead of 30 at the end
  SoilRun r("KS = 30  G = 30  DI = 0.7  PO = 0.4  SA = 0.7");
  r.init();
  Storm s;
  s.run(r, {{0, 1}, {60, 60}});
  EXPECT_LE(s.max_excess, 0.0f);
  EXPECT_NEAR(r.rate[2] / MMH, 30.0f, 0.05f) << "falls to Ks";
  EXPECT_NEAR(r.node().fs, s.returned, 1e-7);
}

TEST(SoilFaults, PrePondingWaterIsCountedOnce) {
  // regression: the first ponded rate is the capacity at 57 mm (11.08 mm/h) instead of 28.5 mm
  SoilRun r(BASE);
  r.init();
  for (int i = 0; i < 18; ++i) r.step(9.5f, 600.0f);
  ASSERT_EQ(r.mode(), " prewt");
  ASSERT_NEAR(r.node().fs, 0.0285f, 1e-7f);
  float rate = r.step(120.0f, 600.0f);
  EXPECT_EQ(r.mode(), "base  ");
  EXPECT_NEAR(rate, baseRateFrom(0.0285, 600.0), 0.002) << "13.77 mm/h";
  EXPECT_NEAR(rate, 13.77f, 0.01f);
  EXPECT_FLOAT_EQ(r.node().fv, r.node().fs) << "regression: fv 58.8 mm against fs 30.3 mm";
}

TEST(SoilFaults, CompoundIntervalNeverReturnsMoreThanTheSupply) {
  // regression: 41.1 mm/h from 30 mm/h of rain once the rain equals Ks
  SoilRun r("KS = 30  G = 30  DI = 0.7  PO = 0.4  SA = 0.2");
  r.init();
  Storm before;
  before.run(r, {{80, 20}, {0, 10}});
  Storm s;
  s.run(r, {{30, 30}});
  EXPECT_LE(s.max_excess, 0.0f);
  EXPECT_LE(s.returned, s.rain * (1 + 1e-6)) << "regression: 20.6 mm from 15.0 mm of rain";
  // rain exactly equal to Ks
  SoilRun e("KS = 30  G = 30  DI = 0.7  PO = 0.4  SA = 0.2");
  e.init();
  Storm b2;
  b2.run(e, {{80, 20}, {0, 10}});
  for (int i = 0; i < 30; ++i) EXPECT_LE(e.stepRate(e.slot().ks1, 60.0f), e.slot().ks1);
}

TEST(SoilFaults, PerchedLayerOverAnImperviousOneFillsBeforeItRefuses) {
  // regression: infiltration stops at 240 s with fs = 0.25 mm against a 13 mm capacity
  SoilRun r("KS = 10, 0  G = 80  DI = 0.3  PO = 0.45  SA = 0.3  THI = 50");
  r.init();
  const float cumc = r.slot().cumc;
  ASSERT_NEAR(cumc, 0.0130095f, 1e-6f);
  Storm s;
  s.run(r, {{5, 400}});
  EXPECT_LE(s.max_excess, 0.0f);
  EXPECT_NEAR(r.node().fs, cumc, 1e-7f) << "the upper layer takes what it can hold";
  EXPECT_NEAR(r.node().f1, r.node().depth(), 1e-7f) << "all of it is held in the upper layer (to the float sum of f1)";
  EXPECT_EQ(r.step(5.0f, 60.0f), 0.0f) << "then nothing";
  EXPECT_EQ(r.mode(), "imperv");
}

// --- runs that stopped or divided by zero ---

TEST(SoilFaults, LowerIndexZeroTakesTheDefaultBeforeItIsUsed) {
  const char* keys[] = {"KS = 10, 4  G = 80, 50  DI = 0.3, 0  PO = 0.45, 0.4  SA = 0.3  THI = 100",
                        "KS = 10, 4  G = 80, 50  DI = 0.3, 0.2  PO = 0.45, 0.4  SA = 0.3  THI = 100"};
  std::vector<float> rates[2];
  for (int k = 0; k < 2; ++k) {
    SoilRun r(keys[k]);
    r.init();
    EXPECT_EQ(r.slot().alam2, 0.2f);
    EXPECT_FLOAT_EQ(r.slot().hb2, 0.05f * 3.0f / 4.0f);
    EXPECT_LT(r.slot().thi2, r.slot().ths2);
    EXPECT_GT(r.slot().defi2, 0.0f);
    for (int i = 0; i < 180; ++i) rates[k].push_back(r.step(40.0f, 60.0f));
  }
  EXPECT_EQ(rates[0], rates[1]) << "DI = 0 is DI = 0.2";
  for (const char* ks : {"KS = 10, 6", "KS = 10, 40"}) {
    SoilRun r(std::string(ks) + "  G = 80, 50  DI = 0.3, 0  PO = 0.45, 0.4  SA = 0.3  THI = 100");
    r.init();
    Storm s;
    s.run(r, {{40, 180}});
    EXPECT_LE(s.max_excess, 0.0f) << ks;
  }
}

TEST(SoilFaults, FixedLowerSeepageIsReachedWithoutAStop) {
  // regression: stops at 4260 s (no capillary term once the front passes the upper layer)
  SoilRun r("KS = 10, 6  G = 80  DI = 0.3  PO = 0.45  SA = 0.3  THI = 100");
  r.init();
  ASSERT_FALSE(r.slot().lperch);
  Storm s;
  s.run(r, {{40, 180}});
  EXPECT_GT(r.node().fs, r.slot().cumc);
  EXPECT_NEAR(r.rate[2] / MMH, 6.0f, 1e-3f) << "the lower layer's seepage rate";
}

TEST(SoilFaults, CoarseLowerLayerKeepsAPositiveDrive) {
  // regression: negative or undefined drive in SETG case " a" and a stop
  const char* keys[] = {
      "KS = 10, 40  G = 150, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100",
      "KS = 10, 40  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.5  THI = 100",
      "KS = 5, 15  G = 20, 80  DI = 1.2, 0.6  PO = 0.45, 0.4  SA = 0.05  THI = 30",
      "KS = 2, 60  G = 25, 15  DI = 0.9, 0.6  PO = 0.45, 0.5  SA = 0.9  THI = 66",
  };
  for (const char* k : keys) {
    SoilRun r(k);
    r.init();
    Storm s;
    s.run(r, {{60, 180}});
    EXPECT_LE(s.max_excess, 0.0f) << k;
    EXPECT_GT(r.node().zb, r.slot().zfl) << k << ": the front is in the lower layer";
  }
  SoilRun f(keys[2]);
  f.init();
  EXPECT_LT(f.slot().fcu, f.slot().ksl) << "the third soil: fcu 12.4 < ksl 15.0 mm/h";
  SoilRun w(keys[3]);
  w.init();
  EXPECT_GT(w.slot().thi2, w.slot().thsl) << "the fourth soil: the lower layer is wetter than the front makes it";
}

TEST(SoilFaults, OldProfileDrainageIsSubtractedOnce) {
  // regression: f2l goes negative and ERRVF stops (" invalid argument for logf ") at 3120 s
  SoilRun r("KS = 10, 2  G = 80, 150  DI = 0.8, 0.3  PO = 0.4, 0.4  SA = 0.6  THI = 100");
  r.init();
  Storm s;
  s.run(r, {{40, 20}, {0, 30}, {40, 60}});
  EXPECT_LE(s.max_excess, 0.0f);
  EXPECT_GE(r.last.f2l, 0.0f);
  // In this build that storm merges its fronts before the new one passes the
  // upper layer; this perched soil (three nodes, surface water and run-on) takes
  // the branch where the new front passes it while the old profile has drained.
  SoilRun p("KS = 10.0044, 3.0707  G = 34.7528, 50.8686  DI = 0.5824, 0.5424  PO = 0.3992, 0.393  "
            "RO = 0, 0.1397  SA = 0.6263  CV = 0.1167  THI = 46.3063",
            3);
  p.init();
  auto check = [&](float rate_m, float supply_m) {
    EXPECT_LE(p.rate[3], supply_m * 1.00001f);
    EXPECT_GE(p.last.f2l, 0.0f);
    EXPECT_LE(p.last.f2l, p.node(3).depth() + 1e-6f);
    EXPECT_TRUE(std::isfinite(rate_m));
  };
  for (int i = 0; i < 14; ++i) {
    p.step(9.22273f, 60.0f, 1.37478f, 49.3344f);
    check(p.rate[3], 9.22273f * MMH + 1.37478f * MM / 60.0f);
  }
  for (int i = 0; i < 10; ++i) p.step(0.0f, 60.0f);
  int given_up = 0;
  for (int i = 0; i < 18; ++i) {
    const SoilNode before = p.node(3);
    p.stepRate(p.slot().ks1, 60.0f, 12.373f, 17.68f);
    check(p.rate[3], p.slot().ks1 + 12.373f * MM / 60.0f);
    if (before.fr > 0.0f && p.node(3).fr == 0.0f && p.node(3).zp > 0.0f) {
      // the old profile is given up without a merge: the front starts from the
      // water below the upper layer less the old profile's drainage, once
      ++given_up;
      EXPECT_GT(before.fdrn, 0.0f);
      EXPECT_NEAR(p.last.f2l, before.below() - before.fdrn, 1e-9f);
    }
  }
  EXPECT_EQ(given_up, 1);
}

TEST(SoilFaults, PerchedCompoundFrontStartsFromTheWaterBelowTheUpperLayer) {
  // fv holds the upper layer's water (fup) as well as the front's; a compound
  // solve starting from fv - fdrn counted fup again every interval, so the new
  // front started from more water than had infiltrated
  SoilRun r("KS = 14.2307, 2.2606  G = 93.715, 145.0675  DI = 1.1964, 1.1725  PO = 0.392, 0.4739  SA = 0.1628  "
            "THI = 59.692",
            3, 1.90522f);
  r.init();
  const Phase storm[] = {{74.0441f, 39}, {44.7484f, 30}, {0, 42}, {23.9973f, 19}};
  for (const Phase& ph : storm) {
    for (int i = 0; i < ph.minutes; ++i) {
      r.step(ph.rain, 60.0f);
      EXPECT_LE(r.last.f2l, r.node(3).depth() + 1e-6f) << "t = " << r.slot().tcum;
      EXPECT_LE(r.rate[3], ph.rain * MMH * 1.00001f);
    }
  }
}

TEST(SoilFaults, NewFrontWithoutRoomMergesWithTheOldOne) {
  // regression: zp = -313 mm, the fronts never merge, 10.70 mm returned against 7.35 mm in fs
  SoilRun r("KS = 10, 40  G = 50, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 200");
  r.init();
  Storm first;
  first.run(r, {{80, 60}, {0, 5}});
  float fs0 = r.node().depth();
  Storm s;
  for (int i = 0; i < 60; ++i) {
    s.run(r, {{80, 1}});
    EXPECT_GE(r.node().zp, 0.0f);
  }
  EXPECT_LE(s.max_excess, 0.0f);
  EXPECT_NEAR(r.node().depth() - fs0, s.returned, 0.01 * s.returned);
  EXPECT_EQ(r.node().fr, 0.0f) << "merged";
}

TEST(SoilFaults, RainEqualToKsLeavesNoProfileDepthToDivideBy) {
  // regression: z = zp / zb with zb = 0 in the compound profile
  SoilRun r(BASE);
  r.init();
  const float ks = r.slot().ks1;
  float a = r.stepRate(ks, 60.0f);
  float b = r.stepRate(0.0f, 60.0f);
  float c = r.stepRate(ks, 60.0f);
  for (float v : {a, b, c}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(v, ks);
  }
  EXPECT_TRUE(std::isfinite(r.node().zp));
  EXPECT_TRUE(std::isfinite(r.node().fs));
}

TEST(SoilFaults, DryUpperContentHasTheDrySuction) {
  SoilRun r("KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100");
  r.init();
  const SoilSlot& s = r.slot();
  float at_residual = TH2OTH1(r.soil, 1, s.thr1, r.io.svc);
  EXPECT_TRUE(std::isfinite(at_residual));
  EXPECT_FLOAT_EQ(at_residual, (s.ths2 - s.thr2) * std::pow(s.hb2 / 100000.0f, s.alam2) + s.thr2);
}

TEST(SoilFaults, SaturationReportCountsOnlyAntecedentWaterActuallyTaken) {
  // regression: with the API option off fant = -0.001, and 27.02 mm is reported for a 26.02 mm capacity
  const char* keys = "KS = 10, 2  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100";
  SoilRun off(keys);
  off.init();
  EXPECT_EQ(off.slot().fant, 0.0f);
  Storm s;
  s.run(off, {{40, 120}});
  EXPECT_NEAR(1000.0f * off.slot().report.saturated_depth, 26.019f, 1e-3f);
  // with antecedent water in the top zone the report is what the layer still took
  SoilRun api(keys, 2, 5.0f);
  api.init();
  ASSERT_FLOAT_EQ(api.slot().fant, 0.005f);
  Storm t;
  t.run(api, {{40, 120}});
  EXPECT_NEAR(1000.0f * api.slot().report.saturated_depth, 1000.0f * (api.slot().cumc - 0.005f), 1e-3f);
}

TEST(SoilFaults, LowerLayerWithoutADriveKeepsItsFrontBelowTheInterface) {
  // regression: hb2, ths2, thi2, thsl never set; a zero-filled build gets zb = inf in the dry spell
  SoilRun r("KS = 10, 3  G = 80  DI = 0.3  PO = 0.45  SA = 0.3  THI = 100");
  r.init();
  ASSERT_TRUE(r.slot().lperch);
  Storm s;
  s.run(r, {{40, 80}, {0, 120}, {40, 30}});
  EXPECT_LE(s.max_excess, 0.0f);
  EXPECT_TRUE(std::isfinite(r.node().zb));
  EXPECT_GE(r.node().zb, r.slot().zfl);
  EXPECT_GE(r.node().fr, 0.0f);
}

TEST(SoilFaults, PrePondingFrontInTheLowerLayerMeetsTheEquivalentContent) {
  // regression: SETG reads thil, never set on this path (second interval)
  SoilRun r("KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 50");
  r.init();
  Storm s;
  s.run(r, {{8, 2}});
  const SoilSlot& sl = r.slot();
  EXPECT_TRUE(r.node().lowet) << "the early lowet of a thin pre-ponding profile";
  EXPECT_GE(r.soil.thil, sl.thr2);
  EXPECT_LE(r.soil.thil, sl.ths2);
  s.run(r, {{8, 200}});
  EXPECT_LE(s.max_excess, 0.0f);
}

TEST(SoilFaults, UpperSoilWithoutDriveWithTwoLayersOrAntecedentWater) {
  // G absent: report off, constant rate, nothing divides by the missing curve
  SoilRun a("KS = 10, 4  G = 0, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100", 2, 5.0f);
  a.init();
  EXPECT_FALSE(a.soil.slot[1].report.water_lines);
  for (float v : {a.slot().cumc, a.slot().thi2, a.slot().defi2, a.slot().fcu, a.slot().aratio})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(a.step(20.0f, 60.0f), 10.0f);
  // SA >= 0.95: the report shows the soil's own values
  SoilRun b("KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.96  THI = 100", 2, 5.0f);
  b.init();
  const SoilState& st = b.soil;
  EXPECT_TRUE(st.slot[1].report.water_lines);
  for (float v : {st.slot[1].report.init_theta, st.slot[1].report.init_relsat, st.slot[1].report.wp_theta,
                  st.slot[1].report.wp_relsat, st.slot[1].report.fc_theta, st.slot[1].report.fc_relsat}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_EQ(b.slot().fant, 0.0f) << "a constant-rate soil keeps no antecedent profile";
  EXPECT_FLOAT_EQ(b.step(20.0f, 60.0f), 10.0f);
}

// --- faults of the compound profile, the redistribution and the front solve ---

TEST(SoilFaults, EnglishUnitsRedistributionStaysAboveTheInitialContent) {
  // FUNK's constants are the same in feet: the surface content fell through thi to
  // the residual within one interval and RECTR stopped after 10 step cuts
  SoilRun r("KS = 8.1  G = 16.5  DI = 0.5586  PO = 0.5355  RO = 0.051  SA = 0.9112", 2, -1.0f, 2);
  r.init();
  for (int j = 1; j <= 2; ++j) {
    r.wet[static_cast<std::size_t>(j)] = 0.44f;
    r.depth[static_cast<std::size_t>(j)] = 0.7626f / 12.0f;
    r.net[static_cast<std::size_t>(j)] = 0.5838f / 12.0f / 3600.0f;
  }
  r.infilt(0.0f, 600.0f);
  EXPECT_EQ(r.mode(), " prewt");
  EXPECT_GE(r.node().tho, r.slot().thi);
  EXPECT_TRUE(std::isfinite(r.rate[2]));
}

TEST(SoilFaults, FrontSolveBoundsStayOrderedDeepInTheSoil) {
  // Near F/B = 100 FAVDI's difference of two large values falls up to 7 % below
  // K dt in float, so the upper bound of the front solve fell under its lower
  // bound f2l + K dt and ITER stopped on a contradiction.
  SoilRun r("KS = 1  G = 200  DI = 0.3  PO = 0.45  SA = 0.3");
  r.init();
  r.step(1000.0f, 30.0f);
  r.node().fs = 97.0f * r.last.apu;
  float rate = 0.0f;
  EXPECT_EQ(stopText(r.io, [&] { rate = r.step(1000.0f, 30.0f); }), "");
  EXPECT_NEAR(rate, 1.0f, 0.05f) << "Ks, to the float resolution of a 4.8 m depth";
}

TEST(SoilFaults, OldProfileAtSaturationMergesWithTheNewFront) {
  // the new front's drive in a saturated old profile is zero to float resolution
  // (SETG case " 0" stopped with G = 0 or -3e-8)
  SoilRun r("KS = 2.7265, 37.0101  G = 291.3138, 29.1082  DI = 0.5389, 1.1649  PO = 0.3661, 0.5027  "
            "RO = 0, 0.2166  SA = 0.9242  CV = 0.2587  THI = 30.3091",
            3);
  r.init();
  struct Step {
    float rain, hw, runon;
    int n;
  };
  const Step storm[] = {{151.409f, 0, 0, 6},          {0, 0, 0, 8},      {1.01125f, 3.5852f, 25.8812f, 1},
                        {0, 0, 0, 5},                 {0.683974f, 0, 0, 9}, {2.84873f, 4.68595f, 0, 5},
                        {0.541024f, 5.49625f, 18.2983f, 2}};
  EXPECT_EQ(stopText(r.io,
                     [&] {
                       for (const Step& p : storm)
                         for (int i = 0; i < p.n; ++i) r.step(p.rain, 300.0f, p.hw, p.runon);
                     }),
            "");
}
