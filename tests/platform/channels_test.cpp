// Channels and the scratch file: what the model's files rely on.
#include <gtest/gtest.h>

#include <random>

#include "platform/channels.h"
#include "platform/scratch.h"
#include "platform/stop.h"
#include "tests/support/test_support.h"

using namespace testing_support;

TEST(Channels, LinesKeepTrailingBlanksAndReadBackWithoutLineEnds) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  // No name with blanks reaches the disk: the read-back below finds plain out.txt, so openWrite
  // cuts the name before it joins it to ch.dir.
  ASSERT_TRUE(openWrite(ch, OUT_UNIT, "out.txt   "));  // trailing blanks are not part of a name
  writeLine(ch, OUT_UNIT, "abc   ");
  writeLine(ch, OUT_UNIT, "");
  closeUnit(ch, OUT_UNIT);
  // Blanks at the end of a line are data, unlike those of a name. An empty string still makes a
  // line of its own, hence the second line end.
  EXPECT_EQ(readFile(dir / "out.txt"), "abc   \n\n");

  // Three endings in one file: CR LF, LF alone and none at all. The CR must not stay on "one", and
  // the unfinished last line still counts before readLine returns false.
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
  // On Linux a plain fopen for reading succeeds on a directory, so a null check alone would not
  // give this result.
  EXPECT_FALSE(openRead(ch, PAR_UNIT, "sub"));
  EXPECT_FALSE(openWrite(ch, OUT_UNIT, "sub"));
  EXPECT_FALSE(openRead(ch, PAR_UNIT, "   "));
  // Existence is a wider question than opening: a directory exists although both opens above
  // refuse it.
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
    // About 209,000 bytes in all, far more than a usual stream buffer, so part goes out early and
    // the tail waits for closeAll. The last line is checked below because it is the one a missing
    // flush would lose.
    for (int i = 0; i < 20000; ++i) writeLine(ch, OUT_UNIT, "line " + std::to_string(i));
    writeLine(ch, MIC_OUT_UNIT, "x");
    closeAll(ch);
  }
  auto lines = readLines(dir / "a.txt");
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines.back(), "line 19999");
  EXPECT_EQ(readFile(dir / "b.txt"), "x\n");
}

TEST(Channels, AFailedWriteStopsNamingTheFileAndTheReason) {
  Channels ch;
  // The absolute name is used as it stands. /dev/full accepts the open and refuses the data with
  // ENOSPC, so the fault appears after a successful open.
  ASSERT_TRUE(openWrite(ch, OUT_UNIT, "/dev/full"));
  // This call stands outside the try: one short line must stay in the buffer, and the error comes
  // out when the close flushes it.
  writeLine(ch, OUT_UNIT, "a line the device cannot take");
  try {
    closeUnit(ch, OUT_UNIT);
    FAIL() << "the close must report the lost line";
  } catch (const RunStop& s) {
    EXPECT_EQ(std::string(s.what()), " error - cannot write /dev/full: No space left on device");
    EXPECT_EQ(s.status, 1);
    EXPECT_FALSE(s.shown) << "nobody has written the message yet";
  }
  // The unit is free again although closeUnit threw, so a later close does not meet the same
  // failed stream.
  EXPECT_FALSE(isOpen(ch, OUT_UNIT));
}

TEST(Channels, AReplacementTakesTheOldFilesPlaceOnlyWhenClosed) {
  TempDir dir;
  writeFile(dir / "sor.fil", "old\n");
  // Mode 0600 differs from what a new file gets under a common umask, so kept permissions can be
  // told from default ones.
  std::filesystem::permissions(dir / "sor.fil", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    Channels ch;
    ch.dir = dir.path;
    ASSERT_TRUE(openReplace(ch, RUNFILE_UNIT, "sor.fil"));
    writeLine(ch, RUNFILE_UNIT, "new");
    EXPECT_EQ(readFile(dir / "sor.fil"), "old\n") << "the old file stays while the new one is written";
    closeAll(ch);  // a run that ends before the close: the new version is dropped
  }
  EXPECT_EQ(readFile(dir / "sor.fil"), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "no leftover beside it";
  Channels ch;
  ch.dir = dir.path;
  ASSERT_TRUE(openReplace(ch, RUNFILE_UNIT, "sor.fil"));
  writeLine(ch, RUNFILE_UNIT, "new");
  // closeUnit is what puts the new version in place; closeAll on the same unit dropped it above.
  closeUnit(ch, RUNFILE_UNIT);
  EXPECT_EQ(readFile(dir / "sor.fil"), "new\n");
  EXPECT_EQ(std::filesystem::status(dir / "sor.fil").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the new version keeps the old one's permissions";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(Channels, SameFileAsTheFileSystemResolvesNames) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  writeFile(dir / "p.par", "x");
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink(dir / "p.par", dir / "link.par");
  EXPECT_TRUE(sameFile(ch, "p.par", "./p.par"));
  EXPECT_TRUE(sameFile(ch, "p.par", "sub/../p.par"));
  EXPECT_TRUE(sameFile(ch, "link.par", "p.par")) << "a link is the file it points to";
  // Neither file exists, so there is no file identity to compare and the names themselves must be
  // resolved, without their trailing blanks.
  EXPECT_TRUE(sameFile(ch, "new.out", "./new.out  ")) << "names of files not there yet";
  EXPECT_FALSE(sameFile(ch, "p.par", "P.PAR")) << "letter case counts where the file system keeps it";
  EXPECT_FALSE(sameFile(ch, "a.out", "b.out"));
  EXPECT_FALSE(sameFile(ch, "/dev/null", "/dev/null")) << "every output may go to a device";
  EXPECT_FALSE(sameFile(ch, "", ""));
}

TEST(ScratchFile, RoundTripsValuesOverManyPagesInAnyOrder) {
  ScratchFile sf;
  const std::int64_t n = 200000;  // about 50 pages, more than the cache holds
  // Halves up to 100000 are exact in single precision, so the reads can be compared with
  // ASSERT_EQ.
  for (std::int64_t r = 1; r <= n; ++r) scratchPut(sf, r, static_cast<float>(r) * 0.5f);
  // The fixed seed repeats the same order of records on each run, which keeps a failure
  // reproducible.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::int64_t> pick(1, n);
  for (int k = 0; k < 20000; ++k) {
    std::int64_t r = pick(rng);
    ASSERT_EQ(scratchGet(sf, r), static_cast<float>(r) * 0.5f) << "record " << r;
  }
  scratchPut(sf, 3, -7.25f);
  EXPECT_EQ(scratchGet(sf, 3), -7.25f);
  EXPECT_EQ(scratchGet(sf, n + 5000), 0.0f) << "a record never written reads as 0";
  // After the reset even record 3, just rewritten, reads as one never written.
  scratchReset(sf);
  EXPECT_EQ(scratchGet(sf, 3), 0.0f);
}
