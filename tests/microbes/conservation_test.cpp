// Whole events on a kinematic-wave plane: the microbes of the water against
// the physics (mass balance, a rain-borne tracer, decay).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/microbes/transport_fixture.h"

namespace {

using mic_test::KinematicPlane;
using mic_test::TransportRun;

struct Ledger {
  double rain = 0, release = 0, inflow = 0;  // brought in [MCU per unit width]
  double out = 0;                             // carried out through the outlet
  double out_volume = 0;                      // water carried out [length^2]
  double in() const { return rain + release + inflow; }
};

// Runs sub-steps k = first..last of length dt on the plane r with the flow of
// kp: rain(t) [length/s] and upper-edge inflow q0(t) [length^2/s] of concentration c_in.
void runEvent(TransportRun& r, KinematicPlane& kp, Ledger& led, double dt, int first, int last,
              const std::function<double(double)>& rain, const std::function<double(double)>& q0, float c_in) {
  const double L = r.planeLength();
  for (int k = first; k <= last; ++k) {
    const double t_end = dt * k;
    const float rr = float(rain(t_end - dt));
    const std::vector<double> h_prev = kp.h;
    kp.advance(dt, double(rr), q0(t_end));
    kp.toFlow(r.flow, h_prev);
    const double released = r.t.released;
    r.step(float(dt), float(t_end), rr, c_in);
    led.rain += double(r.t.rain_conc) * double(rr) * L * dt;
    led.release += (double(r.t.released) - released) * L;
    led.inflow += double(r.flow.face_flux[1]) * double(c_in) * dt;
    led.out += double(r.t.out_flux);
    led.out_volume += double(r.flow.face_flux[r.n]) * dt;
  }
}

TEST(Conservation, WholeEventStoredPlusCarriedOutEqualsBroughtIn) {
  // Rain with microbes, a surface source and an upstream inflow on an
  // impervious plane, decay and exchange off; 30 min of rain, 30 min of recession.
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[0] = 0.2f;    // dispersivity
  P[6] = 1.0f;    // release: shape
  P[7] = 1e5f;    // source, far from empty
  P[8] = 1e-3f;   // factor
  P[12] = 0.1f;   // source decay per hour
  P[10] = 1.0f;   // rain: 1 MCU/ml
  r.setUp(3, 101, 1.0f, P);
  KinematicPlane kp(101, 1.0, mic_test::ALPHA, mic_test::EXPO);
  const double dt = 10.0;
  const auto rain = [](double t) { return t < 1800.0 ? 50.0 / 1000.0 / 3600.0 : 0.0; };
  const auto q0 = [](double t) { return t < 1200.0 ? 1e-3 * t / 1200.0 : std::max(0.0, 1e-3 * (2400.0 - t) / 1200.0); };
  Ledger led;
  for (int part = 0; part < 6; ++part) {
    runEvent(r, kp, led, dt, part * 60 + 1, part * 60 + 60, rain, q0, 3e6f);
    EXPECT_NEAR(r.stored() + led.out, led.in(), 1e-5 * led.in()) << "after " << (part + 1) * 10 << " min";
  }
  EXPECT_LT(r.t.released, r.t.source_amount);
  EXPECT_GT(led.release, 0.05 * led.in());
  EXPECT_GT(led.inflow, 0.3 * led.in());
  EXPECT_GT(led.out, 0.9 * led.in()) << "most of it has left by the end";
  // the transport's own budget counts the same
  const MicrobialBudget& b = r.t.budget;
  EXPECT_NEAR(b.rain, led.rain, 1e-5 * led.rain);
  EXPECT_NEAR(b.released, led.release, 1e-5 * led.release);
  EXPECT_NEAR(b.arrived, led.inflow, 1e-5 * led.inflow);
  EXPECT_NEAR(b.outlet, led.out, 1e-5 * led.out);
  EXPECT_EQ(b.decayed + b.carried + b.exchanged + b.discarded, 0.0);
}

TEST(Conservation, RainBorneTracerLeavesAtTheRainsConcentration) {
  // Only the rain carries microbes, the plane is impervious: all its water is
  // rain, so every cell and the outlet keep the rain's concentration, through
  // the rising limb, the steady flow and the recession, and the load is the
  // rain's concentration times the water that left.
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1.0f;
  r.setUp(3, 100, float(100.0 / 99.0), P);
  KinematicPlane kp(100, 100.0 / 99.0, mic_test::ALPHA, mic_test::EXPO);
  const double dt = 10.0, a11 = 1e6;
  const auto rain = [](double t) { return t < 3600.0 ? 50.0 / 1000.0 / 3600.0 : 0.0; };
  const auto q0 = [](double) { return 0.0; };
  Ledger led;
  for (int part = 0; part < 12; ++part) {
    runEvent(r, kp, led, dt, part * 60 + 1, part * 60 + 60, rain, q0, 0.0f);
    double worst = 0.0;
    for (int k = 1; k <= r.n - 1; ++k) worst = std::max(worst, std::fabs(double(r.t.microbes.c_old[k]) / a11 - 1.0));
    EXPECT_LT(worst, 1e-4) << "every cell at " << 10 * (part + 1) << " min";
    EXPECT_NEAR(led.out, a11 * led.out_volume, 1e-4 * a11 * led.out_volume) << "load at " << 10 * (part + 1) << " min";
  }
}

TEST(Conservation, DecayAloneInStillWater) {
  // the microbes held fall by 1/(1 + a14*dt) per sub-step, whatever the depth
  // does (the water gained brings none, the water lost takes none: P5 = 1)
  const double a14 = 1e-4, dt = 60.0;
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[13] = float(a14 * 3600.0);
  r.setUp(3, 8, 1.5f, P);
  for (int c = 1; c <= r.n - 1; ++c) r.t.microbes.c_old[c] = 1e5f * float(9 - c);
  for (int i = 1; i <= r.n; ++i) r.flow.h_new[i] = 0.002f * float(i);
  double start = 0.0;
  for (int k = 1; k <= 100; ++k) {
    for (int i = 1; i <= r.n; ++i) {
      r.flow.h_old[i] = r.flow.h_new[i];
      r.flow.h_new[i] = 0.002f * float(i) * (1.0f + 0.3f * std::sin(0.1f * float(k + i)));
    }
    // no flux through the nodes: each interval's water changes by its net lateral inflow
    for (int i = 2; i <= r.n; ++i)
      r.flow.net_applied[i] =
          ((r.flow.h_new[i] + r.flow.h_new[i - 1]) - (r.flow.h_old[i] + r.flow.h_old[i - 1])) / 2.0f / float(dt);
    if (k == 1) {
      publishFlow(r.rec, r.sweep(float(dt), 0.0f), r.n);
      for (int c = 1; c <= r.n - 1; ++c) start += double(r.rec.vol_old[c]) * double(r.t.microbes.c_old[c]);
    }
    r.step(float(dt), float(dt * k), 0.0f, 0.0f);
    ASSERT_EQ(r.t.split_steps, 1);
  }
  const double expected = start * std::pow(1.0 + a14 * dt, -100.0);
  EXPECT_NEAR(r.stored(), expected, 1e-5 * expected);
  EXPECT_NEAR(r.stored(), start * std::exp(-a14 * dt * 100.0), 0.01 * expected) << "first-order decay";
  EXPECT_NEAR(r.t.budget.decayed, start - expected, 1e-4 * (start - expected)) << "the budget counts what decayed";
}

TEST(Conservation, DecayAlongASteadyUniformFlowRefinedUntilItStopsMoving) {
  // steady water and first-order loss: c(x) = c_in * exp(-a14 * h * x / q),
  // at the centres of the cells; the error falls as the grid is refined
  const double a14 = 1e-3, h = 0.01, q = 3e-3, c_in = 1e6, L = 99.0;
  double last_error = 1.0;
  for (int nodes : {34, 100, 199}) {
    TransportRun r;
    std::array<float, 16> P = mic_test::tracerParameters();
    P[0] = 0.05f;
    P[13] = float(a14 * 3600.0);
    const double dx = L / (nodes - 1);
    r.setUp(3, nodes, float(dx), P);
    const std::size_t size = std::size_t(nodes) + 1;
    r.steadyFlow(std::vector<float>(size, float(h)), std::vector<float>(size, float(q)));
    for (int k = 1; k <= 300; ++k) r.step(10.0f, 10.0f * float(k), 0.0f, float(c_in));
    double error = 0.0;
    for (double x : {24.75, 49.5, 99.0 - dx / 2.0}) {
      const int cell = int(x / dx) + 1;
      const double xc = (cell - 0.5) * dx;
      const double c = c_in * std::exp(-a14 * (h + 1e-9) * xc / q);
      EXPECT_NEAR(r.t.microbes.c_new[cell], c, 0.005 * c) << nodes << " nodes, x = " << xc;
      error = std::max(error, std::fabs(double(r.t.microbes.c_new[cell]) / c - 1.0));
    }
    EXPECT_LE(error, last_error) << nodes << " nodes";
    last_error = error;
  }
  EXPECT_LT(last_error, 1e-3);
}

}  // namespace
