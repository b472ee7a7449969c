// The array store: directory, memory area and scratch file, value table.
#include "input/array_store.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/stop.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

// A value that tells handle and index apart (exact in single precision).
float tagged(int h, int k) { return static_cast<float>(h) * 100000.0f + static_cast<float>(k); }

constexpr int SERIES = 100;  // series the fills below hand out

// SERIES new series, every value written and read back.
void fillAndCheck(::Run& run, int nlast) {
  // The directory must be empty here, straight after CLERK: only then does tag h get handle h,
  // which the check below and the loops after it rely on.
  for (int h = 1; h <= SERIES; ++h) {
    int handle = 0;
    CLKNEW(run.store, h, "RO", handle);
    ASSERT_EQ(handle, h);
  }
  // Every series is written before the first one is read, so a value stored in another series'
  // place shows up as a wrong tag on the way back.
  for (int h = 1; h <= SERIES; ++h)
    for (int k = 1; k <= nlast; ++k) CLKPUT(run.store, run.svc, h, k, tagged(h, k));
  int wrong = 0;
  for (int h = 1; h <= SERIES; ++h)
    for (int k = 1; k <= nlast; ++k) {
      // The smallest tag is 100,001, so a read that leaves v alone cannot pass for a match.
      float v = -1.0f;
      CLKGET(run.store, run.svc, h, k, v);
      // Each mismatch is counted but only the first five are printed; with 20,000 values to a
      // series a broken layout would otherwise flood the log.
      if (v != tagged(h, k) && ++wrong <= 5) ADD_FAILURE() << "handle " << h << " value " << k << ": " << v;
    }
  EXPECT_EQ(wrong, 0);
}

// The fatal record as it reaches the console.
std::string record(const std::string& message) { return "\n\n error - CLERK\n " + message + "\n"; }

}  // namespace

// With 61 values to a series, 1,000,000 / 61 leaves room for 16,393 whole series (999,973 values),
// so the 100 series used here stay far from the scratch file.
TEST(ArrayStore, ShortGridKeepsEveryHandleInMemory) {
  TempDir dir;
  InProcessRun ip(dir.path);
  CLERK(ip.run->store, 61);
  const ArrayStore& s = ip.run->store;
  EXPECT_EQ(s.in_memory, 16393);
  EXPECT_TRUE(s.memory.empty()) << "room is given as series are handed out";
  fillAndCheck(*ip.run, 61);
  EXPECT_EQ(s.memory.size(), 100u * 61u) << "only the 100 series handed out get room";
  EXPECT_EQ(s.scratch.fp, nullptr) << "no scratch file for a short grid";
  for (auto& p : s.scratch.cache) EXPECT_EQ(p.number, -1) << "no scratch page touched";
}

// At 20,000 values a series the memory area is full after 50 handles. The other 50 go to scratch,
// where value k of handle h is record (h - 50 - 1) * 20000 + k; handle 52 value 7 is record
// 20,007.
TEST(ArrayStore, LongGridPutsHandlesAboveFiftyInScratchRecords) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  const int nlast = 20000;
  CLERK(run.store, nlast);
  ArrayStore& s = run.store;
  ASSERT_EQ(s.in_memory, 50);
  fillAndCheck(run, nlast);
  EXPECT_EQ(s.memory.size(), 1000000u) << "the memory area holds the 50 memory handles";
  EXPECT_NE(s.scratch.fp, nullptr) << "50 series of 20,000 values pass the page cache: the file is in use";
  // The first and last values of a series are where an offset that is wrong by one would run into
  // its neighbour.
  for (int k : {1, 2, 4096, 4097, 19999, 20000}) {
    EXPECT_EQ(scratchGet(s.scratch, k), tagged(51, k)) << "handle 51 value " << k << " is record " << k;
    EXPECT_EQ(scratchGet(s.scratch, 20000 + k), tagged(52, k)) << "handle 52 value " << k;
    EXPECT_EQ(scratchGet(s.scratch, 49 * 20000 + k), tagged(100, k)) << "handle 100 value " << k;
    // Handles, values and records count from 1 but the memory vector from 0, hence the - 1 here
    // and not in the scratch lookups.
    EXPECT_EQ(s.memory[static_cast<std::size_t>(49 * 20000 + k - 1)], tagged(50, k)) << "handle 50 in memory";
  }
  // A value written into the scratch record directly is what the store reads back.
  scratchPut(s.scratch, 20000 + 7, 3.25f);
  float v = 0.0f;
  CLKGET(run.store, run.svc, 52, 7, v);
  EXPECT_EQ(v, 3.25f);
}

