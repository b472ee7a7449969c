// What the files keep when a stop signal comes inside a block, the stop note
// the threads share, and why an open fails.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/channels.h"
#include "platform/interrupt.h"
#include "platform/stop.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

// A stop signal as the handler notes it, forgotten at the end of the test.
struct NotedSignal {
  explicit NotedSignal(int sig) {
    catchStopSignals();
    std::raise(sig);
  }
  ~NotedSignal() {
    clearStopSignal();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }
};

}  // namespace

TEST(WholeBlocks, AStopInsideABlockTakesEveryFileBackToItsLastWholeBlock) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  ASSERT_TRUE(openWrite(ch, OUT_UNIT, "out.txt"));
  ASSERT_TRUE(openWrite(ch, MIC_OUT_UNIT, "mic.txt"));
  writeLine(ch, OUT_UNIT, "block 1");
  writeLine(ch, MIC_OUT_UNIT, "block 1");
  markWhole(ch);
  writeLine(ch, OUT_UNIT, "half of block 2");             // still in the buffer
  const std::string row(99, 'r');
  for (int k = 0; k < 2000; ++k) writeLine(ch, MIC_OUT_UNIT, row);  // partly in the file already
  {
    NotedSignal stop(SIGTERM);
    try {
      writeLine(ch, MIC_OUT_UNIT, row);
      FAIL() << "a noted stop signal ends the run at the next line";
    } catch (const RunStop& s) {
      EXPECT_EQ(s.status, 143);
    }
    cutToWhole(ch);
    writeLine(ch, OUT_UNIT, "stopped");  // the signal is taken: the stop line is written
    writeLine(ch, MIC_OUT_UNIT, "stopped");
  }
  closeAll(ch);
  EXPECT_EQ(readFile(dir / "out.txt"), "block 1\nstopped\n");
  EXPECT_EQ(readFile(dir / "mic.txt"), "block 1\nstopped\n");
}

TEST(WholeBlocks, TheStopIsTakenOnceAndStaysNotedForElementsOnOtherThreads) {
  Channels held;
  holdUnit(held, MIC_OUT_UNIT);
  writeLine(held, MIC_OUT_UNIT, "before");
  NotedSignal stop(SIGINT);
  EXPECT_EQ(takeStopSignal(), SIGINT);
  EXPECT_EQ(takeStopSignal(), 0) << "one message ends the run";
  EXPECT_EQ(stopRequested(), SIGINT);
  EXPECT_THROW(writeLine(held, MIC_OUT_UNIT, "after"), RunStop) << "an element on another thread ends too";
}

TEST(WholeBlocks, AFailedOpenSaysWhy) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    bool reading;  // openRead, else openWrite
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {true, "missing.par", "No such file or directory"},
      {true, "sub", "it is a folder, not a file"},
      {true, "  ", "no name given"},
      {false, "sub", "it is a folder, not a file"},
      {false, "nowhere/out.txt", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.reading ? openRead(ch, PAR_UNIT, c.name) : openWrite(ch, OUT_UNIT, c.name));
    EXPECT_EQ(openFault(ch), c.why);
  }
}

TEST(WholeBlocks, AByteOrderMarkIsDroppedFromTheFirstLineOnly) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  writeFile(dir / "in.txt", "\xEF\xBB\xBFone\n\xEF\xBB\xBFtwo\n");
  ASSERT_TRUE(openRead(ch, PAR_UNIT, "in.txt"));
  std::string line;
  ASSERT_TRUE(readLine(ch, PAR_UNIT, line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(readLine(ch, PAR_UNIT, line));
  EXPECT_EQ(line, "\xEF\xBB\xBFtwo");
}
