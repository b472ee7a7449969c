// Rainfall at an element: gauge selection, weights, breakpoint merge, saturation.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/stop.h"
#include "rain/rain_gauges.h"
#include "tests/support/test_services.h"

using namespace testing_support;

namespace {

// The two vectors must have equal length, as Table walks t and takes d at the same index. A sat of
// -1 stands for a saturation that was not given.
struct Gauge {
  float x, y, sat;
  std::vector<float> t, d;  // [s], [length]
};

// A gauge table that holds the given gauges, in file order.
struct Table {
  TestServices services;
  RainGauges g;
  RunConfig cfg;
  explicit Table(const std::vector<Gauge>& gauges) {
    // Points of all gauges lie back to back in one store that starts at entry 1. Gauges of 3 and 2
    // points get gauge_first 1 and 4, and next keeps counting across gauges.
    int next = 1;
    for (const Gauge& s : gauges) {
      ++g.n_gauges;
      g.gauge_x[g.n_gauges] = s.x;
      g.gauge_y[g.n_gauges] = s.y;
      g.gauge_sat[g.n_gauges] = s.sat;
      g.gauge_first[g.n_gauges] = next;
      g.gauge_npts[g.n_gauges] = static_cast<int>(s.t.size());
      for (std::size_t k = 0; k < s.t.size(); ++k, ++next) {
        g.pt_time[next] = s.t[k];
        g.pt_depth[next] = s.d[k];
      }
    }
  }
  // INTERP's result as vectors of entries 1..count.
  struct Result {
    std::vector<float> t, d;
    float sat;
  };
  // Gauge 0 lets INTERP choose by position; a number from 1 on names the gauge to use whatever the
  // position.
  Result at(float x, float y, int gauge = 0) {
    BreakArray t{}, d{};
    // Start values no good result has: if INTERP left count alone, the loop below would copy
    // nothing and the size checks would fail, and -99 would show up as the saturation.
    int count = -1;
    float sat = -99.0f;
    INTERP(g, cfg, x, y, t, d, count, sat, gauge, services.svc);
    Result r{{}, {}, sat};
    for (int k = 1; k <= count; ++k) {
      r.t.push_back(t[k]);
      r.d.push_back(d[k]);
    }
    return r;
  }
};

const std::vector<float> T2 = {0.0f, 1800.0f};

void expectDepths(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  // A fatal failure here leaves just this helper, not the calling test. It keeps the loop from
  // reading past the shorter vector.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-7f) << what << ", breakpoint " << k + 1;
}

}  // namespace

TEST(Interp, OneGaugeGivesItsSeriesEverywhere) {
  Table tab({{500.0f, 500.0f, 0.3f, {0.0f, 600.0f, 3601.0f}, {0.0f, 0.002f, 0.005f}}});
  // The third position is about a thousand kilometres off. With one gauge there is nothing to
  // weigh, so the series must come back exactly, without rounding from a weight.
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {500.0f, 500.0f}, {-1.0e6f, 3.0e5f}}) {
    auto r = tab.at(x, y);
    EXPECT_EQ(r.t, (std::vector<float>{0.0f, 600.0f, 3601.0f}));
    EXPECT_EQ(r.d, (std::vector<float>{0.0f, 0.002f, 0.005f}));
    EXPECT_EQ(r.sat, 0.3f);
  }
}

TEST(Interp, TwoGaugesProjectTheElementOntoTheirLine) {
  // A and B have the same times, so every breakpoint shows the weights directly.
  Table tab({{0.0f, 0.0f, 0.2f, T2, {0.0f, 0.04f}}, {100.0f, 0.0f, 0.6f, T2, {0.0f, 0.08f}}});
  // p is measured from the farther gauge to the foot of the element on the line, so p / L is the
  // weight of the nearest: 75 / 100 for A, the rest for B. The offset of 10 across the line has no
  // effect. The depth is 0.03 + 0.02 = 0.05.
  auto between = tab.at(25.0f, 10.0f);  // A nearest, p = 75, L = 100
  EXPECT_EQ(between.t, T2);
  expectDepths(between.d, {0.0f, 0.75f * 0.04f + 0.25f * 0.08f}, "weights 0.75 and 0.25");
  // Saturation takes the same weights as depth: 0.15 + 0.15 = 0.3.
  EXPECT_FLOAT_EQ(between.sat, 0.75f * 0.2f + 0.25f * 0.6f);

  auto beyond = tab.at(150.0f, 0.0f);  // B nearest, p = 150 is not below L
  expectDepths(beyond.d, {0.0f, 0.08f}, "B alone");
  EXPECT_EQ(beyond.sat, 0.6f);

  // Seen from B the foot is 130 away, again not below L = 100. Without that test A would get
  // weight 1.3 and B -0.3.
  auto behind = tab.at(-30.0f, 40.0f);  // A nearest, foot of the element beyond A
  expectDepths(behind.d, {0.0f, 0.04f}, "A alone");
}