// One value more than the memory area holds leaves no whole series in memory, so even handle 1
// starts at scratch record 1.
TEST(ArrayStore, GridLongerThanTheMemoryAreaKeepsAllHandlesInScratch) {
  TempDir dir;
  InProcessRun ip(dir.path);
  CLERK(ip.run->store, 1000001);
  EXPECT_EQ(ip.run->store.in_memory, 0);
  int h = 0;
  // Tag 1 is used twice with different names; the two are separate series with handles 1 and 2.
  CLKNEW(ip.run->store, 1, "RA", h);
  CLKNEW(ip.run->store, 1, "RO", h);
  EXPECT_TRUE(ip.run->store.memory.empty());
  // These two values are neighbours, records 1,000,001 and 1,000,002, so an offset short by one
  // would let the second overwrite the first.
  CLKPUT(ip.run->store, ip.run->svc, 1, 1000001, 8.5f);
  CLKPUT(ip.run->store, ip.run->svc, 2, 1, 9.5f);
  float a = 0.0f, b = 0.0f;
  CLKGET(ip.run->store, ip.run->svc, 1, 1000001, a);
  CLKGET(ip.run->store, ip.run->svc, 2, 1, b);
  EXPECT_EQ(a, 8.5f);
  EXPECT_EQ(b, 9.5f);
  EXPECT_EQ(scratchGet(ip.run->store.scratch, 1000002), 9.5f) << "handle 2 value 1 is record 1,000,002";
}

// An entry is found by tag and name together. The test follows one handle through release and
// reuse, then checks which entry wins when a key occurs twice.
TEST(ArrayStore, DirectoryHandsOutTheLowestFreeEntry) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  int h = 0;
  for (int i = 1; i <= 5; ++i) {
    CLKNEW(run.store, i, i == 3 ? "RO" : "RA", h);
    EXPECT_EQ(h, i);
  }
  CLKPUT(run.store, run.svc, 3, 10, 42.0f);
  // No handle or status is -7, so an output that a call leaves untouched can be told from one it
  // sets.
  int got = -7, status = -7;
  CLKREL(run.store, 9, "RO", got, status);
  EXPECT_EQ(status, 1) << "no entry of tag 9";
  EXPECT_EQ(got, -7) << "the handle is left alone when nothing is found";
  CLKREL(run.store, 3, "RA", got, status);
  EXPECT_EQ(status, 1) << "tag and name must both match";
  CLKREL(run.store, 3, "RO", got, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, 3);
  float v = 0.0f;
  CLKGET(run.store, run.svc, 3, 10, v);
  EXPECT_EQ(v, 42.0f) << "a released series stays readable until its handle is reused";
  CLKREL(run.store, 3, "RO", got, status);
  EXPECT_EQ(status, 1) << "a released entry is not found again";
  CLKNEW(run.store, 6, "RO", h);
  EXPECT_EQ(h, 3) << "the released entry is the lowest free one";
  // Entries 1 to 5 are all taken again at this point, so the directory has to go on to entry 6.
  CLKNEW(run.store, 7, "RO", h);
  EXPECT_EQ(h, 6);

  // The same key twice: the lower-numbered entry is found first.
  CLKNEW(run.store, 1, "RA", h);
  EXPECT_EQ(h, 7);
  CLKREL(run.store, 1, "RA", got, status);
  EXPECT_EQ(got, 1);
  CLKREL(run.store, 1, "RA", got, status);
  EXPECT_EQ(got, 7);
}

// Only entries in use that are named RO count as outlets: tag 4 is missing from both lists because
// it has just an RA series.
TEST(ArrayStore, OutletListSkipsTheGivenTagAndMinus888) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  int h = 0, got = 0, status = 0;
  CLKNEW(run.store, 1, "RO", h);
  CLKNEW(run.store, 4, "RA", h);
  CLKNEW(run.store, 3, "RO", h);
  CLKNEW(run.store, 2, "RO", h);
  CLKNEW(run.store, -888, "RO", h);
  CLKNEW(run.store, 5, "RO", h);
  CLKREL(run.store, 3, "RO", got, status);  // a released outflow is no outlet
  int count = -1;
  // The list starts longer than the result, which shows that CLKLST replaces the old contents and
  // does not append to them or leave a tail.
  std::vector<int> list = {99, 99, 99};
  CLKLST(run.store, 5, count, list);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list, (std::vector<int>{1, 2}));
  // No entry has tag 7, so nothing is skipped and tag 5 joins the list; -888 stays out whatever
  // tag is given.
  CLKLST(run.store, 7, count, list);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 5}));
}

