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

void fillAndCheck(::Run& run, int nlast) {
  for (int h = 1; h <= STORE_ENTRIES; ++h)
    for (int k = 1; k <= nlast; ++k) CLKPUT(run.store, run.svc, h, k, tagged(h, k));
  int wrong = 0;
  for (int h = 1; h <= STORE_ENTRIES; ++h)
    for (int k = 1; k <= nlast; ++k) {
      float v = -1.0f;
      CLKGET(run.store, run.svc, h, k, v);
      if (v != tagged(h, k) && ++wrong <= 5) ADD_FAILURE() << "handle " << h << " value " << k << ": " << v;
    }
  EXPECT_EQ(wrong, 0);
}

// The fatal record as it reaches the console.
std::string record(const std::string& message) { return "\n\n error - CLERK\n " + message + "\n"; }

}  // namespace

TEST(ArrayStore, ShortGridKeepsEveryHandleInMemory) {
  TempDir dir;
  InProcessRun ip(dir.path);
  CLERK(ip.run->store, 61);
  const ArrayStore& s = ip.run->store;
  EXPECT_EQ(s.in_memory, 16393);
  EXPECT_EQ(s.memory.size(), 100u * 61u) << "only the 100 series that can exist get room";
  fillAndCheck(*ip.run, 61);
  EXPECT_EQ(s.scratch.fp, nullptr) << "no scratch file for a short grid";
  for (auto& p : s.scratch.cache) EXPECT_EQ(p.number, -1) << "no scratch page touched";
}

TEST(ArrayStore, LongGridPutsHandlesAboveFiftyInScratchRecords) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  const int nlast = 20000;
  CLERK(run.store, nlast);
  ArrayStore& s = run.store;
  ASSERT_EQ(s.in_memory, 50);
  EXPECT_EQ(s.memory.size(), 1000000u);
  fillAndCheck(run, nlast);
  EXPECT_NE(s.scratch.fp, nullptr) << "50 series of 20,000 values pass the page cache: the file is in use";
  for (int k : {1, 2, 4096, 4097, 19999, 20000}) {
    EXPECT_EQ(scratchGet(s.scratch, k), tagged(51, k)) << "handle 51 value " << k << " is record " << k;
    EXPECT_EQ(scratchGet(s.scratch, 20000 + k), tagged(52, k)) << "handle 52 value " << k;
    EXPECT_EQ(scratchGet(s.scratch, 49 * 20000 + k), tagged(100, k)) << "handle 100 value " << k;
    EXPECT_EQ(s.memory[static_cast<std::size_t>(49 * 20000 + k - 1)], tagged(50, k)) << "handle 50 in memory";
  }
  // A value written into the scratch record directly is what the store reads back.
  scratchPut(s.scratch, 20000 + 7, 3.25f);
  float v = 0.0f;
  CLKGET(run.store, run.svc, 52, 7, v);
  EXPECT_EQ(v, 3.25f);
}

TEST(ArrayStore, GridLongerThanTheMemoryAreaKeepsAllHandlesInScratch) {
  TempDir dir;
  InProcessRun ip(dir.path);
  CLERK(ip.run->store, 1000001);
  EXPECT_EQ(ip.run->store.in_memory, 0);
  EXPECT_TRUE(ip.run->store.memory.empty());
  CLKPUT(ip.run->store, ip.run->svc, 1, 1000001, 8.5f);
  CLKPUT(ip.run->store, ip.run->svc, 2, 1, 9.5f);
  float a = 0.0f, b = 0.0f;
  CLKGET(ip.run->store, ip.run->svc, 1, 1000001, a);
  CLKGET(ip.run->store, ip.run->svc, 2, 1, b);
  EXPECT_EQ(a, 8.5f);
  EXPECT_EQ(b, 9.5f);
  EXPECT_EQ(scratchGet(ip.run->store.scratch, 1000002), 9.5f) << "handle 2 value 1 is record 1,000,002";
}

TEST(ArrayStore, DirectoryHandsOutTheLowestFreeEntry) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  int h = 0;
  for (int i = 1; i <= 5; ++i) {
    CLKNEW(run.store, run.svc, i, i == 3 ? "RO" : "RA", h);
    EXPECT_EQ(h, i);
  }
  CLKPUT(run.store, run.svc, 3, 10, 42.0f);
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
  CLKNEW(run.store, run.svc, 6, "RO", h);
  EXPECT_EQ(h, 3) << "the released entry is the lowest free one";
  CLKNEW(run.store, run.svc, 7, "RO", h);
  EXPECT_EQ(h, 6);

  // The same key twice: the lower-numbered entry is found first.
  CLKNEW(run.store, run.svc, 1, "RA", h);
  EXPECT_EQ(h, 7);
  CLKREL(run.store, 1, "RA", got, status);
  EXPECT_EQ(got, 1);
  CLKREL(run.store, 1, "RA", got, status);
  EXPECT_EQ(got, 7);
}

