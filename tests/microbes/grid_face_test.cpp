// GRID (parameters and cells) and the limited upwind face values.
#include <gtest/gtest.h>

#include "platform/stop.h"
#include "tests/microbes/transport_fixture.h"

namespace {

using mic_test::TransportRun;

TEST(Grid, ConvertsTheSixteenParametersAndSetsUpTheCells) {
  TransportRun r;
  std::array<float, 16> P{};
  for (int k = 0; k < 16; ++k) P[std::size_t(k)] = float(k + 1) * 0.5f;  // P_k = k/2
  r.setUp(3, 5, 2.5f, P);
  const TransportState& t = r.t;
  EXPECT_FLOAT_EQ(t.dispersivity, 0.5f);
  EXPECT_FLOAT_EQ(t.transfer, 1.0f / 36.0f);
  EXPECT_FLOAT_EQ(t.attach_rate, 1.5f / 3600.0f);
  EXPECT_FLOAT_EQ(t.detach_rate, 2.0f / 3600.0f);
  EXPECT_FLOAT_EQ(t.carried_share, 1.0f - 2.5f);
  EXPECT_FLOAT_EQ(t.release_coef, 3.0f);
  EXPECT_FLOAT_EQ(t.release_shape, 3.5f);
  EXPECT_FLOAT_EQ(t.source_amount, 40000.0f);
  EXPECT_FLOAT_EQ(t.release_factor, 4.5f);
  EXPECT_FLOAT_EQ(t.att_initial, 5.0f);
  EXPECT_FLOAT_EQ(t.rain_conc, 5.5e6f);
  EXPECT_FLOAT_EQ(t.soil_depth, 6.0f);
  EXPECT_FLOAT_EQ(t.source_decay, 6.5f / 3600.0f);
  EXPECT_FLOAT_EQ(t.water_decay, 7.0f / 3600.0f);
  EXPECT_FLOAT_EQ(t.detach_rate2, 7.5f / 3600.0f);
  EXPECT_FLOAT_EQ(t.soil_decay, 8.0f / 3600.0f);
  EXPECT_EQ(t.mic_nodes, 5);
  EXPECT_EQ(t.mode, 3);
  EXPECT_EQ(t.dx, 2.5f);
  EXPECT_EQ(t.released, 0.0f);
  // four cells, without water or microbes yet
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(t.microbes.c_old[k], 0.0f) << k;
    EXPECT_EQ(t.s_att[k], k <= 4 ? 5.0f : 0.0f) << k;
  }
}

TEST(Grid, ModeOneHasNoTransportAndDropsWhatArrives) {
  TransportRun r;
  std::array<float, 16> P = mic_test::tracerParameters();
  P[10] = 1.0f;
  r.setUp(1, 4, 1.0f, P);
  EXPECT_EQ(r.t.mic_nodes, 0);
  r.steadyFlow({0, 0.01f, 0.01f, 0.01f, 0.01f}, {0, 1e-3f, 1e-3f, 1e-3f, 1e-3f});
  EXPECT_EQ(r.step(10.0f, 10.0f, 1e-5f, 5e6f), 0.0f);
  EXPECT_EQ(r.t.split_steps, 0);
  EXPECT_DOUBLE_EQ(r.t.budget.arrived, double(1e-3f) * 5e6 * 10.0) << "what the upper edge took in";
  EXPECT_EQ(r.t.budget.discarded, r.t.budget.arrived);
  EXPECT_EQ(r.t.budget.outlet + r.t.budget.rain, 0.0);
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
  r.stillWater(0.01f, 0.01f, 30.0f);
  for (int k = 1; k <= 5; ++k) r.step(30.0f, 30.0f * float(k), 2e-5f, 1e6f);
  EXPECT_GT(r.t.released, 0.0f);
  EXPECT_NE(r.t.s_att[3], 3.0f);
  EXPECT_GT(r.t.microbes.c_old[3], 0.0f);
  EXPECT_GT(r.t.budget.rain, 0.0);
  r.setUp(3, 4, 1.0f, P, 0.4f);
  EXPECT_EQ(r.t.released, 0.0f);
  EXPECT_EQ(r.t.budget.rain, 0.0);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(r.t.microbes.c_old[k], 0.0f) << k;
    EXPECT_EQ(r.t.s_soil[k], 0.0f) << k;
    EXPECT_EQ(r.t.s_att[k], k <= 3 ? 3.0f : 0.0f) << k;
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
    r.mic.mic_mode = 2;
    EXPECT_THROW(GRID(r.t, r.mic, c.dx, c.n, r.services.svc), RunStop) << c.n;
    EXPECT_NE(r.console().find(c.text), std::string::npos) << r.console();
    EXPECT_NE(r.console().find(" error - GRID"), std::string::npos) << r.console();
  }
}