// Slots count from 1 and a slot's value also tells whether it is free. Reading a value with GETA
// uses it up: the slot is marked free but keeps its id until STORA takes it again.
TEST(ArrayStore, ValueTable) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  STORA(run.store, 7, 2.5f);
  STORA(run.store, 8, -1.0f);  // -1.0 is a free slot's value: slot 2 stays free
  STORA(run.store, 9, 3.0f);
  EXPECT_EQ(run.store.value_id[2], 9) << "the -1.0 slot was taken again";
  float v = 0.0f;
  GETA(run.store, run.svc, 9, v);
  EXPECT_EQ(v, 3.0f);
  GETA(run.store, run.svc, 7, v);
  EXPECT_EQ(v, 2.5f);
  GETA(run.store, run.svc, 7, v);
  EXPECT_EQ(v, -1.1f) << "a second GETA finds the freed slot by its id";
  // Slots 1 and 2 have both been read by now, and the lower one is taken. Storing 0.0 checks that
  // zero is an ordinary value and no mark of a free slot.
  STORA(run.store, 10, 0.0f);
  EXPECT_EQ(run.store.value_id[1], 10) << "the freed slot 1 is reused";
  GETA(run.store, run.svc, 10, v);
  EXPECT_EQ(v, 0.0f);
}

// A thousand outlets: every one keeps its two series and its area, and the
// directory and value table grow for them; the memory area gives room only to
// the memory handles, the rest go to the scratch file.
TEST(ArrayStore, AThousandOutletsEachKeepTheirSeriesAndArea) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  const int nlast = 2001, outlets = 1000;  // M = 499 memory handles
  CLERK(run.store, nlast);
  for (int id = 1; id <= outlets; ++id) {
    int ra = 0, ro = 0;
    CLKNEW(run.store, id, "RA", ra);
    CLKNEW(run.store, id, "RO", ro);
    ASSERT_EQ(ro, 2 * id);
    // The last value of one series and the first of the next lie side by side in the store, so a
    // wrong series length or offset makes the two writes collide.
    CLKPUT(run.store, run.svc, ra, nlast, tagged(id, 1));
    CLKPUT(run.store, run.svc, ro, 1, tagged(id, 2));
    STORA(run.store, id, static_cast<float>(id));
  }
  EXPECT_EQ(storeEntries(run.store), 2 * outlets);
  EXPECT_EQ(storeValueSlots(run.store), outlets);
  EXPECT_EQ(run.store.memory.size(), 499u * 2001u) << "room for the memory handles only";
  int count = 0;
  std::vector<int> list;
  // The list leaves out the tag it is given, here 1000, so the outlets 1 to 999 remain.
  CLKLST(run.store, outlets, count, list);
  ASSERT_EQ(count, outlets - 1);
  for (int id = 1; id < outlets; ++id) ASSERT_EQ(list[static_cast<std::size_t>(id - 1)], id);
  // The middle ids straddle the end of memory: outlet 249 has handles 497 and 498, both in memory;
  // outlet 250 has 499, the last in memory, and 500, the first in scratch; outlet 251 is wholly in
  // scratch.
  for (int id : {1, 249, 250, 251, 500, 1000}) {
    float ra = 0.0f, ro = 0.0f, area = 0.0f;
    CLKGET(run.store, run.svc, 2 * id - 1, nlast, ra);
    CLKGET(run.store, run.svc, 2 * id, 1, ro);
    GETA(run.store, run.svc, id, area);
    EXPECT_EQ(ra, tagged(id, 1)) << id;
    EXPECT_EQ(ro, tagged(id, 2)) << id;
    EXPECT_EQ(area, static_cast<float>(id)) << id;
  }
  // A freed slot and a freed entry are taken again before the tables grow.
  int h = 0, status = 0;
  // Outlet 7 holds handles 13 (RA) and 14 (RO), so the new series must get 14.
  CLKREL(run.store, 7, "RO", h, status);
  CLKNEW(run.store, 2001, "RO", h);
  EXPECT_EQ(h, 14);
  // Slot 1 is free because the loop above read the area of outlet 1 with GETA.
  STORA(run.store, 2001, 1.0f);
  EXPECT_EQ(run.store.value_id[1], 2001);
  EXPECT_EQ(storeEntries(run.store), 2 * outlets);
  EXPECT_EQ(storeValueSlots(run.store), outlets);
}