TEST(Interp, TwoGaugesAtOnePlaceGiveTheNearest) {
  // L is 0 here, so p / L cannot be formed and the nearest gauge must be taken before any
  // division.
  Table tab({{5.0f, 5.0f, 0.1f, T2, {0.0f, 0.01f}}, {5.0f, 5.0f, 0.2f, T2, {0.0f, 0.02f}}});
  auto r = tab.at(0.0f, 0.0f);
  expectDepths(r.d, {0.0f, 0.01f}, "equal distances keep file order");
  EXPECT_EQ(r.sat, 0.1f);
}

TEST(Interp, ElementInsideAGaugeTriangle) {
  Table tab({{10.0f, 10.0f, 0.1f, T2, {0.0f, 0.01f}},
             {110.0f, 10.0f, 0.2f, T2, {0.0f, 0.02f}},
             {10.0f, 110.0f, 0.3f, T2, {0.0f, 0.04f}}});
  // With legs of 100 along both axes the weights can be read off: (30 - 10) / 100 = 0.2 for the
  // second and the third gauge, and 1 - 0.4 = 0.6 for the first. The depth is 0.006 + 0.004 +
  // 0.008 = 0.018.
  auto r = tab.at(30.0f, 30.0f);
  EXPECT_EQ(r.t, T2);
  // 0.6 for the gauge at (10, 10), 0.2 for each of the others
  expectDepths(r.d, {0.0f, 0.6f * 0.01f + 0.2f * 0.02f + 0.2f * 0.04f}, "weights 0.6, 0.2, 0.2");
  EXPECT_NEAR(r.sat, 0.6f * 0.1f + 0.2f * 0.2f + 0.2f * 0.3f, 1e-6f);
}

TEST(Interp, OutsideEveryTriangleAPairOrTheNearestGauge) {
  struct Case {
    const char* what;
    std::vector<Gauge> gauges;
    float x, y;
    float want;  // depth at 1800 s
  };
  // In the first case the foot on the long side is its middle, (50, 50), so both gauges there
  // count half: 0.03. In the second, x = 300 lies past the last gauge at 200, which then stands
  // alone. In the third, x = 125 is a quarter of the way from 100 to 200, giving 0.015 + 0.01 =
  // 0.025.
  const Case cases[] = {
      {"beyond the triangle's long side: the pair facing the element",
       {{0.0f, 0.0f, 0.0f, T2, {0.0f, 0.01f}},
        {100.0f, 0.0f, 0.0f, T2, {0.0f, 0.02f}},
        {0.0f, 100.0f, 0.0f, T2, {0.0f, 0.04f}}},
       100.0f,
       100.0f,
       0.5f * 0.02f + 0.5f * 0.04f},
      {"gauges in a row, element past the end: the nearest",
       {{0.0f, 0.0f, 0.0f, T2, {0.0f, 0.01f}},
        {100.0f, 0.0f, 0.0f, T2, {0.0f, 0.02f}},
        {200.0f, 0.0f, 0.0f, T2, {0.0f, 0.04f}}},
       300.0f,
       0.0f,
       0.04f},
      {"gauges in a row, element beside the middle: the pair around it",
       {{0.0f, 0.0f, 0.0f, T2, {0.0f, 0.01f}},
        {100.0f, 0.0f, 0.0f, T2, {0.0f, 0.02f}},
        {200.0f, 0.0f, 0.0f, T2, {0.0f, 0.04f}}},
       125.0f,
       5.0f,
       0.75f * 0.02f + 0.25f * 0.04f},
  };
  for (const Case& c : cases) {
    Table tab(c.gauges);
    auto r = tab.at(c.x, c.y);
    ASSERT_EQ(r.d.size(), 2u) << c.what;
    EXPECT_NEAR(r.d[1], c.want, 1e-7f) << c.what;
  }
}

