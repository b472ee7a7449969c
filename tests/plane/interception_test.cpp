// Net rainfall under a canopy: the store fills once and inserts one breakpoint.
#include <gtest/gtest.h>

#include <memory>

#include "plane/plane_call.h"
#include "shell/run_context.h"

namespace {

// Checks how netRainfall turns gross cumulative rain into net rates between breakpoints, with part
// of the surface under a canopy that holds back rain until its store is full. The constructor
// loads one event and makes the call, and the tests read the results from pc. The call overwrites
// its own inputs, the breakpoint times and the interception depth, so a second call needs them set
// again.
struct NetRain {
  std::unique_ptr<::Run> run = std::make_unique<::Run>();
  std::unique_ptr<PlaneCall> pc = std::make_unique<PlaneCall>();
  // Gross cumulative depths [m] at 0, 600 and 1200 s, an event of 1200 s.
  NetRain(float d2, float d3, float intercept_mm, float canopy) {
    run->glob.depth_per_length = 1000.0f;
    run->glob.dt_s = 60.0f;
    // 21 points make 20 steps of 60 s, which is 1200 s.
    run->glob.nlast = 21;
    pc->n_rain = 3;
    pc->t_rain[1] = 0.0f;
    pc->t_rain[2] = 600.0f;
    pc->t_rain[3] = 1200.0f;
    pc->d_rain[1] = 0.0f;
    pc->d_rain[2] = d2;
    pc->d_rain[3] = d3;
    // Goes in as the store's depth in millimetres and comes back as metres averaged over the
    // surface: 2 mm under a canopy of 0.5 returns 0.001.
    pc->intercept_depth = intercept_mm;
    netRainfall(run->glob, *pc, canopy);
  }
};

}  // namespace

TEST(Interception, StoreFillingInsideAnIntervalInsertsOneBreakpoint) {
  NetRain r(0.004f, 0.010f, 2.0f, 0.5f);
  const PlaneCall& pc = *r.pc;
  ASSERT_EQ(pc.n_break, 4);
  // the 2 mm store fills halfway through the first 600 s (4 mm fall in it)
  EXPECT_FLOAT_EQ(pc.t_rain[2], 300.0f);
  EXPECT_FLOAT_EQ(pc.t_rain[3], 600.0f);
  EXPECT_FLOAT_EQ(pc.t_rain[4], 1200.0f);
  EXPECT_FLOAT_EQ(pc.r_net[1], 0.5f * 0.004f / 600.0f) << "half the surface is under the canopy while it fills";
  EXPECT_FLOAT_EQ(pc.r_net[2], 0.004f / 600.0f);
  EXPECT_FLOAT_EQ(pc.r_net[3], 0.006f / 600.0f);
  EXPECT_NEAR(pc.d_net[4], 0.009f, 1e-8f) << "10 mm of rain less 2 mm x 0.5 intercepted";
  EXPECT_FLOAT_EQ(pc.intercept_depth, 0.001f);
  EXPECT_FLOAT_EQ(pc.rain_total, 0.010f);
  EXPECT_FLOAT_EQ(pc.t_rain[5], 1201.0f) << "sentinel past the end of the event";
  EXPECT_EQ(pc.r_net[5], 0.0f);
}

TEST(Interception, StoreFillingExactlyAtABreakpointInsertsNone) {
  NetRain r(0.002f, 0.010f, 2.0f, 0.5f);
  const PlaneCall& pc = *r.pc;
  ASSERT_EQ(pc.n_break, 3);
  EXPECT_FLOAT_EQ(pc.r_net[1], 0.5f * 0.002f / 600.0f) << "filling exactly at the breakpoint counts as still filling";
  EXPECT_FLOAT_EQ(pc.r_net[2], 0.008f / 600.0f) << "the next interval has the full rate";
  EXPECT_FLOAT_EQ(pc.intercept_depth, 0.001f);
}

TEST(Interception, NoInterceptionGivesTheGrossRates) {
  NetRain r(0.004f, 0.010f, 0.0f, 0.0f);
  const PlaneCall& pc = *r.pc;
  ASSERT_EQ(pc.n_break, 3);
  EXPECT_FLOAT_EQ(pc.r_net[1], 0.004f / 600.0f);
  EXPECT_FLOAT_EQ(pc.r_net[2], 0.006f / 600.0f);
  EXPECT_EQ(pc.intercept_depth, 0.0f);
}

TEST(Interception, EventEndingInsideTheFillingInterval) {
  NetRain r(0.004f, 0.010f, 2.0f, 0.5f);
  r.run->glob.nlast = 6;  // the event ends at 300 s, when the store is just full
  r.pc->n_rain = 3;
  // The first call inserted a breakpoint and moved the later ones up, so the arrays are cleared
  // before the gross values are written again.
  r.pc->t_rain = {};
  r.pc->t_rain[1] = 0.0f;
  r.pc->t_rain[2] = 600.0f;
  r.pc->t_rain[3] = 1200.0f;
  r.pc->d_rain = {};
  r.pc->d_rain[2] = 0.004f;
  r.pc->d_rain[3] = 0.010f;
  r.pc->intercept_depth = 2.0f;
  netRainfall(r.run->glob, *r.pc, 0.5f);
  // Half of the 4 mm that fall in 600 s have fallen by 300 s.
  EXPECT_FLOAT_EQ(r.pc->rain_total, 0.002f) << "interpolated in the interval as it was before the split";
  EXPECT_FLOAT_EQ(r.pc->intercept_depth, 0.001f) << "canopy x store";
}