TEST(ArrayStore, OutletListSkipsTheGivenTagAndMinus888) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  int h = 0, got = 0, status = 0;
  CLKNEW(run.store, run.svc, 1, "RO", h);
  CLKNEW(run.store, run.svc, 4, "RA", h);
  CLKNEW(run.store, run.svc, 3, "RO", h);
  CLKNEW(run.store, run.svc, 2, "RO", h);
  CLKNEW(run.store, run.svc, -888, "RO", h);
  CLKNEW(run.store, run.svc, 5, "RO", h);
  CLKREL(run.store, 3, "RO", got, status);  // a released outflow is no outlet
  int count = -1;
  std::vector<int> list = {99, 99, 99};
  CLKLST(run.store, 5, count, list);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list, (std::vector<int>{1, 2}));
  CLKLST(run.store, 7, count, list);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 5}));
}

TEST(ArrayStore, ValueTable) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  STORA(run.store, run.svc, 7, 2.5f);
  STORA(run.store, run.svc, 8, -1.0f);  // -1.0 is a free slot's value: slot 2 stays free
  STORA(run.store, run.svc, 9, 3.0f);
  EXPECT_EQ(run.store.value_id[2], 9) << "the -1.0 slot was taken again";
  float v = 0.0f;
  GETA(run.store, run.svc, 9, v);
  EXPECT_EQ(v, 3.0f);
  GETA(run.store, run.svc, 7, v);
  EXPECT_EQ(v, 2.5f);
  GETA(run.store, run.svc, 7, v);
  EXPECT_EQ(v, -1.1f) << "a second GETA finds the freed slot by its id";
  STORA(run.store, run.svc, 10, 0.0f);
  EXPECT_EQ(run.store.value_id[1], 10) << "the freed slot 1 is reused";
  GETA(run.store, run.svc, 10, v);
  EXPECT_EQ(v, 0.0f);
}

TEST(ArrayStore, ExhaustedResourcesStopWithTheirRecords) {
  struct Case {
    const char* what;
    void (*act)(::Run&);
    const char* message;
  };
  const Case cases[] = {
      {"101 series",
       [](::Run& r) {
         int h = 0;
         for (int i = 1; i <= 101; ++i) CLKNEW(r.store, r.svc, i, "RO", h);
       },
       "directory full"},
      {"21 values",
       [](::Run& r) {
         for (int i = 1; i <= 21; ++i) STORA(r.store, r.svc, i, 1.0f);
       },
       "stora: array full"},
      {"unknown id",
       [](::Run& r) {
         STORA(r.store, r.svc, 4, 1.0f);
         float v = 0.0f;
         GETA(r.store, r.svc, 5, v);
       },
       "geta: id not found"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    InProcessRun ip(dir.path);
    CLERK(ip.run->store, 61);
    EXPECT_THROW(c.act(*ip.run), RunStop) << c.what;
    EXPECT_EQ(ip.console(), record(c.message)) << c.what;
  }
}

TEST(ArrayStore, ScratchFileThatCannotBeWrittenStopsWithAMessage) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 20000);
  writeFile(dir / "ro", "");
  run.store.scratch.fp = std::fopen((dir / "ro").c_str(), "rb");  // every write to it fails
  ASSERT_NE(run.store.scratch.fp, nullptr);
  auto fill = [&] {
    for (int h = 51; h <= STORE_ENTRIES; ++h)
      for (int k = 1; k <= 20000; ++k) CLKPUT(run.store, run.svc, h, k, 1.0f);
  };
  EXPECT_THROW(fill(), RunStop);
  EXPECT_EQ(ip.console(), " error - cannot write the scratch file of the array store\n");
}

TEST(ArrayStore, ClerkStartsANewRunFromScratch) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 20000);
  int h = 0;
  for (int i = 1; i <= 60; ++i) CLKNEW(run.store, run.svc, i, "RO", h);
  CLKPUT(run.store, run.svc, 60, 5, 1.5f);
  STORA(run.store, run.svc, 3, 4.0f);
  CLERK(run.store, 61);
  CLKNEW(run.store, run.svc, 1, "RA", h);
  EXPECT_EQ(h, 1);
  int count = -1;
  std::vector<int> list;
  CLKLST(run.store, 0, count, list);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(run.store.value_id[1], STORE_FREE_ID);
  EXPECT_EQ(run.store.value_val[1], STORE_FREE_VALUE);
  CLERK(run.store, 20000);
  float v = -1.0f;
  CLKGET(run.store, run.svc, 60, 5, v);
  EXPECT_EQ(v, 0.0f) << "the scratch file of the earlier run is gone";
}

#ifdef NDEBUG
TEST(ArrayStore, OutOfRangeAccessWritesNothing) {
  TempDir dir;
  InProcessRun ip(dir.path);
  ::Run& run = *ip.run;
  CLERK(run.store, 61);
  fillAndCheck(run, 61);
  for (auto [h, k] : {std::pair{0, 1}, {101, 1}, {1, 0}, {1, 62}, {100, 62}, {-5, 3}}) {
    CLKPUT(run.store, run.svc, h, k, -9.0f);
    float v = 1.0f;
    CLKGET(run.store, run.svc, h, k, v);
    EXPECT_EQ(v, 0.0f) << h << "," << k;
  }
  for (int h = 1; h <= STORE_ENTRIES; ++h)
    for (int k = 1; k <= 61; ++k) {
      float v = 0.0f;
      CLKGET(run.store, run.svc, h, k, v);
      ASSERT_EQ(v, tagged(h, k)) << "no value was overwritten";
    }
}
#else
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
