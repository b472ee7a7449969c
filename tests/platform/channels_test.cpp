// Channels and the scratch file: what the model's files rely on.
#include <gtest/gtest.h>

#include <random>

#include "platform/channels.h"
#include "platform/scratch.h"
#include "tests/support/test_support.h"

using namespace testing_support;

TEST(Channels, LinesKeepTrailingBlanksAndReadBackWithoutLineEnds) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  ASSERT_TRUE(openWrite(ch, OUT_UNIT, "out.txt   "));  // trailing blanks are not part of a name
  writeLine(ch, OUT_UNIT, "abc   ");
  writeLine(ch, OUT_UNIT, "");
  closeUnit(ch, OUT_UNIT);
  EXPECT_EQ(readFile(dir / "out.txt"), "abc   \n\n");

  writeFile(dir / "in.txt", "one\r\ntwo\nlast-without-end");
  ASSERT_TRUE(openRead(ch, PAR_UNIT, "in.txt"));
  std::string line;
  std::vector<std::string> got;
  while (readLine(ch, PAR_UNIT, line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "last-without-end"}));
}

TEST(Channels, OpenFailsForMissingFilesDirectoriesAndBlankNames) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  std::filesystem::create_directory(dir / "sub");
  EXPECT_FALSE(openRead(ch, PAR_UNIT, "missing.par"));
  EXPECT_FALSE(openRead(ch, PAR_UNIT, "sub"));
  EXPECT_FALSE(openWrite(ch, OUT_UNIT, "sub"));
  EXPECT_FALSE(openRead(ch, PAR_UNIT, "   "));
  EXPECT_TRUE(fileExists(ch, "sub"));
  EXPECT_FALSE(fileExists(ch, "missing.par"));
  EXPECT_FALSE(isOpen(ch, PAR_UNIT));
}

TEST(Channels, CloseAllFlushesEverythingWrittenSoFar) {
  TempDir dir;
  {
    Channels ch;
    ch.dir = dir.path;
    ASSERT_TRUE(openWrite(ch, OUT_UNIT, "a.txt"));
    ASSERT_TRUE(openWrite(ch, MIC_OUT_UNIT, "b.txt"));
    for (int i = 0; i < 20000; ++i) writeLine(ch, OUT_UNIT, "line " + std::to_string(i));
    writeLine(ch, MIC_OUT_UNIT, "x");
    closeAll(ch);
  }
  auto lines = readLines(dir / "a.txt");
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines.back(), "line 19999");
  EXPECT_EQ(readFile(dir / "b.txt"), "x\n");
}

TEST(ScratchFile, RoundTripsValuesOverManyPagesInAnyOrder) {
  ScratchFile sf;
  const std::int64_t n = 200000;  // about 50 pages, more than the cache holds
  for (std::int64_t r = 1; r <= n; ++r) scratchPut(sf, r, static_cast<float>(r) * 0.5f);
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::int64_t> pick(1, n);
  for (int k = 0; k < 20000; ++k) {
    std::int64_t r = pick(rng);
    ASSERT_EQ(scratchGet(sf, r), static_cast<float>(r) * 0.5f) << "record " << r;
  }
  scratchPut(sf, 3, -7.25f);
  EXPECT_EQ(scratchGet(sf, 3), -7.25f);
  EXPECT_EQ(scratchGet(sf, n + 5000), 0.0f) << "a record never written reads as 0";
  scratchReset(sf);
  EXPECT_EQ(scratchGet(sf, 3), 0.0f);
}