TEST(ArrayStore, AnIdNotInTheValueTableStopsWithItsRecord) {
  TempDir dir;
  InProcessRun ip(dir.path);
  CLERK(ip.run->store, 61);
  // The table holds another id, so the search has an entry to pass over before it fails.
  STORA(ip.run->store, 4, 1.0f);
  float v = 0.0f;
  EXPECT_THROW(GETA(ip.run->store, ip.run->svc, 5, v), RunStop);
  EXPECT_EQ(ip.console(), record("geta: id not found"));
}

TEST(ArrayStore, ScratchFileThatCannotBeWrittenStopsWithAMessage) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 20000);
  writeFile(dir / "ro", "");
  // The store is handed this read-only stream in place of a scratch file of its own.
  run.store.scratch.fp = std::fopen((dir / "ro").c_str(), "rb");  // every write to it fails
  ASSERT_NE(run.store.scratch.fp, nullptr);
  // The fault need not show on the first CLKPUT, since values pass through the page cache. Filling
  // handles 51 to 100, a million values, forces pages out to the file.
  auto fill = [&] {
    int handle = 0;
    for (int h = 1; h <= SERIES; ++h) CLKNEW(run.store, h, "RO", handle);
    for (int h = 51; h <= SERIES; ++h)
      for (int k = 1; k <= 20000; ++k) CLKPUT(run.store, run.svc, h, k, 1.0f);
  };
  EXPECT_THROW(fill(), RunStop);
  EXPECT_EQ(ip.console(), " error - cannot write the scratch file of the array store\n");
}

// Three CLERK calls on one store, long grid, short grid, long grid again, check that directory,
// value table and scratch file are all emptied each time.
TEST(ArrayStore, ClerkStartsANewRunFromScratch) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 20000);
  int h = 0;
  for (int i = 1; i <= 60; ++i) CLKNEW(run.store, i, "RO", h);
  // Handle 60 is the tenth scratch series, so this value lands in record 9 * 20000 + 5 = 180,005.
  CLKPUT(run.store, run.svc, 60, 5, 1.5f);
  STORA(run.store, 3, 4.0f);
  CLERK(run.store, 61);
  CLKNEW(run.store, 1, "RA", h);
  EXPECT_EQ(h, 1);
  int count = -1;
  std::vector<int> list;
  // The 60 RO series of the first grid would be listed here if the directory had kept them; the
  // only entry now is an RA series.
  CLKLST(run.store, 0, count, list);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(storeValueSlots(run.store), 0);
  EXPECT_EQ(storeEntries(run.store), 1);
  // The grid length has to be 20,000 again so that the read below goes to the same record as the
  // earlier write.
  CLERK(run.store, 20000);
  float v = -1.0f;
  CLKGET(run.store, run.svc, 60, 5, v);
  EXPECT_EQ(v, 0.0f) << "the scratch file of the earlier run is gone";
}

#ifdef NDEBUG
// With assertions compiled out, a put outside the ranges is dropped and a get gives 0.
TEST(ArrayStore, OutOfRangeAccessWritesNothing) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  fillAndCheck(run, 61);
  // Unchecked, some of these would hit real data: value 62 of handle 1 would be place 62, which is
  // value 1 of handle 2. Value 62 of handle 100 would fall just past the 6,100 values in memory.
  for (auto [h, k] : {std::pair{0, 1}, {101, 1}, {1, 0}, {1, 62}, {100, 62}, {-5, 3}}) {
    CLKPUT(run.store, run.svc, h, k, -9.0f);
    float v = 1.0f;
    CLKGET(run.store, run.svc, h, k, v);
    EXPECT_EQ(v, 0.0f) << h << "," << k;
  }
  for (int h = 1; h <= SERIES; ++h)
    for (int k = 1; k <= 61; ++k) {
      float v = 0.0f;
      CLKGET(run.store, run.svc, h, k, v);
      ASSERT_EQ(v, tagged(h, k)) << "no value was overwritten";
    }
}
#else
// With assertions on, the same accesses end the process. EXPECT_DEATH runs each in a child
// process, so the store here is unchanged between them, and the empty pattern accepts whatever
// message is printed.
TEST(ArrayStoreDeathTest, OutOfRangeAccessIsAProgrammingError) {
  TempDir dir;
  InProcessRun ip(dir.path);
  CLERK(ip.run->store, 61);
  EXPECT_DEATH(CLKPUT(ip.run->store, ip.run->svc, 101, 1, 1.0f), "");
  EXPECT_DEATH(CLKPUT(ip.run->store, ip.run->svc, 1, 62, 1.0f), "");
  float v = 0.0f;
  EXPECT_DEATH(CLKGET(ip.run->store, ip.run->svc, 0, 1, v), "");
}
#endif
