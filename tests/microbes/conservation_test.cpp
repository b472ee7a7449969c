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
    kp.toPlane(r.plane, h_prev);
    const double released = r.t.released;
    r.step(float(dt), float(t_end), rr, c_in);
    led.rain += double(r.t.a11) * double(rr) * L * dt;
    led.release += (double(r.t.released) - released) * L;
    led.inflow += double(r.t.q_tr[1]) * double(c_in) * dt;
    led.out += double(r.t.out_flux);
    led.out_volume += double(r.t.q_tr[r.n]) * dt;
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
    EXPECT_NEAR(r.stored() + led.out, led.in(), 1e-3 * led.in()) << "after " << (part + 1) * 10 << " min";
  }
  EXPECT_LT(r.t.released, r.t.a8);
  EXPECT_GT(led.release, 0.05 * led.in());
  EXPECT_GT(led.inflow, 0.3 * led.in());
  EXPECT_GT(led.out, 0.9 * led.in()) << "most of it has left by the end";
}

TEST(Conservation, RainBorneTracerLeavesAtTheRainsConcentration) {
  // Only the rain carries microbes, the plane is impervious: all its water is
  // rain, so the outlet concentration is the rain's.
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1.0f;
  r.setUp(3, 100, float(100.0 / 99.0), P);
  KinematicPlane kp(100, 100.0 / 99.0, mic_test::ALPHA, mic_test::EXPO);
  const double dt = 10.0, a11 = 1e6;
  const auto rain = [](double t) { return t < 3600.0 ? 50.0 / 1000.0 / 3600.0 : 0.0; };
  const auto q0 = [](double) { return 0.0; };
  Ledger rising, steady, after;
  runEvent(r, kp, rising, dt, 1, 180, rain, q0, 0.0f);
  EXPECT_NEAR(r.t.c_new[100], a11, 0.005 * a11) << "equilibrium after 30 min (about 10 min to equilibrium)";
  runEvent(r, kp, steady, dt, 181, 360, rain, q0, 0.0f);
  EXPECT_NEAR(r.t.c_new[100], a11, 0.005 * a11) << "end of the rain";
  EXPECT_NEAR(steady.out, a11 * steady.out_volume, 0.005 * a11 * steady.out_volume) << "load of the steady flow";
  // at equilibrium the rain's concentration is the scheme's own solution, the
  // dry upper edge included (its film carries the rain's concentration from
  // one sub-step to the next): only rounding remains
  EXPECT_NEAR(r.t.c_new[100], a11, 2e-4 * a11);
  EXPECT_NEAR(steady.out, a11 * steady.out_volume, 2e-4 * a11 * steady.out_volume);
  for (int part = 0; part < 6; ++part) {
    runEvent(r, kp, after, dt, 361 + part * 60, 420 + part * 60, rain, q0, 0.0f);
    // The plane's box scheme and the cells of the transport keep water
    // continuity in different discrete forms: in the recession the
    // concentration drifts a few per cent from the rain's.
    EXPECT_NEAR(r.t.c_new[100], a11, 0.05 * a11) << "recession, " << 70 + 10 * part << " min";
  }
  const double out = rising.out + steady.out + after.out;
  const double volume = rising.out_volume + steady.out_volume + after.out_volume;
  EXPECT_NEAR(out, a11 * volume, 0.005 * a11 * volume) << "load of the whole event";
}

TEST(Conservation, DecayAloneInStillWater) {
  // the microbes held fall by 1/(1 + a14*dt) per sub-step, whatever the depth does
  const double a14 = 1e-4, dt = 60.0;
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[13] = float(a14 * 3600.0);
  r.setUp(3, 8, 1.5f, P);
  for (int i = 1; i <= r.n; ++i) {
    r.plane.h_new[i] = 0.002f * float(i);
    r.plane.q_new[i] = 0.0f;
    r.t.c_old[i] = 1e5f * float(9 - i);
  }
  double start = 0.0;
  for (int i = 1; i <= r.n; ++i) start += 0.002 * i * 1e5 * (9 - i) * double(r.t.cell[i]);
  for (int k = 1; k <= 100; ++k) {
    for (int i = 1; i <= r.n; ++i) {
      r.plane.h_old[i] = r.plane.h_new[i];
      r.plane.h_new[i] = 0.002f * float(i) * (1.0f + 0.3f * std::sin(0.1f * float(k + i)));
    }
    r.step(float(dt), float(dt * k), 0.0f, 0.0f);
    ASSERT_EQ(r.t.split_steps, 1);
  }
  const double expected = start * std::pow(1.0 + a14 * dt, -100.0);
  EXPECT_NEAR(r.stored(), expected, 1e-4 * expected);
  EXPECT_NEAR(r.stored(), start * std::exp(-a14 * dt * 100.0), 0.01 * expected) << "first-order decay";
}

TEST(Conservation, DecayAlongASteadyUniformFlow) {
  // steady water and first-order loss: c(x) = c_in * exp(-a14 * h * x / q)
  const double a14 = 1e-3, h = 0.01, q = 3e-3, c_in = 1e6;
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[0] = 0.05f;
  P[13] = float(a14 * 3600.0);
  r.setUp(3, 100, 1.0f, P);
  r.steadyFlow(std::vector<float>(101, float(h)), std::vector<float>(101, float(q)));
  for (int k = 1; k <= 300; ++k) r.step(10.0f, 10.0f * float(k), 0.0f, float(c_in));
  for (int i : {25, 50, 100}) {
    const double c = c_in * std::exp(-a14 * h * (i - 1) / q);
    EXPECT_NEAR(r.t.c_new[i], c, 0.005 * c) << "node " << i;
  }
}

}  // namespace
