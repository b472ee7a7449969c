// The potential infiltration of an interval at fine steps. In a recession the
// soil's supply is capped at 1.01 of FAVDI's rate; at a few hundredths of a
// second FAVDI's difference of two cumulative values was off by up to 2 %, and
// each interval whose rate fell more than 1 % short took less than its
// capacity, more of them the finer the step.
#include <gtest/gtest.h>

#include <cmath>

#include "soil/soil_functions.h"
#include "tests/soil/soil_fixture.h"

using namespace soil_test;

namespace {

// FAVDI's closed form in double: the dimensionless cumulative infiltration at
// dimensionless time t (gamma = 0.8), and the time at which it holds u = F/B.
double cumulative(double t) {
  const double a = 1.0 / (8.0 - 6.0 * 0.64), s = t / 8.0;
  return (0.75 - a) * t + std::sqrt(t * t + 8.0 * t) / 4.0 - 2.0 * std::log(std::sqrt(s) + std::sqrt(s + 1.0)) +
         std::sqrt(t / 2.0 + a * a * t * t) + std::log(a * std::sqrt(2.0 * t) + std::sqrt(2.0 * a * a * t + 1.0)) / (2.0 * a);
}
double timeOf(double u) { return (u - std::log((std::exp(0.8 * u) - 1.0 + 0.8) / 0.8)) / 0.2; }

// The increment of FAVDI over an interval of dt seconds from f0 [m], and that
// of its closed form in double (b = 0.02 m, K = 2.8e-6 m/s).
struct Increments {
  double got, formula, exact;
};
Increments favdiIncrements(double dt, double f0) {
  SoilServices io;
  const double b = 0.02, k = 2.8e-6;
  const double t1 = timeOf(static_cast<double>(static_cast<float>(f0 / b)));
  return {FAVDI(static_cast<float>(b), static_cast<float>(k), static_cast<float>(f0), static_cast<float>(dt), io.svc),
          (cumulative(t1 + dt * k / b) - cumulative(t1)) * b, depthAfter(dt, f0, b, k) - f0};
}

}  // namespace

TEST(RecessionSteps, FavdiOfAFineIntervalKeepsItsDigits) {
  // Deep in the soil at 1/1024 to 1/16 min: the difference of the two values
  // was 1.7 % over the formula at F0 = 0.02 m and 1/1024 min, 1.1 % under it
  // at 0.08 m.
  const struct {
    double dt, f0;
  } fine[] = {{0.05859375, 0.005}, {0.05859375, 0.02}, {0.05859375, 0.08},
              {0.234375, 0.02},    {0.234375, 0.08},   {3.75, 0.08}};
  for (const auto& c : fine) {
    const Increments v = favdiIncrements(c.dt, c.f0);
    EXPECT_NEAR(v.got / v.formula, 1.0, 1e-5) << "F0 " << c.f0 << " dt " << c.dt;
  }
  // Everywhere within a third of the 1 % by which the supply's cap exceeds
  // it, and never below the exact front's increment: no interval is held
  // short of its capacity by FAVDI's rounding.
  for (double dt : {0.05859375, 0.234375, 3.75, 60.0}) {
    for (double f0 : {0.001, 0.005, 0.02, 0.08}) {
      const Increments v = favdiIncrements(dt, f0);
      EXPECT_NEAR(v.got / v.formula, 1.0, 3e-3) << "F0 " << f0 << " dt " << dt;
      EXPECT_GE(v.got, v.exact * (1.0 - 1e-4)) << "F0 " << f0 << " dt " << dt;
    }
  }
}