TEST(Interp, GaugesInLineThatPassTheFlatnessTestGiveNoTriangle) {
  // Three gauges on the line y = 1.25 x: in single precision the flatness quotient
  // is 1, but the triangle has no area, so its weights would be infinite.
  Table tab({{0.4f, 0.5f, 0.0f, T2, {0.0f, 0.01f}},
             {-3.6f, -4.5f, 0.0f, T2, {0.0f, 0.02f}},
             {13.2f, 16.5f, 0.0f, T2, {0.0f, 0.04f}}});
  auto r = tab.at(1.0f, 1.0f);
  ASSERT_EQ(r.d.size(), 2u);
  // A weight of infinity or NaN would spoil the depth, so this is checked before the value itself.
  ASSERT_TRUE(std::isfinite(r.d[1]));
  // the pair of the first and the third gauge: the element's foot lies between them
  const float ax = 13.2f - 0.4f, ay = 16.5f - 0.5f;
  const float len = std::sqrt(ax * ax + ay * ay);
  // Distance from the third gauge to the foot, so p / len, about 404.16 / 419.84 = 0.963, is the
  // weight of the first gauge. The expected depth is near 0.0111.
  const float p = (ax * (13.2f - 1.0f) + ay * (16.5f - 1.0f)) / len;
  EXPECT_NEAR(r.d[1], p / len * 0.01f + (1.0f - p / len) * 0.04f, 1e-7f);
}

TEST(Interp, NamedGaugeWinsOverThePosition) {
  Table tab({{0.0f, 0.0f, 0.1f, T2, {0.0f, 0.01f}},
             {100.0f, 0.0f, -1.0f, {0.0f, 900.0f}, {0.0f, 0.02f}},
             {0.0f, 100.0f, 0.3f, T2, {0.0f, 0.04f}}});
  // The element stands right on gauge 1, which would win by position. Gauge 2 gives its own times,
  // depths and missing saturation unchanged.
  auto r = tab.at(0.0f, 0.0f, 2);
  EXPECT_EQ(r.t, (std::vector<float>{0.0f, 900.0f}));
  EXPECT_EQ(r.d, (std::vector<float>{0.0f, 0.02f}));
  EXPECT_EQ(r.sat, -1.0f);

  // Four is one past the last gauge. The message is already on the console when RunStop is thrown.
  EXPECT_THROW(tab.at(0.0f, 0.0f, 4), RunStop);
  EXPECT_EQ(tab.services.consoleText(), "\n\n error - INTERP\n nonexistent gage specified for override\n");
}

TEST(Interp, BreakpointsOfTwoGaugesAreMerged) {
  Table tab({{0.0f, 0.0f, 0.2f, {0.0f, 600.0f, 1800.0f}, {0.0f, 0.006f, 0.018f}},
             {100.0f, 0.0f, 0.4f, {0.0f, 900.0f, 1800.0f}, {0.0f, 0.009f, 0.012f}}});
  // The merged list holds each time once, though 0 and 1800 s occur in both gauges. Each gauge is
  // then read at the other's times before weighting: both have 0.006 at 600 s and 0.009 at 900 s,
  // and the end is 0.0135 + 0.003 = 0.0165.
  auto r = tab.at(25.0f, 0.0f);
  EXPECT_EQ(r.t, (std::vector<float>{0.0f, 600.0f, 900.0f, 1800.0f}));
  // A at 900 s: 0.006 + 0.012 x 300/1200; B at 600 s: 0.009 x 600/900
  expectDepths(
      r.d, {0.0f, 0.75f * 0.006f + 0.25f * 0.006f, 0.75f * 0.009f + 0.25f * 0.009f, 0.75f * 0.018f + 0.25f * 0.012f},
      "interpolated and weighted");
}

