// The root solver with its tolerance measured against the change of the
// unknown over a step (the node sweep's), beside the one relative to the
// unknown itself (the soil's).
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/iter.h"

TEST(IterChange, ConvergesToTheChangeNotToTheValue) {
  // A depth of 1 that grows by 1e-5 over a step; the derivative is given as 0,
  // so the solver bisects. Relative to the value, it stops within a
  // ten-thousandth of the depth: an error ten times the whole change. Relative
  // to the change, it stops within what single precision resolves at 1.
  const float from = 1.0f, root = 1.00001f;
  auto f = [&](float x, float& fx, float& dfx) {
    fx = x - root;
    dfx = 0.0f;
  };
  float relative = from, change = from;
  int status_relative = 0, status_change = 0;
  ITER(f, relative, 0.5f, 2.0f, status_relative);
  ITER(f, change, 0.5f, 2.0f, status_change, IterChange{.from = from});
  ASSERT_LT(status_relative, 0);
  ASSERT_LT(status_change, 0);
  EXPECT_GT(std::fabs(relative - root), 1.0e-5f) << "the soil's test stops at a ten-thousandth of the value";
  EXPECT_LE(std::fabs(change - root), 2.0f * TOL_RESOLUTION) << "the change is resolved";
}

TEST(IterChange, NewtonStopsAtTheRootItsResidualResolves) {
  // Continuity of a node over a fine sub-step: a time term of 0.5/dt with dt
  // of 0.06 s and a discharge term of a power 5/3. Newton reaches the float
  // nearest the root; the solver stops there, with its last evaluation at the
  // value it returns.
  const float h_old = 0.00211034692f, dt = 0.0586f, rain = 1.3889e-5f;
  float last = -1.0f;
  auto f = [&](float x, float& fx, float& dfx) {
    last = x;
    const float q = 2.0f * std::pow(std::max(x, 0.0f), 5.0f / 3.0f);
    fx = (x - h_old) * 0.5f / dt + 0.8f * (q - 0.0000713f) / 5.0f - rain;
    dfx = 0.5f / dt + 0.8f * 2.0f * (5.0f / 3.0f) * std::pow(std::max(x, 0.0f), 2.0f / 3.0f) / 5.0f;
  };
  float x = h_old;
  int status = 0;
  // the test relative to the value: the Newton step from the float nearest the
  // root stays on it, the bracket's upper end, so it bisects and stops once the
  // bisection steps are a ten-thousandth of the depth
  float relative = h_old;
  ITER(f, relative, -h_old, 10.0f, status);
  EXPECT_LT(status, -ITER_NEWTON);
  float fr = 0.0f, dfr = 0.0f;
  f(relative, fr, dfr);
  EXPECT_GT(std::fabs(fr / dfr), 1.0e-8f) << "a twentieth of the change over the step";
  ITER(f, x, -h_old, 10.0f, status, IterChange{.from = h_old});
  ASSERT_LT(status, 0);
  EXPECT_GE(status, -3) << "Newton converges in a few steps";
  EXPECT_EQ(last, x) << "the last evaluation is at the returned root";
  float fx = 0.0f, dfx = 0.0f;
  f(x, fx, dfx);
  // the correction left is under half a unit in the last place: the float nearest the root
  EXPECT_LE(std::fabs(fx / dfx), 0.5f * (std::nextafter(x, 1.0f) - x)) << "the correction left is round-off";
}
