// GRID (parameters and grid) and the limited upwind face values.
#include <gtest/gtest.h>

#include "platform/stop.h"
#include "tests/microbes/transport_fixture.h"

namespace {

using mic_test::TransportRun;

TEST(Grid, ConvertsTheSixteenParametersAndBuildsTheGrid) {
  TransportRun r;
  std::array<float, 16> P{};
  for (int k = 0; k < 16; ++k) P[std::size_t(k)] = float(k + 1) * 0.5f;  // P_k = k/2
  r.setUp(3, 5, 2.5f, P);
  const TransportState& t = r.t;
  EXPECT_FLOAT_EQ(t.a1, 0.5f);
  EXPECT_FLOAT_EQ(t.a2, 1.0f / 36.0f);
  EXPECT_FLOAT_EQ(t.a3, 1.5f / 3600.0f);
  EXPECT_FLOAT_EQ(t.a4, 2.0f / 3600.0f);
  EXPECT_FLOAT_EQ(t.a5, 1.0f - 2.5f);
  EXPECT_FLOAT_EQ(t.a6, 3.0f);
  EXPECT_FLOAT_EQ(t.a7, 3.5f);
  EXPECT_FLOAT_EQ(t.a8, 40000.0f);
  EXPECT_FLOAT_EQ(t.a9, 4.5f);
  EXPECT_FLOAT_EQ(t.a10, 5.0f);
  EXPECT_FLOAT_EQ(t.a11, 5.5e6f);
  EXPECT_FLOAT_EQ(t.a12, 6.0f);
  EXPECT_FLOAT_EQ(t.a13, 6.5f / 3600.0f);
  EXPECT_FLOAT_EQ(t.a14, 7.0f / 3600.0f);
  EXPECT_FLOAT_EQ(t.a15, 7.5f / 3600.0f);
  EXPECT_FLOAT_EQ(t.a16, 8.0f / 3600.0f);
  EXPECT_EQ(t.mic_nodes, 5);
  EXPECT_EQ(t.released, 0.0f);
  const float x[] = {0, 0, 2.5f, 5, 7.5f, 10};
  const float dxn[] = {0, 0, 2.5f, 2.5f, 2.5f, 2.5f, 0};
  const float cell[] = {0, 1.25f, 2.5f, 2.5f, 2.5f, 1.25f};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(t.x_node[i], x[i]) << i;
    EXPECT_EQ(t.dx_node[i], dxn[i]) << i;
    EXPECT_EQ(t.cell[i], cell[i]) << i;
    EXPECT_EQ(t.s_att[i], 5.0f) << i;
    EXPECT_EQ(t.c_old[i], 0.0f) << i;
  }
  EXPECT_EQ(t.dx_node[6], 0.0f);
}

TEST(Grid, ModeOneHasNoTransportAndGivesZeroOutletConcentration) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1.0f;
  r.setUp(1, 4, 1.0f, P);
  EXPECT_EQ(r.t.mic_nodes, 0);
  r.steadyFlow({0, 0.01f, 0.01f, 0.01f, 0.01f}, {0, 1e-3f, 1e-3f, 1e-3f, 1e-3f});
  EXPECT_EQ(r.step(10.0f, 10.0f, 1e-5f, 5e6f), 0.0f);
}

TEST(Grid, SecondPlaneStartsFromTheSetUpValues) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[5] = 2.0f;   // release coefficient
  P[6] = 1.0f;   // shape
  P[7] = 50.0f;  // source
  P[8] = 0.1f;
  P[9] = 3.0f;   // s_att start
  P[10] = 1.0f;  // rain concentration
  P[2] = 1.0f;   // exchange
  P[11] = 0.01f;
  r.setUp(3, 6, 2.0f, P, 0.4f);
  std::vector<float> h(7, 0.01f), q(7, 0.0f);
  r.steadyFlow(h, q);
  for (int k = 1; k <= 5; ++k) r.step(30.0f, 30.0f * float(k), 2e-5f, 1e6f);
  EXPECT_GT(r.t.released, 0.0f);
  EXPECT_NE(r.t.s_att[3], 3.0f);
  EXPECT_GT(r.t.c_old[3], 0.0f);
  r.setUp(3, 4, 1.0f, P, 0.4f);
  EXPECT_EQ(r.t.released, 0.0f);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(r.t.c_old[i], 0.0f) << i;
    EXPECT_EQ(r.t.q_tr_old[i], 0.0f) << i;
    EXPECT_EQ(r.t.s_soil[i], 0.0f) << i;
    EXPECT_EQ(r.t.s_att[i], i <= 4 ? 3.0f : 0.0f) << i;
  }
}

TEST(Grid, NodeCountAndSpacingOutsideTheTablesAreReported) {
  struct Case {
    int n;
    float dx;
    const char* text;
  };
  for (const Case& c : {Case{1, 1.0f, "the transport grid needs 2 to 200 nodes; the plane has 1"},
                        Case{201, 1.0f, "the transport grid needs 2 to 200 nodes; the plane has 201"},
                        Case{10, 0.0f, "the node spacing of the transport grid is not positive"}}) {
    TransportRun r;
    r.run.mic.mic_mode = 2;
    EXPECT_THROW(GRID(r.run, c.dx, c.n), RunStop) << c.n;
    EXPECT_NE(r.ip.console().find(c.text), std::string::npos) << r.ip.console();
    EXPECT_NE(r.ip.console().find(" error - GRID"), std::string::npos) << r.ip.console();
  }
}

