// A stop signal at any moment of a run, on one thread and on four: every
// report ends on a whole block followed by the stop line, whatever element was
// running or being written when the signal came.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

constexpr int TIME_BOUND_S = 120;
const std::string STOP_LINE = " error - run stopped by SIGTERM: the output files hold what the run wrote before it\n";

// Six planes in two cascades and two single planes, with hydrograph tables
// (PR = 2) but on the last plane, long enough to be stopped while they run.
RunFiles stoppableRun() {
  RunFiles f;
  f.sor[6] = "1500";
  f.sor[7] = "0.5";
  const std::string soil = "  KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3  RE = 20  SPA = 0.5";
  const int up[7] = {0, 0, 1, 0, 3, 0, 0};
  f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND GLOBAL\n";
  f.mic = "Microbial parameters\n";
  for (int id = 1; id <= 6; ++id) {
    f.par += "BEGIN PLANE\n  ID = " + std::to_string(id) + "  L = 50  W = 10  SL = 0.05  MA = 0.03  PR = " +
             (id == 6 ? "1" : "2") + (up[id] ? "  UP = " + std::to_string(up[id]) : "") + soil + "\nEND PLANE\n";
    f.mic += std::to_string(id) + " 3 100  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  }
  f.rain = "BEGIN G\n N = 4 T = 0 600 900 1500 I = 50 0 30 0\nEND\n";
  return f;
}

// Where a whole block of the output file ends: the run header, the start of
// every element block, and the end of the last one (the line after its
// "  Error:" line; the last plane writes no hydrograph table).
std::set<std::size_t> outputBoundaries(const std::string& full) {
  std::set<std::size_t> at;
  std::size_t p = 0;
  for (int line = 0; line < 25; ++line) p = full.find('\n', p) + 1;
  at.insert(p);
  for (p = full.find("\n \n Plane Element"); p != std::string::npos; p = full.find("\n \n Plane Element", p + 1))
    at.insert(p + 1);
  const std::size_t last_error = full.rfind("\n  Error: ");
  at.insert(full.find("\n \n", last_error + 1) + 3);
  return at;
}

// ... and of the microbial output file: the empty line that opens each element
// block (after the budget of the one before), and the end of the file.
std::set<std::size_t> microbialBoundaries(const std::string& full) {
  std::set<std::size_t> at = {0, full.size()};
  for (std::size_t p = full.find("\nPlane Element"); p != std::string::npos; p = full.find("\nPlane Element", p + 1))
    at.insert(p);
  return at;
}

// A stopped file: whole blocks of the full run's file, two empty lines and the stop line.
void expectWholeBlocksThenStop(const std::string& stopped, const std::string& full, const std::set<std::size_t>& at,
                               const char* what) {
  const std::string tail = "\n\n" + STOP_LINE;
  ASSERT_GE(stopped.size(), tail.size()) << what << ":\n" << stopped;
  ASSERT_EQ(stopped.substr(stopped.size() - tail.size()), tail) << what << " ends with the stop line";
  const std::string kept = stopped.substr(0, stopped.size() - tail.size());
  EXPECT_EQ(full.compare(0, kept.size(), kept), 0) << what << " holds what the whole run wrote";
  EXPECT_TRUE(at.count(kept.size()) || kept.empty())
      << what << " ends inside a block, at byte " << kept.size() << ":\n"
      << kept.substr(kept.size() - std::min<std::size_t>(kept.size(), 400));
}

}  // namespace

TEST(StopSignalFiles, EveryReportEndsOnAWholeBlockAndTheStopLine) {
  TempDir whole_dir;
  const RunFiles f = stoppableRun();
  f.write(whole_dir);
  ASSERT_EQ(runProgram(whole_dir.path, "", TIME_BOUND_S).exit_status, 0);
  const std::string full_out = readFile(whole_dir / "hill.out");
  const std::string full_mic = readFile(whole_dir / "micro.out");
  const std::set<std::size_t> out_at = outputBoundaries(full_out), mic_at = microbialBoundaries(full_mic);

  for (const char* threads : {"1", "4"}) {
    for (const double part : {0.1, 0.4, 0.7, 0.95}) {
      SCOPED_TRACE(std::string("--threads ") + threads + ", stopped at " + std::to_string(part) +
                   " of the microbial file");
      TempDir dir;
      f.write(dir);
      ProgramOptions o;
      o.timeout_s = TIME_BOUND_S;
      o.args = {"--threads", threads};
      o.signal = SIGTERM;
      const auto wanted = static_cast<std::uintmax_t>(part * static_cast<double>(full_mic.size()));
      o.signal_when = [&] {
        std::error_code ec;
        const std::uintmax_t n = std::filesystem::file_size(dir / "micro.out", ec);
        return !ec && n >= wanted;
      };
      const ProgramResult r = runProgram(dir.path, o);
      ASSERT_FALSE(r.timed_out);
      if (r.exit_status == 0) {  // the signal came after the last line
        EXPECT_EQ(readFile(dir / "hill.out"), full_out);
        continue;
      }
      EXPECT_EQ(r.exit_status, 143) << r.out;
      EXPECT_NE(r.out.find(STOP_LINE), std::string::npos) << r.out;
      expectWholeBlocksThenStop(readFile(dir / "hill.out"), full_out, out_at, "the output file");
      expectWholeBlocksThenStop(readFile(dir / "micro.out"), full_mic, mic_at, "the microbial output file");
    }
  }
}