// Face values of m cells for given working concentrations (ghost cells
// included: c[0] and c[1] are cells -1 and 0, c[m+2] and c[m+3] cells m+1 and
// m+2) and one flux through every node; every cell holds 1 cm of water.
struct Faces {
  TransportRun r;
  int m;
  TransportArray vol{};  // water of the cells at the split step's start [length^2]
  explicit Faces(int cells) : m(cells) { r.setUp(3, cells + 1, 1.0f, mic_test::tracerParameters()); }
  void set(const std::vector<float>& c, float q) {
    for (int k = -1; k <= m + 2; ++k) cWork(r.t.microbes, k) = c[std::size_t(k + 1)];
    for (int i = 1; i <= m + 1; ++i) r.rec.flux[i] = q;
    for (int k = 1; k <= m; ++k) vol[k] = 0.01f;
    faceValues(r.t.microbes, vol.data(), r.rec);
  }
};

TEST(FaceValues, LinearProfileIsReproducedExactly) {
  // c = 2 + 3*(x - 0.5) at the centres of the cells, x in cell lengths from the upper edge
  Faces f(8);
  std::vector<float> c(12);
  for (int k = -1; k <= 10; ++k) c[std::size_t(k + 1)] = 2.0f + 3.0f * (float(k) - 1.0f);
  f.set(c, 0.2f);
  for (int i = 2; i <= 8; ++i) {
    EXPECT_EQ(f.r.t.microbes.face_c[i], 2.0f + 3.0f * (float(i) - 1.5f)) << "node " << i;
    EXPECT_EQ(f.r.t.microbes.adv[i], 0.2f * f.r.t.microbes.face_c[i]);
    EXPECT_EQ(f.r.t.microbes.imp[i], 0.0f);
  }
  f.set(c, -0.2f);  // upslope: the cells below each node
  for (int i = 2; i <= 8; ++i) EXPECT_EQ(f.r.t.microbes.face_c[i], 2.0f + 3.0f * (float(i) - 1.5f)) << "node " << i;
}

TEST(FaceValues, QuadraticProfileIsReproducedAlongALongPlane) {
  // c(x) = 1 + x/50 + (x/100)^2 over 199 cells 1 m long; the quadratic through
  // three cells is the profile itself, so every face value is c at its node
  Faces f(199);
  const auto prof = [](double x) { return 1.0 + x / 50.0 + (x / 100.0) * (x / 100.0); };
  std::vector<float> c(203);
  for (int k = -1; k <= 201; ++k) c[std::size_t(k + 1)] = float(prof(double(k) - 0.5));
  f.set(c, 3e-3f);
  for (int i = 2; i <= 199; ++i)
    EXPECT_NEAR(f.r.t.microbes.face_c[i], prof(double(i - 1)), 1e-6 * prof(double(i - 1))) << "node " << i;
}

TEST(FaceValues, LimiterKeepsTheFaceBetweenItsCellsAndAtExtremaUpwind) {
  // the face at node 5 between cell 4 (upwind) and cell 5, downslope flow; the
  // quadratic is 0.375*c2 - 1.25*c3 + 1.875*c4
  struct Case {
    const char* what;
    float c2, c3, c4, c5, face;
  };
  const Case cases[] = {
      {"inside the range: kept", 0.0f, 0.5f, 1.0f, 2.0f, 1.25f},
      {"beyond the downwind cell: clamped to it", 0.0f, 0.0f, 1.0f, 1.1f, 1.1f},
      {"below the upwind cell: clamped to it", 0.0f, 0.9f, 1.0f, 2.0f, 1.0f},
      {"steeper than the upwind slope allows: 1 + 3*(1 - 0.9)", 2.0f, 0.9f, 1.0f, 2.0f, 1.3f},
      {"a peak: the upwind value", 0.0f, 0.5f, 1.0f, 0.2f, 1.0f},
      {"a trough: the upwind value", 1.0f, 0.5f, 0.1f, 0.9f, 0.1f},
      {"flat upwind: the upwind value", 0.0f, 1.0f, 1.0f, 2.0f, 1.0f},
      {"falling: kept", 2.0f, 1.5f, 1.0f, 0.0f, 0.75f},
  };
  for (const Case& k : cases) {
    Faces f(5);
    f.set({k.c2, k.c2, k.c2, k.c2, k.c3, k.c4, k.c5, k.c5, k.c5}, 1e-3f);
    EXPECT_FLOAT_EQ(f.r.t.microbes.face_c[5], k.face) << k.what;
  }
}