// Face values of a grid of n nodes spaced dx for given working concentrations
// and node discharges.
struct Faces {
  TransportRun r;
  Faces(int n, float dx) { r.setUp(3, n, dx, mic_test::tracerParameters()); }
  void set(float c_in, const std::vector<float>& c, float q) {
    cWork(r.t, -1) = cWork(r.t, 0) = c_in;
    for (int i = 1; i <= r.n; ++i) {
      cWork(r.t, i) = c[std::size_t(i)];
      r.t.q_step[i] = q;
    }
    cWork(r.t, r.n + 1) = cWork(r.t, r.n + 2) = c[std::size_t(r.n)];
    faceValues(r.t, r.n);
  }
};

TEST(FaceValues, LinearProfileIsReproducedExactly) {
  Faces f(10, 1.0f);
  std::vector<float> c(11);
  for (int i = 1; i <= 10; ++i) c[std::size_t(i)] = 2.0f + 3.0f * float(i - 1);
  f.set(0.0f, c, 0.2f);
  for (int i = 3; i <= 9; ++i) EXPECT_EQ(f.r.t.face_c[i], 2.0f + 3.0f * (float(i) - 0.5f)) << "interval " << i;
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(f.r.t.face_q[i], 0.2f);
    EXPECT_EQ(f.r.t.flux[i], f.r.t.face_q[i] * f.r.t.face_c[i]);
  }
  f.set(0.0f, c, -0.2f);  // upslope: the points below each interval
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(f.r.t.face_c[i], 2.0f + 3.0f * (float(i) - 0.5f)) << "interval " << i;
}

TEST(FaceValues, QuadraticFarDownALongPlaneKeepsItsDigits) {
  // c(x) = 1 + x/50 + (x/100)^2 on 100 nodes 1 m apart; the quadratic through
  // three nodes is the profile itself, so every face value is c at the midpoint.
  Faces f(100, 1.0f);
  std::vector<float> c(101);
  const auto prof = [](double x) { return 1.0 + x / 50.0 + (x / 100.0) * (x / 100.0); };
  for (int i = 1; i <= 100; ++i) c[std::size_t(i)] = float(prof(double(i - 1)));
  f.set(1.0f, c, 3e-3f);
  for (int i = 3; i <= 99; ++i)
    EXPECT_NEAR(f.r.t.face_c[i], prof(double(i) - 0.5), 1e-6 * prof(double(i))) << "interval " << i;
}

TEST(FaceValues, OvershootIsClampedToTheNearerNeighbour) {
  Faces f(8, 1.0f);
  // peaks and troughs: the quadratics through (1, 0, 1) and (0, 1, 0) overshoot
  //   interval 3 (nodes 1, 2, 3 -> 0.375*1 - 1.25*0 + 1.875*1 = 2.25): neighbours 1 and 0.5 -> 1
  //   interval 4 (nodes 2, 3, 4 -> 0.375*0 - 1.25*1 + 1.875*0.5 = -0.3125): neighbours 0.5 and 0.9 -> 0.5
  f.set(0.0f, {0, 1, 0, 1, 0.5f, 0.9f, 0.9f, 0.9f, 0.9f}, 1e-3f);
  EXPECT_EQ(f.r.t.face_c[3], 1.0f);
  EXPECT_EQ(f.r.t.face_c[4], 0.5f);
  // inside the range it is not touched: interval 5 (nodes 3, 4, 5): 0.375 - 0.625 + 1.6875 = 1.4375 -> 0.9
  // interval 6 (nodes 4, 5, 6): 0.1875 - 1.125 + 1.6875 = 0.75 lies outside [0.9, 0.9] -> 0.9
  EXPECT_EQ(f.r.t.face_c[5], 0.9f);
  EXPECT_EQ(f.r.t.face_c[6], 0.9f);
  f.set(0.0f, {0, 0, 0, 0, 1, 2, 4, 5, 6}, 1e-3f);
  // interval 5 (nodes 3..5 = 0, 1, 2): 0 - 1.25 + 3.75 = 2.5 -> between 2 and 4: kept
  EXPECT_EQ(f.r.t.face_c[5], 2.5f);
}

TEST(FaceValues, GhostPointsAtTheUpperEdgeAndBeyondTheOutlet) {
  Faces f(6, 1.0f);
  // downslope: interval 1 uses the inflow twice, interval 2 once
  f.set(2.0f, {0, 3, 4, 5, 5, 5, 5}, 1e-3f);
  EXPECT_EQ(f.r.t.face_c[1], -0.875f * 2.0f + 1.875f * 3.0f);                 // 3.875
  EXPECT_EQ(f.r.t.face_c[2], 0.375f * 2.0f - 1.25f * 3.0f + 1.875f * 4.0f);  // 4.5
  // upslope: the outlet's value stands at one and two spacings beyond it
  f.set(0.0f, {0, 1, 1, 1, 0, 1, 1.5f}, -1e-3f);
  EXPECT_EQ(f.r.t.face_q[5], -1e-3f);
  EXPECT_EQ(f.r.t.face_c[5], 1.5f) << "interval N-1: the three points all hold c(N)";
  EXPECT_EQ(f.r.t.face_c[4], 1.875f * 1.0f - 0.875f * 1.5f) << "interval N-2: c(N-1), c(N), c(N)";  // 0.5625
  // upslope interior: interval 3 uses nodes 4, 5, 6 -> 1.875*0 - 1.25*1 + 0.375*1.5 = -0.6875 -> [0, 1] -> 0
  EXPECT_EQ(f.r.t.face_c[3], 0.0f);
}

}  // namespace
