// Values the infiltration step keeps within a call instead of working them
// out again: a kept value is found only for the same bits, a node interval
// takes no value kept for another water than its own, and what the functions
// write they still write on every call.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/channels.h"
#include "soil/kept_value.h"
#include "soil/redistribution.h"
#include "soil/soil_functions.h"
#include "tests/soil/soil_fixture.h"

using namespace testing_support;
using namespace soil_test;

TEST(KeptValues, AValueIsFoundOnlyForTheBitsOfItsArguments) {
  KeptValue<2> kept;
  EXPECT_EQ(kept.find({0.0f, 1.0f}), nullptr) << "nothing kept yet";
  kept.keep({0.0f, 1.0f}, {5.0f});
  ASSERT_NE(kept.find({0.0f, 1.0f}), nullptr);
  EXPECT_EQ(*kept.find({0.0f, 1.0f}), 5.0f);
  EXPECT_EQ(kept.find({-0.0f, 1.0f}), nullptr) << "-0 is another argument than 0";
  EXPECT_EQ(kept.find({1.0f, 0.0f}), nullptr) << "the arguments' order counts";
  EXPECT_EQ(kept.find({0.0f, 1.0000001f}), nullptr) << "one unit in the last place apart";
  kept.keep({2.0f, 3.0f}, {7.0f});
  EXPECT_EQ(kept.find({0.0f, 1.0f}), nullptr) << "only the latest value is kept";
  EXPECT_EQ(*kept.find({2.0f, 3.0f}), 7.0f);
}

// Each argument is part of what a value is kept for: after the value at a
// start, the same function at the start with one argument changed gives what
// it gives with nothing kept (bit for bit), and so does the start again.
TEST(KeptValues, EveryArgumentSetsTheValueApart) {
  SoilServices io;
  const SoilState st;
  KeptValue<4> favdi, flams;
  KeptValue<2> vfm;
  const std::array<float, 4> favdi_start{0.02f, 3e-6f, 0.01f, 600.0f};    // B, K, F, dt
  const std::array<float, 4> flams_start{0.4f, 0.225f, 0.4f, 0.05f};     // lam, theta, ths, thr
  const std::array<float, 2> vfm_start{2.0f, 0.5f};                      // x, cv
  const auto plainFavdi = [&](const std::array<float, 4>& a) { return FAVDI(a[0], a[1], a[2], a[3], io.svc); };
  const auto keptFavdi = [&](const std::array<float, 4>& a) { return FAVDI(favdi, a[0], a[1], a[2], a[3], io.svc); };
  const auto plainFlams = [&](std::array<float, 4> a) { return FLAMS(st, a[0], a[1], a[2], a[3], "test  ", io.svc); };
  const auto keptFlams = [&](std::array<float, 4> a) {
    return FLAMS(flams, st, a[0], a[1], a[2], a[3], "test  ", io.svc);
  };
  for (std::size_t i = 0; i < 4; ++i) {
    keptFavdi(favdi_start);
    keptFlams(flams_start);
    std::array<float, 4> a = favdi_start, b = flams_start;
    a[i] *= 1.25f;
    b[i] *= i == 1 ? 1.25f : 1.05f;
    EXPECT_EQ(keptFavdi(a), plainFavdi(a)) << "FAVDI, argument " << i;
    EXPECT_EQ(keptFavdi(favdi_start), plainFavdi(favdi_start)) << "FAVDI at the start after argument " << i;
    EXPECT_EQ(keptFlams(b), plainFlams(b)) << "FLAMS, argument " << i;
    EXPECT_EQ(keptFlams(flams_start), plainFlams(flams_start)) << "FLAMS at the start after argument " << i;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    VFM(vfm, vfm_start[0], vfm_start[1]);
    std::array<float, 2> a = vfm_start;
    a[i] *= 1.25f;
    EXPECT_EQ(VFM(vfm, a[0], a[1]), VFM(a[0], a[1])) << "VFM, argument " << i;
  }
}

// The same for RECTR, whose profile is kept: the conductivity and the
// interval, the profile's water, contents and flux, the lower-layer content.
TEST(KeptValues, EveryArgumentSetsTheProfileApart) {
  SoilRun r(BASE);
  r.init();
  NodeWork w;
  w.dt = 60.0f;
  // conductivity, interval, water, surface content, initial content, flux, lower-layer content
  const std::array<float, 7> start{3e-6f, 60.0f, 0.004f, 0.3f, r.slot().thi, 1e-6f, 0.2f};
  struct Profile {
    float pi, th, thl;
  };
  const auto rectr = [&](KeptValue<8, 3>* kept, const std::array<float, 7>& a) {
    r.soil.vmin = a[0];
    w.dt = a[1];
    Profile p{a[2], a[3], a[6]};
    if (kept) {
      RECTR(*kept, r.soil, w, 1, p.pi, p.th, a[4], a[5], p.thl, "test   ", r.io.svc);
    } else {
      RECTR(r.soil, w, 1, p.pi, p.th, a[4], a[5], p.thl, "test   ", r.io.svc);
    }
    return p;
  };
  KeptValue<8, 3> kept;
  for (std::size_t i = 0; i < start.size(); ++i) {
    rectr(&kept, start);
    std::array<float, 7> a = start;
    a[i] *= 1.05f;
    const Profile got = rectr(&kept, a), want = rectr(nullptr, a);
    EXPECT_EQ(got.pi, want.pi) << "argument " << i;
    EXPECT_EQ(got.th, want.th) << "argument " << i;
    EXPECT_EQ(got.thl, want.thl) << "argument " << i;
  }
}

