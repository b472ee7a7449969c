// One sub-step of the transport checked against the formulas by hand: still
// water, the surface source, thin films, absent compartments, split steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/stop.h"
#include "tests/microbes/transport_fixture.h"

namespace {

using mic_test::TransportRun;

// Still water of depth h0 -> h1 on every node of a plane of n nodes spaced dx.
void stillWater(TransportRun& r, float h0, float h1) {
  for (int i = 1; i <= r.n; ++i) {
    r.plane.h_old[i] = h0;
    r.plane.h_new[i] = h1;
    r.plane.q_new[i] = 0.0f;
  }
}

void startWith(TransportRun& r, float c0) {
  for (int i = 1; i <= r.n; ++i) r.t.c_old[i] = c0;
}

// Exchange parameters shared by the mode 2 and mode 3 cases.
std::array<float, 16> exchangeParameters() {
  std::array<float, 16> P{};
  P[0] = 0.5f;    // dispersivity (no flow: no effect)
  P[1] = 0.72f;   // a2 = 0.02
  P[2] = 3.6f;    // a3 = 1e-3 /s
  P[3] = 1.8f;    // a4 = 5e-4 /s
  P[4] = 0.25f;   // a5 = 0.75
  P[9] = 2.0f;    // s_att starts at 2
  P[10] = 0.5f;   // rain: 0.5 MCU/ml
  P[11] = 0.01f;  // compartments 1 cm thick
  P[13] = 0.36f;  // a14 = 1e-4 /s
  P[14] = 0.72f;  // a15 = 2e-4 /s
  P[15] = 1.8f;   // a16 = 5e-4 /s
  return P;
}

TEST(TransportStep, StillWaterModeThreeStorageRainAndExchangeOnly) {
  const double phi = 0.45, f = 2e-6, r_rain = 1e-5, h0 = 0.004, h1 = 0.005, dt = 60.0, c0 = 1e5;
  for (float dx : {1.0f, 7.3f}) {
    TransportRun r;
    r.setUp(3, 6, dx, exchangeParameters(), float(phi));
    stillWater(r, float(h0), float(h1));
    startWith(r, float(c0));
    // hand values, two sub-steps in a row (the second with still depth h1)
    const double a2 = 0.02, a3 = 1e-3, a4 = 5e-4, a5 = 0.75, a11 = 5e5, a12 = 0.01, a14 = 1e-4, a15 = 2e-4;
    const double rho = (1.0 - phi) * 2.65e6, e = (a4 + a15) * dt + 1.0;
    const double x = a3 * a12 * phi + a2 * a5 * f;
    double c = c0, s_att = 2.0, h_start = h0;
    for (int k = 1; k <= 2; ++k) {
      const double K = h1 * a14 + a12 * a3 * phi + a5 * f + a2 * a5 * f - (a4 + a15) * dt * x / e;
      const double E = -a11 * r_rain - (a4 + a15) * rho * a12 * s_att / e;
      c = (h_start * c / dt - E) / (h1 / dt + K);
      s_att = s_att / e + dt * c * x / (e * a12 * rho);
      h_start = h1;
      const float c_out = r.step(float(dt), float(dt) * float(k), float(r_rain), 0.0f, float(f));
      EXPECT_EQ(r.t.split_steps, 1) << "no flow: one split step";
      for (int i = 1; i <= r.n; ++i) {
        EXPECT_NEAR(r.t.c_new[i], c, 2e-6 * c) << "dx " << dx << ", sub-step " << k << ", node " << i;
        EXPECT_NEAR(r.t.s_att[i], s_att, 2e-6 * s_att) << "dx " << dx << ", sub-step " << k << ", node " << i;
      }
      EXPECT_EQ(c_out, r.t.c_new[6]);
      stillWater(r, float(h1), float(h1));
    }
  }
}

TEST(TransportStep, StillWaterModeTwo) {
  const double phi = 0.4, f = 1e-6, r_rain = 2e-5, h0 = 0.003, h1 = 0.006, dt = 30.0, c0 = 4e4;
  TransportRun r;
  r.setUp(2, 5, 2.0f, exchangeParameters(), float(phi));
  stillWater(r, float(h0), float(h1));
  startWith(r, float(c0));
  for (int i = 1; i <= r.n; ++i) r.t.s_soil[i] = 3e4f;
  const double a2 = 0.02, a3 = 1e-3, a4 = 5e-4, a5 = 0.75, a11 = 5e5, a12 = 0.01, a14 = 1e-4, a15 = 2e-4, a16 = 5e-4;
  const double rho = (1.0 - phi) * 2.65e6, e = (a4 + a15) * dt + 1.0;
  double c = c0, s_att = 2.0, s_soil = 3e4, h_start = h0;
  for (int k = 1; k <= 2; ++k) {
    const double g = a12 * a16 + h1 * a2 + phi * a12 / dt + phi * a12 * a3 / e + a5 * f;
    const double K = h1 * a14 + a5 * f + h1 * a2 * (1.0 - (h1 * a2 + a5 * f) / g);
    const double E = -a11 * r_rain - (h1 * a2 / g) * (a12 * s_soil * phi / dt + (a4 + a15) * rho * a12 * s_att / e);
    c = (h_start * c / dt - E) / (h1 / dt + K);
    s_soil = (a12 * s_soil * phi / dt + (a4 + a15) * rho * a12 * s_att / e + (h1 * a2 + a5 * f) * c) / g;
    s_att = (phi * dt * a3 * s_soil / rho + s_att) / e;
    h_start = h1;
    r.step(float(dt), float(dt) * float(k), float(r_rain), 0.0f, float(f));
    for (int i = 1; i <= r.n; ++i) {
      EXPECT_NEAR(r.t.c_new[i], c, 2e-6 * c) << "sub-step " << k << ", node " << i;
      EXPECT_NEAR(r.t.s_soil[i], s_soil, 2e-6 * s_soil) << "sub-step " << k << ", node " << i;
      EXPECT_NEAR(r.t.s_att[i], s_att, 2e-6 * s_att) << "sub-step " << k << ", node " << i;
    }
    stillWater(r, float(h1), float(h1));
  }
}

TEST(TransportStep, AbsentCompartmentsHaveNoTerms) {
  // A compartment whose divisor vanishes does not exist: the water keeps its
  // decay and the loss with the infiltration, nothing is exchanged.
  struct Case {
    const char* what;
    int mode;
    float P12, P2, porosity, infil;
  };
  const double r_rain = 1e-5, h = 0.004, dt = 60.0, c0 = 1e5, a5 = 0.75, a11 = 5e5, a14 = 1e-4;
  for (const Case& k : {Case{"mode 3 without thickness", 3, 0.0f, 0.72f, 0.45f, 2e-6f},
                        Case{"mode 3 without soil mass", 3, 0.01f, 0.72f, 1.0f, 2e-6f},
                        Case{"mode 2 with g = 0", 2, 0.0f, 0.0f, 0.45f, 0.0f}}) {
    TransportRun r;
    std::array<float, 16> P = exchangeParameters();
    P[11] = k.P12;
    P[1] = k.P2;
    r.setUp(k.mode, 4, 1.0f, P, k.porosity);
    stillWater(r, float(h), float(h));
    startWith(r, float(c0));
    const double c = (h * c0 / dt + a11 * r_rain) / (h / dt + h * a14 + a5 * double(k.infil));
    r.step(float(dt), float(dt), float(r_rain), 0.0f, k.infil);
    for (int i = 1; i <= r.n; ++i) {
      EXPECT_NEAR(r.t.c_new[i], c, 2e-6 * c) << k.what << ", node " << i;
      if (k.mode == 3) {
        EXPECT_EQ(r.t.s_att[i], 2.0f) << k.what;
      }
      EXPECT_EQ(r.t.s_soil[i], 0.0f) << k.what;
    }
  }
  // mode 2 without soil mass: s_soil takes up microbes, s_att (on the soil mass) stays
  {
    TransportRun r;
    r.setUp(2, 4, 1.0f, exchangeParameters(), 1.0f);
    stillWater(r, float(h), float(h));
    startWith(r, float(c0));
    r.step(float(dt), float(dt), float(r_rain), 0.0f, 2e-6f);
    for (int i = 1; i <= r.n; ++i) {
      EXPECT_TRUE(std::isfinite(r.t.c_new[i]) && r.t.c_new[i] > 0.0f);
      EXPECT_GT(r.t.s_soil[i], 0.0f);
      EXPECT_EQ(r.t.s_att[i], 2.0f);
    }
  }
}

// Release parameters: coefficient a6, shape a7 = 1, source a8, factor a9.
std::array<float, 16> releaseParameters(float P6, float P8, float P9, float P13) {
  std::array<float, 16> P = mic_test::tracerParameters();
  P[5] = P6;
  P[6] = 1.0f;
  P[7] = P8;
  P[8] = P9;
  P[12] = P13;
  return P;
}

double releaseConc(double a6, double a7, double a8, double a9, double a13, double r, double T) {
  const double kappa = a6 != 0.0 ? a6 : r * 0.8603 * 360000.0 + 0.0361;
  return std::exp(-a13 * T) * a9 * kappa * a8 / (r * 360000.0 * std::pow(kappa * a7 * T / 3600.0 + 1.0, 1.0 / a7 + 1.0));
}

TEST(TransportStep, SurfaceSourceStopsAfterNodeOneInTheStepThatEmptiesIt) {
  const double r_rain = 1e-5, h = 0.002, dt = 60.0, a8 = 1e4, a9 = 1300.0, a13 = 0.36 / 3600.0;
  TransportRun r;
  r.setUp(3, 4, 1.0f, releaseParameters(2.0f, 1.0f, float(a9), 0.36f));
  stillWater(r, float(h), float(h));
  double released = 0.0, c1 = 0.0, c2 = 0.0;
  const int empties = 3;
  for (int k = 1; k <= 4; ++k) {
    const double T = dt * k;
    const bool source = released < a8;
    const double R = source ? releaseConc(2.0, 1.0, a8, a9, a13, r_rain, T) : 0.0;
    released += R * r_rain * dt;
    const bool rest = released < a8;
    ASSERT_EQ(rest, k < empties) << "the case is built to empty the source in sub-step 3";
    c1 += R * r_rain * dt / h;
    c2 += (rest ? R : 0.0) * r_rain * dt / h;
    r.step(float(dt), float(T), float(r_rain), 0.0f);
    EXPECT_NEAR(r.t.released, released, 1e-5 * released) << "sub-step " << k;
    EXPECT_NEAR(r.t.c_new[1], c1, 1e-5 * c1) << "sub-step " << k;
    for (int i = 2; i <= r.n; ++i) EXPECT_NEAR(r.t.c_new[i], c2, 1e-5 * c2) << "sub-step " << k << ", node " << i;
  }
  EXPECT_GT(c1, c2);
}

TEST(TransportStep, ReleaseCoefficientFromTheRainIntensity) {
  const double r_rain = 3e-5, h = 0.003, dt = 20.0, T = 900.0;
  TransportRun r;
  r.setUp(3, 3, 1.0f, releaseParameters(0.0f, 1e3f, 0.01f, 0.72f));
  stillWater(r, float(h), float(h));
  const double R = releaseConc(0.0, 1.0, 1e7, 0.01, 0.72 / 3600.0, r_rain, T);
  r.step(float(dt), float(T), float(r_rain), 0.0f);
  for (int i = 1; i <= r.n; ++i) EXPECT_NEAR(r.t.c_new[i], R * r_rain * dt / h, 1e-5 * R * r_rain * dt / h) << i;
  EXPECT_NEAR(r.t.rel_conc, R, 1e-5 * R);
  // weak rain releases nothing
  r.step(float(dt), float(T + dt), 1e-11f, 0.0f);
  EXPECT_EQ(r.t.rel_conc, 0.0f);
}

TEST(TransportStep, ReleaseLawThatCannotBeEvaluatedReleasesNothing) {
  // a negative shape exponent turns the base of the power negative late in the event
  TransportRun r;
  std::array<float, 16> P = releaseParameters(2.0f, 1.0f, 1.0f, 0.0f);
  P[6] = -0.4f;
  r.setUp(3, 3, 1.0f, P);
  stillWater(r, 0.003f, 0.003f);
  r.step(60.0f, 7200.0f, 1e-5f, 0.0f);
  EXPECT_EQ(r.t.rel_conc, 0.0f);
  for (int i = 1; i <= r.n; ++i) EXPECT_EQ(r.t.c_new[i], 0.0f);
}

TEST(TransportStep, ThinFilmReportsZeroAndCarriesTheRainConcentration) {
  // Nodes 1 and 2 are still and fill with rain from nothing; node 1 passes
  // 1e-5 within the sub-step, node 2 does not. Nodes 3..5 run fast, so the
  // sub-step is split.
  const double a11 = 2e6, r_rain = 1e-5, dt = 10.0;
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 2.0f;
  r.setUp(3, 5, 1.0f, P);
  const float h_end[] = {0, 1e-4f, 5e-6f, 1e-3f, 1e-3f, 1e-3f};
  const float q_end[] = {0, 0, 0, 1e-2f, 1e-2f, 1e-2f};
  for (int i = 1; i <= 5; ++i) {
    r.plane.h_old[i] = i <= 2 ? 0.0f : h_end[i];
    r.plane.h_new[i] = h_end[i];
    r.plane.q_new[i] = q_end[i];
  }
  r.step(float(dt), float(dt), float(r_rain), 0.0f);
  const int ns = r.t.split_steps;
  ASSERT_GT(ns, 10);
  // node 1 by hand: the solver's depth starts at 1e-6; films up to 1e-5 carry a11
  double c = 0.0, hp = 1e-6;
  const double delta = dt / ns;
  for (int k = 1; k <= ns; ++k) {
    const double hk = 1e-6 + k * (1e-4 - 1e-6) / ns;
    c = (hp * c + a11 * r_rain * delta) / hk;
    if (hk <= 1e-5) c = a11;
    hp = hk;
  }
  EXPECT_NEAR(r.t.c_new[1], c, 1e-5 * c);
  EXPECT_NEAR(r.t.c_new[1], a11, 0.015 * a11) << "the film is rain";
  EXPECT_EQ(r.t.c_new[2], 0.0f) << "at most 1e-5 deep: reported as 0";
  EXPECT_FLOAT_EQ(r.t.h_tr_old[1], 1e-6f) << "dry nodes enter the solver 1e-6 deep";
}

TEST(TransportStep, SplitStepsFollowTheCourantLimit) {
  struct Case {
    float h, q, dx, dt;
    int steps;
  };
  const Case cases[] = {
      {0.01f, 0.0f, 1.0f, 10.0f, 1},       // still water
      {0.01f, 1e-4f, 1.0f, 10.0f, 1},      // u = 0.01: limit 25 s > dt
      {0.01f, 3e-3f, 1.0f, 10.5f, 13},     // u = 0.3: limit 0.8333 s, 10.5/0.8333 = 12.6
      {0.01f, -3e-3f, 1.0f, 10.5f, 13},    // upslope flow counts by its speed
      {0.02f, 0.01f, 2.0f, 7.0f, 8},       // limit exactly 1 s: trunc(7) + 1
      {0.004f, 0.004f, 0.5f, 60.0f, 481},  // u = 1: limit 0.125 s
  };
  for (const Case& c : cases) {
    TransportRun r;
    r.setUp(3, 6, c.dx, mic_test::tracerParameters());
    r.steadyFlow(std::vector<float>(7, c.h), std::vector<float>(7, c.q));
    r.step(c.dt, c.dt, 0.0f, 0.0f);
    EXPECT_EQ(r.t.split_steps, c.steps) << "h " << c.h << " q " << c.q << " dx " << c.dx << " dt " << c.dt;
    float delta = 0.0f;
    EXPECT_EQ(splitSteps(r.t, r.n, c.dt, delta), c.steps);
    EXPECT_EQ(delta, c.dt / float(c.steps));
  }
  // the fastest interval sets the count
  TransportRun r;
  r.setUp(3, 6, 1.0f, mic_test::tracerParameters());
  r.steadyFlow({0, 0.01f, 0.01f, 0.005f, 0.01f, 0.01f, 0.01f}, {0, 1e-3f, 1e-3f, 2e-3f, 1e-3f, 1e-3f, 1e-3f});
  r.step(10.5f, 10.5f, 0.0f, 0.0f);
  EXPECT_EQ(r.t.split_steps, 17) << "u = 0.4 at node 3: limit 0.625 s, 10.5/0.625 = 16.8";
}

TEST(TransportStep, TooManySplitStepsIsReported) {
  TransportRun r;
  r.setUp(3, 6, 1e-6f, mic_test::tracerParameters());
  r.steadyFlow(std::vector<float>(7, 0.01f), std::vector<float>(7, 0.01f));
  EXPECT_THROW(r.step(60.0f, 60.0f, 0.0f, 0.0f), RunStop);
  EXPECT_NE(r.ip.console().find(" error - PELOR"), std::string::npos) << r.ip.console();
  EXPECT_NE(r.ip.console().find("the microbial transport of element 7 needs more than 1000000 split steps"),
            std::string::npos)
      << r.ip.console();
}

TEST(TransportStep, CouplingHandsTheSubStepOver) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[0] = 0.5f;
  P[10] = 1.0f;
  r.setUp(3, 4, 1.0f, P);
  const float h_old[] = {0, 0.0f, 0.002f, 0.003f, 0.004f};
  const float h_new[] = {0, 0.0f, 0.0025f, 0.0035f, 0.0045f};
  const float q_new[] = {0, 0.0f, 1e-4f, 2e-4f, 3e-4f};
  for (int i = 1; i <= 4; ++i) {
    r.plane.h_old[i] = h_old[i];
    r.plane.h_new[i] = h_new[i];
    r.plane.q_new[i] = q_new[i];
  }
  const float c_out = r.step(5.0f, 5.0f, 1e-5f, 0.0f, 3e-6f);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(r.t.q_tr[i], q_new[i]);
    EXPECT_EQ(r.t.h_tr_old[i], std::max(h_old[i], 1e-6f));
    EXPECT_EQ(r.t.h_tr_new[i], std::max(h_new[i], 1e-6f));
    EXPECT_EQ(r.t.disp_coef[i], 0.5f * q_new[i] + 1e-12f);
    EXPECT_EQ(r.t.rain_src[i], -1e6f * 1e-5f);
    EXPECT_EQ(r.t.infil_rate[i], 3e-6f);
    EXPECT_EQ(r.t.q_tr_old[i], q_new[i]);
    if (i >= 2) {
      EXPECT_EQ(r.t.c_old[i], r.t.c_new[i]);
    }
  }
  // node 1 is a dry film: it reports 0 and starts the next sub-step with the rain's concentration
  EXPECT_EQ(r.t.c_new[1], 0.0f);
  EXPECT_EQ(r.t.c_old[1], 1e6f);
  EXPECT_EQ(c_out, r.t.c_new[4]);
  EXPECT_GT(c_out, 0.0f);
  // flow running upslope disperses like flow running down
  r.plane.q_new[3] = -2e-4f;
  r.step(5.0f, 10.0f, 1e-5f, 0.0f, 3e-6f);
  EXPECT_EQ(r.t.disp_coef[3], 0.5f * 2e-4f + 1e-12f);
}

TEST(TransportStep, SubStepWithoutDurationChangesNothing) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1.0f;
  r.setUp(3, 4, 1.0f, P);
  startWith(r, 3e5f);
  stillWater(r, 0.01f, 0.01f);
  EXPECT_EQ(r.step(0.0f, 0.0f, 1e-5f, 0.0f), 3e5f);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.t.c_new[i], 3e5f);
}

TEST(TransportStep, ConcentrationBeyondSinglePrecisionIsReported) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1e35f;  // 1e41 per cubic metre: no float holds it
  r.setUp(3, 4, 1.0f, P);
  stillWater(r, 0.01f, 0.01f);
  EXPECT_THROW(r.step(10.0f, 10.0f, 1e-5f, 0.0f), RunStop);
  EXPECT_NE(r.ip.console().find("microbial concentration out of range at node 1 of element 7"), std::string::npos)
      << r.ip.console();
}

}  // namespace
