// The node sweep's residual in its kinds: on a plain surface the residual
// without the rills' cross-section returns, bit for bit, what the general one
// returns, at every depth the solver may try, with the upstream inflow
// prescribed or not; and its values at a depth worked out by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "plane/node_residual.h"

namespace {

// A plain surface as the plane's set-up leaves it.
PlaneState plainPlane() {
  PlaneState p;
  p.h_full = 0.0f;
  p.spacing = 1.0f;
  p.bottom_width = 1.0f;
  p.wp_full = 1.0f;
  p.top_rate = 0.0f;
  p.wp_rate = 0.0f;
  p.theta = 0.8f;
  p.dx = 100.0f / 19.0f;
  return p;
}

// What one evaluation returns, as bits: f, df, the discharge and the celerity.
struct Evaluation {
  std::uint32_t f, df, q, c;
  bool operator==(const Evaluation&) const = default;
};

template <bool Rills, bool Inflow>
Evaluation evaluate(const PlaneState& p, const NodeTerms& t, const LawTops& tops, float half_dt, float x) {
  NodeContinuity<Rills, Inflow> r(p, t, tops, half_dt);
  float f = 0.0f, df = 0.0f;
  r(x, f, df);
  return {std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(df), std::bit_cast<std::uint32_t>(r.q),
          std::bit_cast<std::uint32_t>(r.c)};
}

TEST(NodeResidual, PlainSurfaceGivesTheGeneralResidualsBitsAtEveryTrialDepth) {
  const PlaneState p = plainPlane();
  const float m = 1.66667f;
  // (a cut-in of -0 keeps its sign through the sum)
  const NodeTerms t{.h_old_d = 3.7e-3f,
                    .grown_u = -2.1e-6f,
                    .q_new_u = 1.9e-3f,
                    .old_flux = 0.2f * (2.2e-3f - 1.9e-3f),
                    .edge = -0.0f,
                    .net = 1.3888889e-5f,
                    .alpha = std::sqrt(0.05f) / 0.02f,
                    .expo = m};
  const TopPowers top{std::pow(H_UPPER, m), std::pow(H_UPPER, m - 1.0f)};
  const LawTops tops{.turb = top, .lam = top, .expo_turb = m};
  const float half_dt = 0.5f / 11.25f;
  // the bracket's ends, a dry node, thin films, the rising front, deep water
  const float depths[] = {H_UPPER, -std::max(3.7e-3f, 1.0e-7f), -1.0e-7f, -0.0f, 0.0f,
                          std::numeric_limits<float>::denorm_min(), 1.0e-9f, 9.9e-5f, 3.7e-3f,
                          3.7000003e-3f, 0.1f, 2.5f, 9.999999f};
  for (const float x : depths) {
    EXPECT_EQ((evaluate<false, false>(p, t, tops, half_dt, x)), (evaluate<true, false>(p, t, tops, half_dt, x)))
        << "interval below the first, trial depth " << x;
    EXPECT_EQ((evaluate<false, true>(p, t, tops, half_dt, x)), (evaluate<true, true>(p, t, tops, half_dt, x)))
        << "first interval with upstream inflow, trial depth " << x;
  }
}

TEST(NodeResidual, ValuesAtADepthOfOne) {
  // exact binary fractions throughout, so that every value below is exact
  PlaneState p = plainPlane();
  p.theta = 0.5f;
  p.dx = 2.0f;
  NodeTerms t{.h_old_d = 0.5f, .grown_u = 0.25f, .q_new_u = 1.0f, .old_flux = 0.5f, .edge = 0.0f, .net = 0.125f,
              .alpha = 2.0f, .expo = 1.5f, .wp_div = 1.0f};
  const LawTops tops{};
  NodeContinuity<false, false> below(p, t, tops, 0.25f);
  float f = 0.0f, df = 0.0f;
  below(1.0f, f, df);
  EXPECT_EQ(below.q, 2.0f) << "q = alpha 1^m";
  EXPECT_EQ(below.c, 3.0f) << "c = m alpha 1^(m-1)";
  EXPECT_EQ(df, 1.0f) << "df = 1/(2 dt) + theta alpha m / dx";
  // (1 - 0.5 + 0.25) 0.25 + (0.5 (2 - 1) + 0.5 + 0) / 2 - 0.125
  EXPECT_EQ(f, 0.5625f);

  t.edge = 0.25f;  // the upstream inflow per unit width
  NodeContinuity<false, true> first(p, t, tops, 0.25f);
  first(1.0f, f, df);
  // (1 - 0.5 + 0.25) 0.25 + (0.5 2 + 0.5 - 0.25) / 2 - 0.125
  EXPECT_EQ(f, 0.6875f);
  EXPECT_EQ(df, 1.0f);
}

TEST(NodeResidual, OnlyAPlainSurfaceTakesThePlainResidual) {
  PlaneState p = plainPlane();
  EXPECT_TRUE(plainSurface(p));
  p.h_full = 0.004f;  // rills of 20 mm relief at 0.5 m spacing
  p.spacing = 0.5f;
  p.wp_full = 0.53f;
  EXPECT_FALSE(plainSurface(p));
  p.h_full = 0.0f;
  EXPECT_FALSE(plainSurface(p)) << "a spacing other than 1 divides";
}

}  // namespace