namespace {

// Every value of a node interval's water state, for a comparison of two takes.
void expectSameNode(const SoilNode& a, const SoilNode& b, const std::string& where) {
  EXPECT_EQ(a.fs, b.fs) << where;
  EXPECT_EQ(a.f1, b.f1) << where;
  const float fa[] = {a.tho, a.thiu, a.fw, a.ziu, a.fr, a.zb, a.fv, a.zp, a.fdrn, a.qki, a.roomu};
  const float fb[] = {b.tho, b.thiu, b.fw, b.ziu, b.fr, b.zb, b.fv, b.zp, b.fdrn, b.qki, b.roomu};
  for (std::size_t i = 0; i < std::size(fa); ++i) EXPECT_EQ(fa[i], fb[i]) << where << ", value " << i;
  EXPECT_EQ(a.lowet, b.lowet) << where;
  EXPECT_EQ(a.topfil, b.topfil) << where;
}

}  // namespace

// A node interval taken again on its own (INFILT_RETAKE under a cap its
// supply never reaches) starts with nothing kept: it must give the bits the
// interval gave it among the others, whose kept values were at hand. Nodes 2
// and 3 share their water until node 3 gets more surface water in the last
// three phases, node 4 has more still and less of its surface wetted, node 5
// no surface water and the least wetted, so that values kept for one node
// are offered to the next one of other water; the storm runs through
// pre-ponding wetting, ponding, redistribution and rewetting (the compound
// profile).
TEST(KeptValues, ANodeIntervalTakesNoValueKeptForOtherWater) {
  const char* const soils[] = {
      BASE,
      "KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3  CV = 0.8",
      COARSE,
      "KS = 10, 2  G = 80, 150  DI = 0.8, 0.3  PO = 0.4, 0.4  SA = 0.6  THI = 50",
      // thin upper layers: fronts pass the interface at different intervals
      "KS = 10, 40  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 10  CV = 0.8",
      "KS = 10, 6  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 10  CV = 0.8",
  };
  struct Phase {
    float rain;   // [mm/h]
    int minutes;  // of 60 s intervals
  };
  const Phase storm[] = {{5, 30}, {60, 20}, {0, 30}, {30, 20}, {0, 60}, {5, 30}, {80, 30}, {0, 30}, {40, 40}};
  for (const char* keys : soils) {
    SoilRun r(keys, 5);
    r.init();
    int interval = 0, phase = 0;
    bool seen_compound = false;
    for (const Phase& p : storm) {
      const float ponded = p.rain > 20.0f ? 1.0f : 0.0f;  // surface water [mm]
      ++phase;
      for (int i = 0; i < p.minutes; ++i, ++interval) {
        // surface water [mm] and wetted fraction of nodes 1..5
        const float hw[] = {0.0f, 1.0f, phase < 7 ? 1.0f : 2.0f, 3.0f, 0.0f};
        const float wet[] = {1.0f, 1.0f, 1.0f, 0.6f, 0.4f};
        for (int j = 1; j <= 5; ++j) {
          const std::size_t u = static_cast<std::size_t>(j);
          r.wet[u] = wet[u - 1];
          r.depth[u] = hw[u - 1] * ponded * MM;
          r.net[u] = 0.0f;
        }
        r.infilt(p.rain * MMH, 60.0f);
        seen_compound |= r.mode().substr(4) == "rw";
        for (int j = 2; j <= 5; ++j) {
          const std::string where =
              std::string(keys) + ": interval " + std::to_string(interval) + ", node " + std::to_string(j);
          const float rate = r.rate[static_cast<std::size_t>(j)];
          const SoilNode taken = r.node(j);
          EXPECT_EQ(r.retake(j, 1.0f), rate) << where;
          expectSameNode(r.node(j), taken, where);
        }
      }
    }
    EXPECT_TRUE(seen_compound) << keys << ": the storm rewets a redistributed profile";
  }
}

// The line of a capillary term too small for FAVDI, and the near-residual
// diagnostic of FLAMS, come with every call, kept values or not.
TEST(KeptValues, WhatTheFunctionsWriteIsWrittenOnEveryCall) {
  SoilServices io;
  const SoilState st;
  ASSERT_TRUE(openWrite(io.files, OUT_UNIT, "out.txt"));
  ASSERT_TRUE(openWrite(io.files, DIAG_UNIT, "diagno.out"));
  KeptValue<4> favdi, flams;
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(FAVDI(favdi, 1.0e-6f, 2.0e-6f, 0.5f, 60.0f, io.svc), 2.0e-6f * 60.0f);
    float th = 0.05f;
    EXPECT_EQ(FLAMS(flams, st, 0.4f, th, 0.4f, 0.05f, "test  ", io.svc), FLAMS(st, 0.4f, th, 0.4f, 0.05f, "test  ", io.svc));
  }
  closeUnit(io.files, OUT_UNIT);
  closeUnit(io.files, DIAG_UNIT);
  EXPECT_EQ(readLines(io.dir / "out.txt").size(), 2u) << "one line of FAVDI per call";
  // two lines per FLAMS, the kept one's and the plain one's of each call
  EXPECT_EQ(readLines(io.dir / "diagno.out").size(), 8u);
}
