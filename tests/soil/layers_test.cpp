// Layered soil (TH2OTH1, SETG, ERRLY) and the redistribution of a rectangular profile (RECTR).
#include <gtest/gtest.h>

#include <cmath>

#include "soil/layers.h"
#include "soil/node_work.h"
#include "soil/redistribution.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "tests/soil/soil_fixture.h"

using namespace testing_support;
using namespace soil_test;

namespace {

// A two-layer slot set by hand: upper lam 0.5, hb 0.1 m; lower lam 0.4, hb 0.2 m.
struct Layered {
  SoilServices io;
  SoilState st;
  NodeWork w;  // the interval RECTR advances over and the capillary term SETG sets
  SoilSlot& s = st.slot[1];
  Layered() {
    s.twolay = true;
    s.zfl = 0.1f;
    s.ks1 = 1.0e-5f;
    s.ks2 = 2.0e-5f;
    s.alam1 = 0.5f;
    s.hb1 = 0.1f;
    s.g1 = 0.1f * (3.0f * 0.5f + 3.4f) / (5.0f * 0.5f + 2.0f);
    s.ths1 = 0.4f;
    s.thr1 = 0.05f;
    s.eps1 = 7.0f;
    s.thi = 0.15f;
    s.alam2 = 0.4f;
    s.hb2 = 0.2f;
    s.ths2 = 0.38f;
    s.thr2 = 0.04f;
    s.thi2 = 0.1f;
    w.dt = 60.0f;
    st.vmin = 1.0e-5f;
  }
};

// The surface content after dt of a profile under flux r with shape factor p,
// by fine fourth-order steps of the same rate function.
double referenceContent(Layered& f, double pi, double th, double r, double p, double dt) {
  const SoilSlot& s = f.s;
  const int n = 20000;
  const double h = dt / n;
  auto rate = [&](double i, double t) {
    float tf = static_cast<float>(t);
    float g = s.hb1 * FLAMS(f.st, s.alam1, tf, s.ths1, s.thr1, "ref   ", f.io.svc);
    return static_cast<double>(FUNK(s, f.st.vmin, static_cast<float>(i), static_cast<float>(r), tf, g,
                                    static_cast<float>(p), s.thi, 1));
  };
  for (int k = 0; k < n; ++k) {
    double k1 = rate(pi, th);
    double k2 = rate(pi + r * h / 2, th - h / 2 * k1);
    double k3 = rate(pi + r * h / 2, th - h / 2 * k2);
    double k4 = rate(pi + r * h, th - h * k3);
    th -= h * (k1 + 2 * k2 + 2 * k3 + k4) / 6;
    pi += r * h;
  }
  return th;
}

}  // namespace

TEST(Th2oth1, EquivalentLowerContentAndItsTwoLimits) {
  Layered f;
  struct Case {
    const char* what;
    float th1, expected;
  };
  const Case cases[] = {
      {"Se = 0.5: suction 0.4 m, 0.34 * 0.5^0.4 + 0.04", 0.225f, 0.29767183f},
      {"below the residual: suction 100000", 0.04f, 0.041786619f},
      {"at the residual (Se = 0): suction 100000, no division by zero", 0.05f, 0.041786619f},
      {"suction not above hb2: 0.99 ths2", 0.4f, 0.99f * 0.38f},
  };
  for (const Case& c : cases) EXPECT_NEAR(TH2OTH1(f.st, 1, c.th1, f.io.svc), c.expected, 2e-6f) << c.what;
  // a lower layer without a capillary drive has no retention curve
  f.s.hb2 = 0.0f;
  EXPECT_EQ(TH2OTH1(f.st, 1, 0.225f, f.io.svc), f.s.thi2);
}

TEST(Rectr, ProfileDrierThanItsBaseIsLeftAtTheBase) {
  Layered f;
  f.s.ki1 = 1.0e-6f;
  float pi = 0.02f, th = 0.12f, thl = -1.0f;
  RECTR(f.st, f.w, 1, pi, th, 0.15f, 5.0e-7f, thl, "test   ", f.io.svc);
  EXPECT_EQ(th, 0.15f);
  EXPECT_EQ(pi, 0.02f);
  EXPECT_EQ(thl, -1.0f) << "no lower-layer content computed";
}

TEST(Rectr, ShapeFactorFollowsTheSurfaceFlux) {
  struct Case {
    float r;
    double p;
  };
  const Case cases[] = {{0.0f, 2.0}, {2.0e-4f, 1.5}, {-2.0e-4f, 3.0}, {0.9e-4f, 2.0}};
  for (const Case& c : cases) {
    Layered f;
    f.s.twolay = false;
    float pi = 0.02f, th = 0.3f, thl = 0.0f;
    RECTR(f.st, f.w, 1, pi, th, f.s.thi, c.r, thl, "test   ", f.io.svc);
    double want = referenceContent(f, 0.02, 0.3, c.r, c.p, 60.0);
    // the right factor matches to 1e-6; the others differ by at least 3.5e-5
    EXPECT_NEAR(th, want, 1e-6) << "r = " << c.r << " takes p = " << c.p;
    for (double other : {1.5, 2.0, 3.0}) {
      if (other == c.p) continue;
      double gap = std::fabs(static_cast<double>(th) - referenceContent(f, 0.02, 0.3, c.r, other, 60.0));
      EXPECT_GT(gap, 2e-5) << "r = " << c.r << " is not integrated with p = " << other;
    }
    EXPECT_NEAR(pi, 0.02f + c.r * 60.0f, 1e-5f) << "the profile takes the flux of the interval";
  }
}

