// The transport kernel on its own: a flow record written by hand and a client
// with constant first-order losses and a rain source.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transport/kernel.h"

namespace {

// A process of constant loss rates [1/s] and rain concentrations, which books
// what the kernel reports of every quantity [mass per unit width].
struct LedgerClient {
  const FlowRecord& f;
  std::vector<float> rate_1s;  // first-order loss rate of each quantity [1/s]
  std::vector<float> c_rain;   // concentration of each quantity in the rain
  struct Ledger {
    double in = 0.0, out = 0.0, source = 0.0, lost = 0.0, removed = 0.0;
  };
  std::vector<Ledger> book = std::vector<Ledger>(rate_1s.size());
  double delta = 0.0;

  void beginSplit(const SplitStep& s) { delta = double(s.delta); }
  CellRate rate(int s, int i, float v) {
    const CellRate r{rate_1s[std::size_t(s)] * v, f.gain[std::size_t(i)] * c_rain[std::size_t(s)]};
    book[std::size_t(s)].source += delta * double(r.source);
    return r;
  }
  void settle(int s, int, float v, float c, float removed) {
    book[std::size_t(s)].lost += delta * double(rate_1s[std::size_t(s)] * v) * double(c);
    book[std::size_t(s)].removed += double(removed);
  }
  void endSplit(int s, const SplitStep& step, const EdgeFluxes& e) {
    book[std::size_t(s)].in += double(step.delta) * double(e.inflow);
    book[std::size_t(s)].out += double(step.delta) * double(e.outlet);
  }
};

// Cells of n - 1 intervals dx long holding vol_old and vol_new, flux q through
// every node, rain gain on every cell; the split steps by the Courant limit.
FlowRecord uniformRecord(int n, float dx, float dt, float vol_old, float vol_new, float q, float gain) {
  FlowRecord f;
  f.nodes = n;
  f.dx = dx;
  f.dt = dt;
  f.film = DEPTH_WET * dx;
  for (int k = 1; k <= n; ++k) {
    f.vol_old[std::size_t(k)] = vol_old;
    f.vol_new[std::size_t(k)] = vol_new;
    f.flux[std::size_t(k)] = q;
    f.gain[std::size_t(k)] = gain;
  }
  f.gain_all = gain * float(n - 1);
  countSplitSteps(f);
  return f;
}

double held(const FlowRecord& f, const TransportArray& vol, const Species& q) {
  double m = 0.0;
  for (int k = 1; k <= f.nodes - 1; ++k) m += double(vol[std::size_t(k)]) * double(q.c_old[std::size_t(k)]);
  return m;
}

TEST(TransportKernel, OutletRatioOfTwoLossesFollowsTheTravelTime) {
  // steady uniform flow: 1 cm deep, 1e-3 m^2/s (0.1 m/s) over 100 cells of 1 m;
  // both quantities enter at the same concentration, one decays at 1e-3 /s:
  // its outlet flux is exp(-k T) of the other's, T the travel time over the
  // plane (100 m, 1000 s: each cell holds its water dx/u)
  const int n = 101;
  const FlowRecord f = uniformRecord(n, 1.0f, 10.0f, 0.01f, 0.01f, 1e-3f, 0.0f);
  ASSERT_EQ(f.split_steps, 5) << "at most a quarter of a cell's water per split step (2.5 s)";
  KernelWork w;
  std::vector<Species> sp(2);
  for (Species& q : sp) q.c_in = 1000.0f;
  LedgerClient client{f, {0.0f, 1e-3f}, {0.0f, 0.0f}};
  for (int step = 0; step < 500; ++step) advanceSubStep(w, f, sp, 0.0f, client);
  EXPECT_NEAR(sp[0].out, 1e-3f * 1000.0f * 10.0f, 1e-3) << "the conservative one passes what enters";
  const double expected = std::exp(-1e-3 * 1000.0);
  EXPECT_NEAR(double(sp[1].out) / double(sp[0].out), expected, 1e-4 * expected);
}

TEST(TransportKernel, ConservativeMassBalanceClosesToRounding) {
  // unsteady water under rain with a concentration, flow in through the upper
  // edge: what the cells hold changes by what came in less what left
  const int n = 9;
  FlowRecord f = uniformRecord(n, 2.0f, 30.0f, 0.004f, 0.006f, 2e-4f, 4e-5f);
  for (int k = 1; k <= n; ++k) f.flux[std::size_t(k)] = 2e-4f + 1e-5f * float(k);
  countSplitSteps(f);
  ASSERT_GT(f.split_steps, 1);
  KernelWork w;
  std::vector<Species> sp(1);
  sp[0].c_in = 500.0f;
  for (int k = 1; k <= n - 1; ++k) sp[0].c_old[std::size_t(k)] = 100.0f * float(k);
  const double start = held(f, f.vol_old, sp[0]);
  LedgerClient client{f, {0.0f}, {50.0f}};
  advanceSubStep(w, f, sp, 0.5f, client);
  const LedgerClient::Ledger& b = client.book[0];
  const double end = held(f, heldWater(w), sp[0]);
  EXPECT_EQ(b.lost, 0.0);
  EXPECT_NEAR(end, start + b.in + b.source - b.out, 1e-6 * end);
  EXPECT_NEAR(b.in, 30.0 * 2.1e-4 * 500.0, 1e-5 * b.in) << "the upper edge brings the inflow's concentration";
}

TEST(TransportKernel, TheFilmRuleHandsOverWhatItRemoves) {
  // cells 3 and 4 dry out to films; a quantity that stays in a film keeps its
  // mass there (reported as 0), one that does not gives it up to the process
  const int n = 6;
  FlowRecord f = uniformRecord(n, 1.0f, 5.0f, 0.002f, 0.002f, 0.0f, 0.0f);
  f.vol_new[3] = f.vol_new[4] = 5e-6f;
  countSplitSteps(f);
  for (bool keeps : {true, false}) {
    KernelWork w;
    std::vector<Species> sp(1);
    sp[0].film_keeps = keeps;
    for (int k = 1; k <= n - 1; ++k) sp[0].c_old[std::size_t(k)] = 200.0f;
    const double start = held(f, f.vol_old, sp[0]);
    LedgerClient client{f, {2e-3f}, {0.0f}};
    advanceSubStep(w, f, sp, 0.0f, client);
    const LedgerClient::Ledger& b = client.book[0];
    EXPECT_EQ(sp[0].c_new[3], 0.0f) << "a film reports nothing";
    EXPECT_EQ(sp[0].c_new[4], 0.0f);
    EXPECT_GT(sp[0].c_new[2], 0.0f);
    const double end = held(f, heldWater(w), sp[0]);
    EXPECT_NEAR(end, start - b.lost - b.removed, 1e-6 * start) << (keeps ? "kept" : "removed");
    if (keeps) {
      EXPECT_EQ(b.removed, 0.0);
      EXPECT_GT(sp[0].c_old[3], 0.0f) << "the film's water keeps its concentration";
    } else {
      // still water, one split step: each film's water ends with what its
      // cell held, less the decay of the split step (2e-3 /s over 5 s, implicit)
      const double film_mass = 2.0 * 0.002 * 200.0 / (1.0 + 2e-3 * 5.0);
      EXPECT_NEAR(b.removed, film_mass, 1e-6 * film_mass);
      EXPECT_EQ(sp[0].c_old[3], 0.0f) << "nothing stays in the film";
    }
  }
}

// A process that acts on nothing and keeps, per cell, what the kernel says
// the faces alone would leave in it.
struct AheadClient {
  TransportArray ahead{};
  void beginSplit(const SplitStep&) {}
  CellRate rate(int, int i, float, float a) {
    ahead[std::size_t(i)] = a;
    return CellRate{};
  }
  void settle(int, int, float, float, float) {}
  void endSplit(int, const SplitStep&, const EdgeFluxes&) {}
};

TEST(TransportKernel, WhatTheFacesAloneLeaveIsWhereAQuietCellEnds) {
  // a front entering steady water at 1000 per m^3: 1 cm deep, 1e-3 m^2/s over
  // 1-m cells, one split step of 2 s. Where only explicit faces act (every
  // cell but the last, whose outlet passes its new concentration) and nothing
  // disperses, the cell ends where the faces alone would leave it
  const FlowRecord f = uniformRecord(11, 1.0f, 2.0f, 0.01f, 0.01f, 1e-3f, 0.0f);
  ASSERT_EQ(f.split_steps, 1);
  KernelWork w;
  std::vector<Species> sp(1);
  sp[0].c_in = 1000.0f;
  sp[0].limiter = FaceLimiter::van_leer;  // a flat profile above the front passes its own value
  for (int k = 1; k <= 10; ++k) sp[0].c_old[std::size_t(k)] = k <= 3 ? 1000.0f : 0.0f;
  AheadClient client;
  advanceSubStep(w, f, sp, 0.0f, client);
  const float delta = f.split_len;
  for (int k = 1; k <= 9; ++k)
    EXPECT_NEAR(client.ahead[std::size_t(k)] * delta, 0.01f * sp[0].c_new[std::size_t(k)], 1e-5f) << "cell " << k;
  // the front's first cell gains 2 s of 1e-3 m^2/s at 1000 per m^3 from the
  // cell above; the cell above it passes on what it gets
  EXPECT_NEAR(client.ahead[4] * delta, 2.0f, 1e-4f);
  EXPECT_NEAR(client.ahead[3] * delta, 10.0f, 1e-4f);
  // the last cell: what it holds, less the outlet at its start's concentration
  EXPECT_FLOAT_EQ(client.ahead[10], 0.0f);
}

}  // namespace
