// One sub-step of the transport checked against the formulas by hand: still
// water, the surface source, films, absent compartments, split steps, and the
// flow as the cells see it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/stop.h"
#include "tests/microbes/transport_fixture.h"

namespace {

using mic_test::TransportRun;

constexpr double STILL = 1e-9;  // the still layer of every cell [m]

void startWith(TransportRun& r, float c0) {
  for (int k = 1; k <= r.n - 1; ++k) r.t.microbes.c_old[k] = c0;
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
  // The water rises from h0 to h1 under rain r: what it does not gain soaks in at f = r - (h1 - h0)/dt.
  const double phi = 0.45, r_rain = 1e-5, h0 = 0.004, h1 = 0.0042, dt = 60.0, c0 = 1e5;
  for (float dx : {1.0f, 7.3f}) {
    TransportRun r;
    r.setUp(3, 6, dx, exchangeParameters(), float(phi));
    r.stillWater(float(h0), float(h1), float(dt));
    startWith(r, float(c0));
    // hand values, two sub-steps in a row (the second with still depth h1)
    const double a2 = 0.02, a3 = 1e-3, a4 = 5e-4, a5 = 0.75, a11 = 5e5, a12 = 0.01, a14 = 1e-4, a15 = 2e-4;
    const double rho = (1.0 - phi) * 2.65e6, e = (a4 + a15) * dt + 1.0;
    double c = c0, s_att = 2.0, h_start = h0 + STILL, f = r_rain - (h1 - h0) / dt;
    for (int k = 1; k <= 2; ++k) {
      const double h = h1 + STILL;
      const double x = a3 * a12 * phi + a2 * a5 * f;
      const double K = h * a14 + a12 * a3 * phi + a5 * f + a2 * a5 * f - (a4 + a15) * dt * x / e;
      const double E = -a11 * r_rain - (a4 + a15) * rho * a12 * s_att / e;
      c = (h_start * c / dt - E) / (h / dt + K);
      s_att = s_att / e + dt * c * x / (e * a12 * rho);
      const float c_out = r.step(float(dt), float(dt) * float(k), float(r_rain), 0.0f);
      EXPECT_EQ(r.t.split_steps, 1) << "no flow: one split step";
      for (int i = 1; i <= r.n - 1; ++i) {
        EXPECT_NEAR(r.t.microbes.c_new[i], c, 2e-6 * c) << "dx " << dx << ", sub-step " << k << ", cell " << i;
        EXPECT_NEAR(r.t.s_att[i], s_att, 2e-6 * s_att) << "dx " << dx << ", sub-step " << k << ", cell " << i;
      }
      EXPECT_EQ(c_out, r.t.microbes.c_new[5]);
      r.stillWater(float(h1), float(h1), float(dt));
      h_start = h;
      f = r_rain;
    }
  }
}

TEST(TransportStep, StillWaterModeTwo) {
  const double phi = 0.4, r_rain = 2e-5, h0 = 0.003, h1 = 0.0033, dt = 30.0, c0 = 4e4;
  TransportRun r;
  r.setUp(2, 5, 2.0f, exchangeParameters(), float(phi));
  r.stillWater(float(h0), float(h1), float(dt));
  startWith(r, float(c0));
  for (int i = 1; i <= r.n - 1; ++i) r.t.s_soil[i] = 3e4f;
  const double a2 = 0.02, a3 = 1e-3, a4 = 5e-4, a5 = 0.75, a11 = 5e5, a12 = 0.01, a14 = 1e-4, a15 = 2e-4, a16 = 5e-4;
  const double rho = (1.0 - phi) * 2.65e6, e = (a4 + a15) * dt + 1.0;
  double c = c0, s_att = 2.0, s_soil = 3e4, h_start = h0 + STILL, f = r_rain - (h1 - h0) / dt;
  for (int k = 1; k <= 2; ++k) {
    const double h = h1 + STILL;
    const double g = a12 * a16 + h * a2 + phi * a12 / dt + phi * a12 * a3 / e + a5 * f;
    const double K = h * a14 + a5 * f + h * a2 * (1.0 - (h * a2 + a5 * f) / g);
    const double E = -a11 * r_rain - (h * a2 / g) * (a12 * s_soil * phi / dt + (a4 + a15) * rho * a12 * s_att / e);
    c = (h_start * c / dt - E) / (h / dt + K);
    s_soil = (a12 * s_soil * phi / dt + (a4 + a15) * rho * a12 * s_att / e + (h * a2 + a5 * f) * c) / g;
    s_att = (phi * dt * a3 * s_soil / rho + s_att) / e;
    r.step(float(dt), float(dt) * float(k), float(r_rain), 0.0f);
    for (int i = 1; i <= r.n - 1; ++i) {
      EXPECT_NEAR(r.t.microbes.c_new[i], c, 2e-6 * c) << "sub-step " << k << ", cell " << i;
      EXPECT_NEAR(r.t.s_soil[i], s_soil, 2e-6 * s_soil) << "sub-step " << k << ", cell " << i;
      EXPECT_NEAR(r.t.s_att[i], s_att, 2e-6 * s_att) << "sub-step " << k << ", cell " << i;
    }
    r.stillWater(float(h1), float(h1), float(dt));
    h_start = h;
    f = r_rain;
  }
}

TEST(TransportStep, AbsentCompartmentsHaveNoTerms) {
  // A compartment whose divisor vanishes does not exist: the water keeps its
  // decay and the loss with the infiltration, nothing is exchanged.
  struct Case {
    const char* what;
    int mode;
    float P12, P2, porosity;
    double f;  // infiltration [m/s]
  };
  const double r_rain = 1e-5, h0 = 0.004, dt = 60.0, c0 = 1e5, a5 = 0.75, a11 = 5e5, a14 = 1e-4;
  for (const Case& k : {Case{"mode 3 without thickness", 3, 0.0f, 0.72f, 0.45f, 2e-6},
                        Case{"mode 3 without soil mass", 3, 0.01f, 0.72f, 1.0f, 2e-6},
                        Case{"mode 2 with g = 0", 2, 0.0f, 0.0f, 0.45f, 0.0}}) {
    TransportRun r;
    std::array<float, 16> P = exchangeParameters();
    P[11] = k.P12;
    P[1] = k.P2;
    r.setUp(k.mode, 4, 1.0f, P, k.porosity);
    const double h1 = h0 + (r_rain - k.f) * dt;
    r.stillWater(float(h0), float(h1), float(dt));
    for (int i = 1; i <= r.n; ++i) r.flow.net_applied[i] = float(r_rain - k.f);  // f = 0 exactly where it is 0
    startWith(r, float(c0));
    const double c = ((h0 + STILL) * c0 / dt + a11 * r_rain) / ((h1 + STILL) / dt + (h1 + STILL) * a14 + a5 * k.f);
    r.step(float(dt), float(dt), float(r_rain), 0.0f);
    for (int i = 1; i <= r.n - 1; ++i) {
      EXPECT_NEAR(r.t.microbes.c_new[i], c, 2e-5 * c) << k.what << ", cell " << i;
      if (k.mode == 3) {
        EXPECT_EQ(r.t.s_att[i], 2.0f) << k.what;
      }
      EXPECT_EQ(r.t.s_soil[i], 0.0f) << k.what;
    }
    EXPECT_EQ(r.t.budget.exchanged, 0.0) << k.what;
  }
  // mode 2 without soil mass: s_soil takes up microbes, s_att (on the soil mass) stays
  {
    TransportRun r;
    r.setUp(2, 4, 1.0f, exchangeParameters(), 1.0f);
    r.stillWater(float(h0), float(h0), float(dt));
    startWith(r, float(c0));
    r.step(float(dt), float(dt), float(r_rain), 0.0f);
    for (int i = 1; i <= r.n - 1; ++i) {
      EXPECT_TRUE(std::isfinite(r.t.microbes.c_new[i]) && r.t.microbes.c_new[i] > 0.0f);
      EXPECT_GT(r.t.s_soil[i], 0.0f);
      EXPECT_EQ(r.t.s_att[i], 2.0f);
    }
    EXPECT_GT(r.t.budget.exchanged, 0.0);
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

TEST(TransportStep, SurfaceSourceStopsAfterCellOneInTheStepThatEmptiesIt) {
  // the rain soaks in as it falls (the depth stays), but no microbes go with it (P5 = 1)
  const double r_rain = 1e-5, h = 0.002 + STILL, dt = 60.0, a8 = 1e4, a9 = 1300.0, a13 = 0.36 / 3600.0;
  TransportRun r;
  r.setUp(3, 4, 1.0f, releaseParameters(2.0f, 1.0f, float(a9), 0.36f));
  r.stillWater(0.002f, 0.002f, float(dt));
  double released = 0.0, c1 = 0.0, c2 = 0.0, into_water = 0.0;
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
    into_water += (R + 2.0 * (rest ? R : 0.0)) * r_rain * dt;
    r.step(float(dt), float(T), float(r_rain), 0.0f);
    EXPECT_NEAR(r.t.released, released, 1e-5 * released) << "sub-step " << k;
    EXPECT_NEAR(r.t.microbes.c_new[1], c1, 1e-5 * c1) << "sub-step " << k;
    for (int i = 2; i <= r.n - 1; ++i) EXPECT_NEAR(r.t.microbes.c_new[i], c2, 1e-5 * c2) << "sub-step " << k << ", cell " << i;
    EXPECT_NEAR(r.t.budget.released, into_water, 1e-5 * into_water) << "what entered the water of the three cells";
  }
  EXPECT_GT(c1, c2);
}

TEST(TransportStep, ReleaseCoefficientFromTheRainIntensity) {
  const double r_rain = 3e-5, h = 0.003, dt = 20.0, T = 900.0;
  TransportRun r;
  r.setUp(3, 3, 1.0f, releaseParameters(0.0f, 1e3f, 0.01f, 0.72f));
  r.stillWater(float(h), float(h), float(dt));
  const double R = releaseConc(0.0, 1.0, 1e7, 0.01, 0.72 / 3600.0, r_rain, T);
  r.step(float(dt), float(T), float(r_rain), 0.0f);
  const double c = R * r_rain * dt / (h + STILL);
  for (int i = 1; i <= r.n - 1; ++i) EXPECT_NEAR(r.t.microbes.c_new[i], c, 1e-5 * c) << i;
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
  r.stillWater(0.003f, 0.003f, 60.0f);
  r.step(60.0f, 7200.0f, 1e-5f, 0.0f);
  EXPECT_EQ(r.t.rel_conc, 0.0f);
  for (int i = 1; i <= r.n - 1; ++i) EXPECT_EQ(r.t.microbes.c_new[i], 0.0f);
}

TEST(TransportStep, FilmReportsZeroAndPassesOnTheRainItHolds) {
  // Cell 1 fills from dry with rain (2e-6 deep at the end, a film) while it
  // passes water on to cell 2; the rain carries a11 and the source's release.
  // The film reports 0, its water has the rain's concentration, and the cells
  // below, holding water of the rain's concentration, keep it.
  const double a11 = 2e6, r_rain = 1e-5, dt = 10.0;
  TransportRun r;
  std::array<float, 16> P = releaseParameters(2.0f, 1e6f, 1e-4f, 0.0f);
  P[10] = 2.0f;
  r.setUp(3, 4, 1.0f, P);
  const double R = releaseConc(2.0, 1.0, 1e10, 1e-4, 0.0, r_rain, dt);
  const float h_old[] = {0, 0, 0, 1e-3f, 1e-3f};
  const float h_new[] = {0, 0, 4e-6f, 9.92e-4f, 1.008e-3f};
  const float flux[] = {0, 0, 9.8e-6f, 2e-5f, 3e-5f};  // the continuity of each interval under the rain
  for (int i = 1; i <= 4; ++i) {
    r.flow.h_old[i] = h_old[i];
    r.flow.h_new[i] = h_new[i];
    r.flow.face_flux[i] = flux[i];
    r.flow.net_applied[i] = float(r_rain);
  }
  r.t.microbes.c_old[1] = r.t.microbes.c_old[2] = r.t.microbes.c_old[3] = float(a11 + R);  // the film and the water below are the rain's already
  r.step(float(dt), float(dt), float(r_rain), 0.0f);
  EXPECT_GT(r.t.split_steps, 30) << "the film may pass on a quarter of the film depth per split step";
  EXPECT_EQ(r.t.microbes.c_new[1], 0.0f) << "at most 1e-5 deep: reported as 0";
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(r.t.microbes.c_old[k], a11 + R, 1e-5 * (a11 + R)) << "cell " << k;
  EXPECT_NEAR(r.t.microbes.c_new[3], a11 + R, 1e-5 * (a11 + R));
  EXPECT_EQ(r.t.microbes.imp[2], r.rec.flux[2]) << "the film passes its water at its new concentration";
  EXPECT_EQ(r.t.microbes.adv[3], r.rec.flux[3] * r.t.microbes.face_c[3]) << "water passes the next node at its face value";
}

TEST(TransportStep, DryCellsUnderRainThatSoaksIn) {
  // The soil takes all the rain: with P5 = 0 the microbes go down with the
  // water, with P5 = 1 they stay on the surface, in the film
  struct Case {
    float P5;
    double carried;  // share of the rain's microbes carried into the soil
  };
  const double r_rain = 1e-5, dt = 60.0, a11 = 1e6;
  for (const Case& k : {Case{0.0f, 1.0}, Case{1.0f, 0.0}}) {
    TransportRun r;
    std::array<float, 16> P{};
    P[4] = k.P5;
    P[10] = 1.0f;
    r.setUp(3, 5, 2.0f, P);
    r.stillWater(0.0f, 0.0f, float(dt));
    for (int s = 1; s <= 10; ++s) r.step(float(dt), float(dt * s), float(r_rain), 0.0f);
    const double rain = a11 * r_rain * 8.0 * 10.0 * dt;
    const MicrobialBudget& b = r.t.budget;
    EXPECT_NEAR(b.rain, rain, 1e-6 * rain) << "P5 " << k.P5;
    EXPECT_NEAR(b.carried, k.carried * rain, 1e-4 * rain) << "P5 " << k.P5;
    EXPECT_NEAR(r.stored(), (1.0 - k.carried) * rain, 1e-4 * rain) << "P5 " << k.P5;
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(r.t.microbes.c_new[c], 0.0f) << "dry cells report nothing";
  }
}

TEST(TransportStep, SplitStepsFollowTheCourantLimit) {
  // water held by every cell [length^2] and the flux through every node [length^2/s]
  struct Case {
    const char* what;
    float vol, q, dt;
    int steps;
  };
  const Case cases[] = {
      {"still water", 0.01f, 0.0f, 10.0f, 1},
      {"slow: limit 25 s > dt", 0.01f, 1e-4f, 10.0f, 1},
      {"limit 0.8333 s, 10.5/0.8333 = 12.6", 0.01f, 3e-3f, 10.5f, 13},
      {"upslope flow counts by its speed", 0.01f, -3e-3f, 10.5f, 13},
      {"limit 0.125 s, 60.1/0.125 = 480.8", 0.002f, 0.004f, 60.1f, 481},
      {"a film holds at least 1e-5 deep: limit 2.5 s, 11/2.5 = 4.4", 2e-6f, 1e-6f, 11.0f, 5},
  };
  for (const Case& c : cases) {
    TransportRun r;
    r.setUp(3, 6, 1.0f, mic_test::tracerParameters());
    for (int i = 1; i <= 6; ++i) {
      r.rec.vol_old[i] = r.rec.vol_new[i] = c.vol;
      r.rec.flux[i] = c.q;
    }
    float delta = 0.0f;
    EXPECT_EQ(splitSteps(r.rec, c.dt, delta), c.steps) << c.what;
    EXPECT_EQ(delta, c.dt / float(c.steps)) << c.what;
  }
  // the cell that passes on the largest share of its water sets the count, by
  // the smaller of its volumes at the two ends of the sub-step; the upper edge
  // and the outlet do not count
  TransportRun r;
  r.setUp(3, 6, 1.0f, mic_test::tracerParameters());
  for (int i = 1; i <= 6; ++i) {
    r.rec.vol_old[i] = r.rec.vol_new[i] = 0.01f;
    r.rec.flux[i] = 1e-3f;
  }
  r.rec.vol_old[3] = 0.005f;
  r.rec.flux[4] = 2e-3f;
  r.rec.flux[1] = r.rec.flux[6] = 1.0f;
  float delta = 0.0f;
  EXPECT_EQ(splitSteps(r.rec, 10.5f, delta), 17) << "cell 3: limit 0.625 s, 10.5/0.625 = 16.8";
}

TEST(TransportStep, TooManySplitStepsIsReported) {
  TransportRun r;
  r.setUp(3, 6, 1e-6f, mic_test::tracerParameters());
  r.steadyFlow(std::vector<float>(7, 0.01f), std::vector<float>(7, 0.01f));
  EXPECT_THROW(r.step(60.0f, 60.0f, 0.0f, 0.0f), RunStop);
  EXPECT_NE(r.console().find(" error - PELOR"), std::string::npos) << r.console();
  EXPECT_NE(r.console().find("the microbial transport of element 7 needs more than 1000000 split steps"),
            std::string::npos)
      << r.console();
}

TEST(TransportStep, CellsSeeTheFlowOfTheirIntervals) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[0] = 0.5f;
  r.setUp(3, 4, 2.0f, P);
  const float h_old[] = {0, 0.0f, 0.002f, 0.003f, 0.004f};
  const float h_new[] = {0, 0.0f, 0.0025f, 0.0035f, 0.0045f};
  const float flux[] = {0, 1e-5f, 1e-4f, -2e-4f, 3e-4f};
  const float net[] = {0, 0, 3e-6f, 1e-5f, 2e-5f};  // the last beyond the rain
  const float wet[] = {0, 1, 0.5f, 0.25f, 1};
  for (int i = 1; i <= 4; ++i) {
    r.flow.h_old[i] = h_old[i];
    r.flow.h_new[i] = h_new[i];
    r.flow.face_flux[i] = flux[i];
    r.flow.net_applied[i] = net[i];
    r.flow.wet_frac[i] = wet[i];
  }
  const float rain = 1e-5f, dx = 2.0f;
  for (bool on_wetted : {false, true}) {
    publishFlow(r.rec, r.sweep(1.0f, rain, on_wetted), r.n);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_FLOAT_EQ(r.rec.vol_old[k], dx * (h_old[k] + h_old[k + 1]) / 2.0f + 1e-9f * dx) << k;
      EXPECT_FLOAT_EQ(r.rec.vol_new[k], dx * (h_new[k] + h_new[k + 1]) / 2.0f + 1e-9f * dx) << k;
      const float gain = (on_wetted ? wet[k + 1] : 1.0f) * rain * dx;
      EXPECT_FLOAT_EQ(r.rec.gain[k], gain) << k << (on_wetted ? ", wetted part" : "");
      EXPECT_FLOAT_EQ(r.rec.loss[k], std::max(gain - net[k + 1] * dx, 0.0f)) << k;
    }
    EXPECT_EQ(r.rec.loss[3], 0.0f) << "an inflow beyond the rain soaks nothing in";
  }
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.rec.flux[i], flux[i]);
  // the kernel disperses with the microbes' dispersivity between the cells of the record
  dispersion(r.t.kernel, r.rec, r.t.dispersivity);
  EXPECT_EQ(r.t.kernel.conduct[1], 0.0f) << "no dispersion through the upper edge";
  EXPECT_EQ(r.t.kernel.conduct[4], 0.0f) << "nor through the outlet";
  EXPECT_FLOAT_EQ(r.t.kernel.conduct[2], (0.5f * 1e-4f + 1e-12f) / dx);
  EXPECT_FLOAT_EQ(r.t.kernel.conduct[3], (0.5f * 2e-4f + 1e-12f) / dx) << "upslope flow disperses like flow running down";
}

TEST(TransportStep, SubStepWithoutDurationChangesNothing) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1.0f;
  r.setUp(3, 4, 1.0f, P);
  startWith(r, 3e5f);
  r.stillWater(0.01f, 0.01f, 1.0f);
  EXPECT_EQ(r.step(0.0f, 0.0f, 1e-5f, 0.0f), 3e5f);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.t.microbes.c_new[i], 3e5f);
}

TEST(TransportStep, ConcentrationBeyondSinglePrecisionIsReported) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1e30f;  // 1e36 per cubic metre, gathered by a film of 1e-9 m: no float holds it
  r.setUp(3, 4, 1.0f, P);
  r.stillWater(0.0f, 0.0f, 10.0f);
  EXPECT_THROW(r.step(10.0f, 10.0f, 1e-5f, 0.0f), RunStop);
  EXPECT_NE(r.console().find("microbial concentration out of range between nodes 1 and 2 of element 7"),
            std::string::npos)
      << r.console();
}

}  // namespace
