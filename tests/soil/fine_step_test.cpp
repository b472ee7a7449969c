// The infiltration step at fine time steps, where each interval's increment
// lies far below the float resolution of the depth it adds to: ponded
// infiltration on a slow soil against the closed form, the restricting lower
// layer's crossing and front against a coarse run, and no runoff before the
// closed form's ponding time. Each case runs over a table of steps down to
// 1/1024 min (a few tenths of a second in all).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/soil/soil_fixture.h"

using namespace soil_test;

namespace {

constexpr double GAMMA = 0.8;

// A one-layer soil as its keys give it (file units), and its capillary term
// B [m] at the initial saturation, in double as the soil input derives it.
struct Texture {
  double ks_mmh, g_mm, lam, po, sr, sa;
  std::string keys() const {
    return "KS = " + std::to_string(ks_mmh) + "  G = " + std::to_string(g_mm) + "  DI = " + std::to_string(lam) +
           "  PO = " + std::to_string(po) + "  SR = " + std::to_string(sr) + "  SA = " + std::to_string(sa);
  }
  double b() const {
    const double g = g_mm / 1000.0, hb = g * (5 * lam + 2) / (3 * lam + 3.4);
    const double ths = 0.95 * po, thr = sr * po, thi = sa * (ths - thr) + thr;
    return (g - hb * drive(lam, thi, ths, thr)) * (ths - thi);
  }
  double k() const { return ks_mmh / 3.6e6; }
};

const Texture CLAY_LOAM{1.0, 208.8, 0.242, 0.325263, 0.0, 0.3};
const Texture SILT_LOAM{6.5, 166.8, 0.211, 0.501, 0.0299401, 0.2};

// Infiltrability K (1 + gamma / (exp(gamma F / B) - 1)) at depth f [m/s].
double capacity(const Texture& t, double f) { return t.k() * (1.0 + GAMMA / std::expm1(GAMMA * f / t.b())); }

const int STEPS_PER_MIN[] = {1, 4, 64, 256, 1024};

}  // namespace

TEST(FineSteps, PondedInfiltrationOfASlowSoilFollowsTheClosedFormAtEveryStep) {
  // 600 mm/h on clay loam: the surface is saturated from the first interval.
  // At 1/1024 min the interval takes some 1e-7 m on 1e-2 m, a hundred float
  // steps of the depth; the front's equation in its total lost up to 24 %.
  for (int per_min : STEPS_PER_MIN) {
    SoilRun r(CLAY_LOAM.keys());
    r.init();
    const float dt = 60.0f / static_cast<float>(per_min);
    float previous = 1.0e9f;
    for (int i = 1; i <= 60 * per_min; ++i) {
      const float rate = r.step(600.0f, dt);
      ASSERT_LE(rate, previous * 1.001f) << "the rate never rises, 1/" << per_min << " min, interval " << i;
      previous = rate;
      if (i % (5 * per_min) == 0 && i >= 20 * per_min) {
        // the interval's rate is the capacity at the depth of its middle
        const double cap = capacity(CLAY_LOAM, r.node().fs - static_cast<double>(rate * MMH * dt) / 2.0) * 3.6e6;
        EXPECT_NEAR(rate, cap, 0.01 * cap) << "1/" << per_min << " min, " << i / per_min << " min";
      }
    }
    const double closed = depthAfter(3600.0, 0.0, CLAY_LOAM.b(), CLAY_LOAM.k());
    EXPECT_NEAR(r.node().fs / closed, 1.0, 1e-3) << "Infilt after 60 min at 1/" << per_min << " min";
  }
}

TEST(FineSteps, NoRunoffBeforeTheClosedFormsPondingTime) {
  // rain at 3 Ks on silt loam ponds at 79.6 min; before that every interval
  // takes its rain whole (the excess was up to 4 % of it at 1/64 min)
  const double rain = 3.0 * SILT_LOAM.k();
  const double up = std::log1p(GAMMA * SILT_LOAM.k() / (rain - SILT_LOAM.k())) / GAMMA;
  const double tp = up * SILT_LOAM.b() / rain;
  ASSERT_NEAR(tp / 60.0, 79.6, 0.1);
  for (int per_min : STEPS_PER_MIN) {
    SoilRun r(SILT_LOAM.keys());
    r.init();
    const float dt = 60.0f / static_cast<float>(per_min);
    double worst = 0.0, t = 0.0;
    for (; t + static_cast<double>(dt) <= tp; t += static_cast<double>(dt))
      worst = std::max(worst, 1.0 - static_cast<double>(r.step(19.5f, dt)) / 19.5);
    EXPECT_LE(worst, 1e-3) << "largest excess before ponding over the rain, 1/" << per_min << " min";
    // and it ponds: within a minute of the closed form the rain is no longer taken whole
    float rate = 19.5f;
    for (; t < tp + 60.0; t += static_cast<double>(dt)) rate = r.step(19.5f, dt);
    EXPECT_LT(rate, 19.5f * 0.999f) << "1/" << per_min << " min";
  }
}

TEST(FineSteps, RestrictingLowerLayerFillsAndTakesTheSameAtEveryStep) {
  // 100 mm of sandy loam over clay loam under 32.7 mm/h for 6 h: the depth
  // that goes on into the lower layer at steps of 1/8 to 1/1024 min against
  // the 1/8-min run (at 1/64 min it was 9 % short), and the time the upper
  // layer fills (it came 3 min late at 1/32 min and finer when the interval
  // the front crossed the interface left the upper layer a hair short of full)
  const std::string keys =
      "KS = 10.9, 1  G = 110.1, 208.8  DI = 0.322, 0.242  PO = 0.453, 0.464  SR = 0.0905077, 0.161638  "
      "SA = 0.2  THI = 100";
  double fill_ref = 0.0, lower_ref = 0.0;
  for (int per_min : {8, 16, 32, 64, 1024}) {
    SoilRun r(keys);
    r.init();
    ASSERT_TRUE(r.slot().lperch);
    const float dt = 60.0f / static_cast<float>(per_min);
    for (int i = 1; i <= 360 * per_min; ++i) r.step(32.7f, dt);
    ASSERT_TRUE(r.slot().report.saturated) << "1/" << per_min << " min";
    const double fill = static_cast<double>(r.slot().report.saturated_time);
    const double lower = r.node().fs - static_cast<double>(r.node().f1);
    if (per_min == 8) {
      fill_ref = fill;
      lower_ref = lower;
      EXPECT_NEAR(lower, 0.02404, 1e-4) << "the lower layer takes 24.04 mm";
      continue;
    }
    EXPECT_NEAR(lower / lower_ref, 1.0, 1e-3) << "depth into the lower layer at 1/" << per_min << " min";
    EXPECT_NEAR(fill / fill_ref, 1.0, 0.01) << "filling time at 1/" << per_min << " min";
  }
}