TEST(Rectr, DrainingProfileStopsAtTheContentItWets) {
  Layered f;
  f.s.twolay = false;
  f.w.dt = 3600.0f;
  float pi = 0.001f, th = 0.16f, thl = 0.0f;
  RECTR(f.st, f.w, 1, pi, th, f.s.thi, 0.0f, thl, "test   ", f.io.svc);
  EXPECT_GE(th, f.s.thi);
  EXPECT_LT(th, 0.16f);
}

TEST(Setg, CasesOfTheFrontPosition) {
  Layered f;
  float g = -1.0f, k = -1.0f;
  // " 0": upper layer, G = g1 - hb1 FLAMS(thg), apu = (G + h)(ths1 - thg)(1 - ro1)
  SETG(f.st, f.w, 0.225f, 0.05f, 0.0f, 0.002f, g, 1, k, "bs", 0, f.io.svc);
  float th = 0.225f;
  float g0 = f.s.g1 - f.s.hb1 * FLAMS(f.st, 0.5f, th, 0.4f, 0.05f, "t     ", f.io.svc);
  EXPECT_FLOAT_EQ(g, g0);
  EXPECT_FLOAT_EQ(f.w.apu, (g0 + 0.002f) * (0.4f - 0.225f));
  EXPECT_EQ(k, f.s.ks1);
  // " b" over a lower layer without seepage: apu = 1, K = 0, G unchanged
  f.s.ks2 = 0.0f;
  g = 0.05f;
  SETG(f.st, f.w, 0.1f, 0.2f, 0.0f, 0.0f, g, 1, k, "bs", 0, f.io.svc);
  EXPECT_EQ(f.w.apu, 1.0f);
  EXPECT_EQ(k, 0.0f);
  EXPECT_EQ(g, 0.05f);
}

TEST(Setg, CoarseLowerLayerKeepsAPositiveDrive) {
  Layered f;
  SoilState& st = f.st;
  f.s.ksl = 3.0e-5f;
  f.s.thsl = 0.3f;
  f.s.g2u = 0.2f * 0.6f;
  f.s.aratio = 1.0f;
  st.thil = 0.1f;
  float th = 0.1f;
  float gl = f.s.g2u - f.s.hb2 * FLAMS(f.st, 0.4f, th, 0.38f, 0.04f, "t     ", f.io.svc);
  ASSERT_GT(gl, 0.0f);
  // the upper layer's share is undefined when fcu <= ksl: the lower layer's drive alone
  f.s.fcu = 2.0e-5f;
  float g = -1.0f, k = -1.0f;
  SETG(f.st, f.w, 0.15f, 0.2f, 0.01f, 0.0f, g, 1, k, "bs", 0, f.io.svc);
  EXPECT_FLOAT_EQ(g, gl);
  EXPECT_FLOAT_EQ(f.w.apu, gl * (0.3f - 0.1f));
  EXPECT_EQ(k, f.s.ksl);
  // the printed blend where it is positive: Gu = Su g / (ln(g ksl / (fcu - ksl)) + 1) / D2
  f.s.fcu = 4.0e-5f;
  SETG(f.st, f.w, 0.15f, 0.2f, 0.0f, 0.0f, g, 1, k, "bs", 0, f.io.svc);
  float su = (0.4f - 0.15f) * 0.1f, d2 = 0.3f - 0.1f;
  float gu = su * 0.8f / (std::log(0.8f * 3.0e-5f / (4.0e-5f - 3.0e-5f)) + 1.0f) / d2;
  EXPECT_NEAR(g, gu, 1e-6f) << "F = 0 weights the upper share fully";
  // no deficit where the front is (thil >= thsl): no capillary term, the drive stays
  st.thil = 0.32f;
  g = 0.07f;
  SETG(f.st, f.w, 0.15f, 0.2f, 0.0f, 0.0f, g, 1, k, "bs", 0, f.io.svc);
  EXPECT_EQ(f.w.apu, 0.0f);
  EXPECT_EQ(g, 0.07f);
  EXPECT_EQ(k, f.s.ksl);
}

TEST(Errly, SteadyProfileResidualAndItsNoProfileBranch) {
  Layered f;
  float fx = 0.0f, dfx = 0.0f;
  // at a suction where the lower layer conducts less than the upper one there is no steady profile
  ERRLY(f.st, 1, 1.0f, fx, dfx);
  EXPECT_EQ(fx, 10.0f);
  EXPECT_EQ(dfx, 50.0f);
  EXPECT_FLOAT_EQ(f.st.vmu, 2.0e-5f * std::pow(5.0f, -3.2f)) << "vmu is the lower flux at x";
  // at the lower scale head the flux is ks2 and the profile is finite
  ERRLY(f.st, 1, 0.2f, fx, dfx);
  EXPECT_EQ(f.st.vmu, 2.0e-5f);
  EXPECT_TRUE(std::isfinite(fx));
  EXPECT_GT(fx, -0.1f) << "a steady profile has a positive depth";
}