TEST(FaceValues, GhostCellsAtTheUpperEdgeAndBeyondTheOutlet) {
  Faces f(6);
  // downslope: node 2 sees the inflow twice (cells -1 and 0), node 3 once
  f.set({2, 2, 3, 4, 5, 5, 5, 5, 5, 5}, 1e-3f);
  EXPECT_EQ(f.r.t.microbes.face_c[2], -0.875f * 2.0f + 1.875f * 3.0f);                 // 3.875
  EXPECT_EQ(f.r.t.microbes.face_c[3], 0.375f * 2.0f - 1.25f * 3.0f + 1.875f * 4.0f);  // 4.5
  // upslope: the last cell's value stands at one and two lengths beyond it,
  // so the face below the last cell sees no slope
  f.set({0, 0, 1, 1, 1, 0, 1, 1.5f, 1.5f, 1.5f}, -1e-3f);
  EXPECT_EQ(f.r.t.microbes.face_c[6], 1.5f) << "node 6: cells 6, 7 and 8 all hold the last cell's value";
  EXPECT_EQ(f.r.t.microbes.face_c[5], 1.875f * 1.0f - 0.875f * 1.5f) << "node 5: cells 5, 6 and the ghost";  // 0.5625
}

TEST(FaceValues, AFilmPassesItsWaterAtItsNewConcentration) {
  Faces f(4);
  std::vector<float> c(8, 1.0f);
  for (int k = 1; k <= 4; ++k) f.vol[k] = 0.01f;
  f.set(c, 2e-3f);
  f.vol[2] = 1e-5f;  // a film
  faceValues(f.r.t.microbes, f.vol.data(), f.r.rec);
  EXPECT_EQ(f.r.t.microbes.imp[3], 2e-3f) << "node 3 below the film: implicit";
  EXPECT_EQ(f.r.t.microbes.adv[3], 0.0f);
  EXPECT_EQ(f.r.t.microbes.imp[2], 0.0f) << "node 2 above it: explicit";
  EXPECT_EQ(f.r.t.microbes.adv[2], 2e-3f);
  for (int i = 1; i <= 5; ++i) f.r.rec.flux[i] = -2e-3f;
  faceValues(f.r.t.microbes, f.vol.data(), f.r.rec);
  EXPECT_EQ(f.r.t.microbes.imp[2], -2e-3f) << "upslope, node 2 below the film's upper end: implicit";
  EXPECT_EQ(f.r.t.microbes.imp[3], 0.0f);
}

TEST(FaceValues, AnUpperEdgeWithoutInflowLetsNothingIn) {
  // Nothing flows in through the upper edge: the inflow concentration handed
  // over changes nothing, and a steady flow fed by rain of the water's
  // concentration stays uniform.
  const auto run = [](float c_in, bool uniform) {
    auto r = std::make_unique<TransportRun>();
    std::array<float, 16> P = mic_test::tracerParameters();
    P[10] = 0.3f;
    r->setUp(3, 6, 1.0f, P);
    r->steadyFlow({0, 0.01f, 0.012f, 0.014f, 0.016f, 0.018f, 0.02f}, {0, 0.0f, 1e-4f, 2e-4f, 3e-4f, 4e-4f, 5e-4f});
    for (int k = 1; k <= 5; ++k) r->t.microbes.c_old[k] = uniform ? 3e5f : 1e5f * float(k);
    for (int s = 1; s <= 10; ++s) r->step(30.0f, 30.0f * float(s), 1e-4f, c_in);
    return r;
  };
  const auto quiet = run(0.0f, false), loud = run(9e6f, false);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(quiet->t.microbes.c_new[k], loud->t.microbes.c_new[k]) << "cell " << k;
  const auto uniform = run(9e6f, true);
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(uniform->t.microbes.c_new[k], 3e5f, 3.0f) << "cell " << k;
  EXPECT_EQ(uniform->t.budget.arrived, 0.0);
}

}  // namespace
