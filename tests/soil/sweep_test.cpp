// The invariants of the soil model over a fixed-seed sweep of soils (one and
// two layers, CV, antecedent water, saturation near 1, lower layers with and
// without a drive or without seepage) and storms (bursts, dry spells, rain
// equal to Ks, ponded water and run-on), in both unit systems.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/soil/soil_fixture.h"
#include "tests/soil/sweep_support.h"

using namespace testing_support;
using namespace soil_test;

namespace {

constexpr int NODES = 3;  // the step hands back the working values of the last node

bool finiteNode(const SoilNode& n) {
  for (float v : {n.depth(), n.tho, n.thiu, n.fw, n.ziu, n.fr, n.zb, n.fv, n.zp, n.fdrn, n.qki, n.held(), n.roomu})
    if (!std::isfinite(v)) return false;
  return true;
}

struct Sweep {
  int soils = 0, intervals = 0, compound = 0, perched_full = 0;
  std::string failure;  // first failure, with the soil and the time

  // english: depths in inches; varied: multipliers and a wetted fraction below 1
  // (then only the stop and finiteness invariants apply).
  void run(std::uint64_t seed, int cases, bool english, bool varied) {
    Lcg g(seed);
    const double depth = english ? 1.0 / 25.4 : 1.0;
    const float rate_unit = english ? 1.0f / (12.0f * 3600.0f) : MMH;  // length/s per depth unit per hour
    const float depth_unit = english ? 1.0f / 12.0f : MM;              // length per depth unit
    for (int c = 0; c < cases && failure.empty(); ++c) {
      SoilCase sc = randomSoil(g, depth);
      double dt_d = 0.0;
      std::vector<Phase> storm = randomStorm(g, dt_d, depth);
      const float dt = static_cast<float>(dt_d);
      SoilRun r(sc.keys, NODES, static_cast<float>(sc.api_mm), english ? 2 : 1);
      float wet = 1.0f;
      if (varied) {
        r.mult_ks = static_cast<float>(g.uni(0.3, 3.0));
        r.mult_g = static_cast<float>(g.uni(0.3, 3.0));
        r.mult_cv = static_cast<float>(g.uni(0.0, 2.0));
        wet = static_cast<float>(g.uni(0.05, 1.0));
      }
      std::string where = sc.keys + (sc.api_mm > 0 ? "  API " + num(sc.api_mm) : "") + "  dt " + num(dt_d);
      std::string stop = stopText(r.io, [&] { r.init(); });
      if (!stop.empty()) {
        failure = "INFL0 stopped: " + stop + where;
        return;
      }
      ++soils;
      stop = stopText(r.io, [&] {
        for (const Phase& p : storm) {
          for (int i = 0; i < p.n && failure.empty(); ++i) step(r, p, dt, wet, rate_unit, depth_unit, where);
        }
      });
      if (!stop.empty() && failure.empty()) failure = "stopped at " + num(r.slot().tcum) + " s: " + stop + where;
    }
  }

  void step(SoilRun& r, const Phase& p, float dt, float wet, float rate_unit, float depth_unit,
            const std::string& where) {
    const float rain = p.rain < 0.0 ? r.slot().ks1 : static_cast<float>(p.rain) * rate_unit;
    const float hw = static_cast<float>(p.hw) * depth_unit, runon = static_cast<float>(p.runon) * rate_unit;
    for (int j = 1; j <= NODES; ++j) {
      r.wet[static_cast<std::size_t>(j)] = wet;
      r.depth[static_cast<std::size_t>(j)] = hw;
      r.net[static_cast<std::size_t>(j)] = runon;
    }
    const float fs0 = r.node(NODES).depth();
    r.infilt(rain, dt);
    ++intervals;
    const SoilNode& n = r.node(NODES);
    const float q = r.rate[NODES];
    const std::string m = r.mode();
    const bool in_compound = m.substr(4) == "rw";
    compound += in_compound;
    perched_full += n.topfil;
    auto fail = [&](const std::string& what) {
      failure = what + " at " + num(r.slot().tcum) + " s, mode \"" + m + "\": " + where;
    };
    for (int j = 2; j <= NODES; ++j) {
      if (!std::isfinite(r.rate[static_cast<std::size_t>(j)]) || !finiteNode(r.node(j))) return fail("not finite");
      if (r.rate[static_cast<std::size_t>(j)] < 0.0f) return fail("negative rate");
    }
    if (n.depth() < -1e-7f || n.fr < -1e-7f || n.fw < -1e-7f || n.zb < -1e-7f || n.zp < -1e-7f)
      return fail("negative depth");
    if (r.last.f2l > n.depth() + 1e-6f) return fail("front starts above the water infiltrated");
    if (wet < 1.0f) return;
    // the supply offered: rain, surface water over the interval (twice without
    // run-on), and for a constant-rate soil the run-on as well
    double supply = rain;
    if (m == "fix_fc") {
      supply += static_cast<double>(runon + hw / dt);
    } else if (hw > 0.0f) {
      supply += static_cast<double>(hw / dt) * (runon > 0.0f ? 1.0 : 2.0);
    }
    if (static_cast<double>(q) > supply * (1.0 + 1e-5) + 1e-12) return fail("rate above the supply");
    if (!in_compound && std::fabs((n.depth() - fs0) - q * dt) > 1e-6f * std::fabs(n.depth()) + 1e-9f)
      return fail("recorded depth differs from the returned water");
  }
};

}  // namespace

TEST(SoilSweep, MetricSoilsKeepTheInvariants) {
  Sweep s;
  s.run(20240601, 2500, false, false);
  EXPECT_EQ(s.failure, "");
  EXPECT_EQ(s.soils, 2500);
  EXPECT_GT(s.compound, 1000) << "compound profiles are exercised";
  EXPECT_GT(s.perched_full, 1000) << "perched upper layers fill";
}

TEST(SoilSweep, EnglishSoilsKeepTheInvariants) {
  Sweep s;
  s.run(77, 1000, true, false);
  EXPECT_EQ(s.failure, "");
  EXPECT_EQ(s.soils, 1000);
}

TEST(SoilSweep, MultipliersAndWettedFractionsNeverStopOrGoNonFinite) {
  Sweep metric, english;
  metric.run(31337, 800, false, true);
  english.run(4242, 800, true, true);
  EXPECT_EQ(metric.failure, "");
  EXPECT_EQ(english.failure, "");
}
