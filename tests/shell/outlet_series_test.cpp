// The store's series of written outlets: once an element's block is written and
// no block takes its outflow, its series are let go, while the summary still
// lists it as an outlet; memory then holds a few series whatever the number of
// outlets, on one thread as on many.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/array_store.h"
#include "shell/run_context.h"
#include "shell/s2shell.h"
#include "tests/shell/run_fixture.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

float valueOf(ArrayStore& s, Services& svc, int handle, int k) {
  float v = -9.0f;
  CLKGET(s, svc, handle, k, v);
  return v;
}

// planes independent planes, then a cascade of two draining into nothing.
RunFiles outletsAndACascade(int planes) {
  RunFiles f;
  f.sor[8] = "y";
  f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND GLOBAL\n";
  f.mic = "Microbial parameters\n";
  for (int id = 1; id <= planes + 2; ++id) {
    f.par += "BEGIN PLANE\n  ID = " + std::to_string(id) + "  L = 30  W = 10  SL = 0.05  MA = 0.03";
    if (id == planes + 2) f.par += "  UP = " + std::to_string(id - 1);
    f.par += "\nEND PLANE\n";
    f.mic += std::to_string(id) + " 1 5  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  }
  return f;
}

}  // namespace

TEST(OutletSeries, ADroppedSeriesStaysListedAndItsRoomIsTakenAgainLowestFirst) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ArrayStore& s = ip.run->store;
  CLERK(s, 5);
  int h[5] = {};
  for (int id = 1; id <= 4; ++id) {
    CLKNEW(s, id, "RO", h[id]);
    for (int k = 1; k <= 5; ++k)
      CLKPUT(s, ip.run->svc, h[id], k, 10.0f * static_cast<float>(id) + static_cast<float>(k));
  }
  CLKDROP(s, ip.run->svc, 3, "RO");
  CLKDROP(s, ip.run->svc, 1, "RO");
  CLKDROP(s, ip.run->svc, 1, "RA");  // none of that name: nothing let go
  int count = 0;
  std::vector<int> list;
  CLKLST(s, 0, count, list);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4})) << "a dropped outlet is still an outlet of the summary";
  int a = 0, b = 0, c = 0;
  CLKNEW(s, 5, "RO", a);
  CLKNEW(s, 6, "RO", b);
  CLKNEW(s, 7, "RO", c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{5, 6, 7})) << "handles go on from the directory's end";
  EXPECT_EQ(s.slots, 5) << "slots 1 and 3 taken again before a new one";
  EXPECT_EQ(s.memory.size(), 5u * 5u);
  EXPECT_EQ(valueOf(s, ip.run->svc, a, 4), 0.0f) << "a slot taken again reads 0 where nothing was written";
  CLKPUT(s, ip.run->svc, a, 2, 51.0f);
  CLKPUT(s, ip.run->svc, b, 2, 61.0f);
  EXPECT_EQ(valueOf(s, ip.run->svc, a, 2), 51.0f);
  EXPECT_EQ(valueOf(s, ip.run->svc, b, 2), 61.0f);
  for (int id : {2, 4})
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(valueOf(s, ip.run->svc, h[id], k), 10.0f * static_cast<float>(id) + static_cast<float>(k)) << id;
}

// Thirty outlets and a cascade: on every thread count the store keeps a few
// series, the summary names every outlet but the last, and on one thread (where
// the run's store holds the values) the event's outlet keeps its series to the
// end of the run.
TEST(OutletSeries, WrittenOutletsLetTheirSeriesGoOnEveryThreadCount) {
  const int planes = 30;
  for (int threads : {1, 4}) {
    TempDir dir;
    outletsAndACascade(planes).write(dir);
    InProcessRun ip(dir.path);
    ip.run->threads = threads;
    ASSERT_EQ(RUN_SORVAN2(*ip.run), 0) << ip.console();
    ArrayStore& s = ip.run->store;
    EXPECT_EQ(storeEntries(s), 2 * planes + 3) << threads << " threads: every outlet stays listed";
    EXPECT_LE(s.slots, 6) << threads << " threads: the series of written outlets are let go";
    const std::string out = readFile(dir.path / "hill.out");
    for (int id = 1; id <= planes; ++id) {
      std::string line = " Input error - unconnected element: ID =";
      line += std::string(6 - std::to_string(id).size(), ' ') + std::to_string(id) + "\n";
      EXPECT_NE(out.find(line), std::string::npos) << threads << " threads: outlet " << id;
    }
    if (threads > 1) continue;
    int ro = 0, status = 0;
    CLKREL(s, planes + 2, "RO", ro, status);
    ASSERT_EQ(status, 0);
    EXPECT_GT(valueOf(s, ip.run->svc, ro, ip.run->glob.nlast), 0.0f) << "the event's outlet";
  }
}