TEST(Interp, GaugeDepthBeforeItsFirstAndAfterItsLastPoint) {
  // B starts at 300 s and ends at 1200 s; A ends at 600 s.
  Table tab({{0.0f, 0.0f, 0.0f, {0.0f, 100.0f, 600.0f}, {0.0f, 0.001f, 0.006f}},
             {100.0f, 0.0f, 0.0f, {300.0f, 1200.0f}, {0.0f, 0.009f}}});
  // At 300 s A has 0.001 + 0.005 x 200/500 = 0.003, and at 600 s B has 0.009 x 300/900 = 0.003. A
  // gauge that has ended keeps its total, so the merged depth never falls: 0, 0.0005, 0.0015,
  // 0.0045, 0.0075.
  auto r = tab.at(50.0f, 0.0f);  // weights 0.5 and 0.5
  EXPECT_EQ(r.t, (std::vector<float>{0.0f, 100.0f, 300.0f, 600.0f, 1200.0f}));
  expectDepths(r.d,
               {0.0f, 0.5f * 0.001f + 0.5f * 0.0f,  // B before its first point: 0
                0.5f * 0.003f + 0.5f * 0.0f,        // A between 100 and 600 s
                0.5f * 0.006f + 0.5f * 0.003f,      // B between 300 and 1200 s
                0.5f * 0.006f + 0.5f * 0.009f},     // A after its last point: its last depth
               "outside a gauge's own points");
}

TEST(Interp, SaturationIsNotGivenWhenAGaugeUsedLacksIt) {
  Table tab({{10.0f, 10.0f, 0.1f, T2, {0.0f, 0.01f}},
             {110.0f, 10.0f, -1.0f, T2, {0.0f, 0.02f}},
             {10.0f, 110.0f, 0.3f, T2, {0.0f, 0.04f}}});
  // Weighting the -1 like a real value would give 0.06 - 0.2 + 0.06 = -0.08, which no longer says
  // "not given".
  EXPECT_EQ(tab.at(30.0f, 30.0f).sat, -1.0f) << "three gauges";
  // The element lies left of the triangle, level with the middle of the side from the first to the
  // third gauge. The second gauge has no weight, so its missing value does not matter.
  EXPECT_EQ(tab.at(0.0f, 60.0f).sat, 0.5f * 0.1f + 0.5f * 0.3f) << "the pair without it";
  EXPECT_EQ(tab.at(60.0f, 0.0f).sat, -1.0f) << "the pair with it";
}

TEST(Interp, TooManyBreakpointsStopTheRun) {
  auto series = [](int n, float start, float step) {
    Gauge g{0.0f, 0.0f, 0.0f, {}, {}};
    for (int k = 0; k < n; ++k) {
      g.t.push_back(start + static_cast<float>(k) * step);
      g.d.push_back(static_cast<float>(k) * 1e-4f);
    }
    return g;
  };
  struct Case {
    const char* what;
    Gauge a, b;
    bool pair;  // element between the gauges
    bool stops;
  };
  // The limit of 1000 applies to the merged times. Two series shifted by 3 s share none, so 600 +
  // 600 makes 1200 and stops, while 500 + 500 just fits. In the last case both times of the second
  // gauge, 0 and 6 s, occur in the first, so that gauge's own 1001 points break the limit.
  const Case cases[] = {
      {"one gauge of 1001 points", series(1001, 0.0f, 6.0f), series(2, 0.0f, 6.0f), false, true},
      {"one gauge of 1000 points", series(1000, 0.0f, 6.0f), series(2, 0.0f, 6.0f), false, false},
      {"600 and 600 other times", series(600, 0.0f, 6.0f), series(600, 3.0f, 6.0f), true, true},
      {"500 and 500 other times", series(500, 0.0f, 6.0f), series(500, 3.0f, 6.0f), true, false},
      {"the first gauge of a pair of 1001 points", series(1001, 0.0f, 6.0f), series(2, 0.0f, 6.0f), true, true},
  };
  for (const Case& c : cases) {
    Gauge a = c.a, b = c.b;
    a.x = 0.0f;
    b.x = 100.0f;
    Table tab({a, b});
    // 40 lies between the gauges at 0 and 100, so both are used; -10 lies behind the first, which
    // then serves alone.
    const float x = c.pair ? 40.0f : -10.0f;
    if (c.stops) {
      EXPECT_THROW(tab.at(x, 1.0f), RunStop) << c.what;
      EXPECT_EQ(tab.services.consoleText(), " error (interp) -- too many breakpoints\n") << c.what;
    } else {
      auto r = tab.at(x, 1.0f);
      EXPECT_EQ(r.t.size(), 1000u) << c.what;
    }
  }
}
