// A cascade as a pipeline on threads: each plane takes its time step j once the
// plane above has handed it down, on a worker of its own. Every file, console
// line and exit status is the one-thread run's, byte for byte, and a plane
// that stops in the middle of a cascade stops the run as on one thread, with
// nothing of the planes below it and none of them left waiting.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/shell/run_fixture.h"
#include "tests/shell/thread_runs.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

const char* const GLOBAL_BLOCK = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND GLOBAL\n";

// One cascade of the given planes, plane k draining into plane k + 1; plane k's
// keys and microbial record (after its ID) come from the two functions.
template <class Keys, class Mic>
RunFiles cascade(int planes, Keys keys, Mic mic) {
  RunFiles f;
  f.par = GLOBAL_BLOCK;
  f.mic = "Microbial parameters\n";
  for (int k = 1; k <= planes; ++k) {
    f.par += "BEGIN PLANE\n ID = " + std::to_string(k) + " " + keys(k);
    if (k > 1) f.par += " UP = " + std::to_string(k - 1);
    f.par += "\nEND PLANE\n";
    f.mic += std::to_string(k) + " " + mic(k) + "\n";
  }
  return f;
}

}  // namespace

// Forty planes with soils of one and two layers, rills, canopies, microbes
// carried from the top to the outlet and print options 0 to 4, under a
// two-hour storm in 1-minute steps with the Courant adjustment.
TEST(CascadePipeline, ALongCascadeWritesOnEightThreadsWhatOneThreadWrites) {
  RunFiles f = cascade(
      40,
      [](int k) {
        std::string keys = "L = " + std::to_string(20 + 7 * (k % 5)) + " W = 10 SL = 0.0" + std::to_string(2 + k % 7) +
                           " MA = 0.03";
        if (k % 5 != 0) keys += " PR = " + std::to_string(k % 5);
        if (k % 5 == 3) keys += " FI = h" + std::to_string(k % 2) + ".csv";
        if (k % 3 == 1) keys += "\n KS = " + std::to_string(2 + k % 11) + " G = 100 DI = 0.25 PO = 0.45 SA = 0.2";
        if (k % 3 == 2) keys += "\n KS = 12, 3 G = 90, 150 DI = 0.3, 0.2 PO = 0.45, 0.40 THI = 60 SA = 0.3";
        if (k % 4 == 0) keys += "\n RE = 20 SPA = 0.5";
        if (k % 6 == 0) keys += "\n IN = 2 CA = 0.6";
        return keys;
      },
      [](int k) {
        return std::string(k == 1 ? "3 " : "2 ") + std::to_string(6 + k % 9) + "  0.5 0.1 0.5 0.1 0.2 0 0.6 " +
               (k == 1 ? "2e5" : "0") + " 0.5 0 0 0.01 0.01 0.02 0 0";
      });
  f.sor[6] = "120";
  f.sor[8] = "y";
  f.rain = "BEGIN GAUGE1\n  N = 4\n  TIME  DEPTH\n  0 0\n  20 15\n  50 40\n  80 44\nEND GAUGE1\n";
  const std::map<std::string, std::string> one = runOn(f, 1);
  ASSERT_EQ(one.at("exit status"), "0 signal 0") << one.at("console");
  expectSameOnEveryThreadCount(f, "40 planes in one cascade", {2, 8});
}

// Twenty planes carrying sediment: every third plane detaches its own classes
// (two of them the same sizes, one a class of its own), the others carry and
// settle what arrives; what the planes above let out ahead of their discharge
// at the end of the run reaches the budgets below once they have ended.
TEST(CascadePipeline, ASedimentCascadeWritesOnEightThreadsWhatOneThreadWrites) {
  RunFiles f = cascade(
      20,
      [](int k) {
        std::string keys = "L = " + std::to_string(15 + 5 * (k % 4)) + " W = 10 SL = 0.0" + std::to_string(3 + k % 5) +
                           " MA = 0.02\n KS = " + std::to_string(4 + k % 7) + " G = 100 DI = 0.25 PO = 0.45 SA = 0.2";
        if (k % 3 == 1) keys += "\n SPLASH = 2e6 COHESION = 0.2 SEDSIZE = 0.01, 0.2 SEDFRAC = 0.4, 0.6";
        if (k % 9 == 0) keys += "\n COHESION = 0.1 SEDSIZE = 0.05";
        if (k % 4 == 0) keys += "\n RE = 20 SPA = 0.5";
        return keys;
      },
      [](int k) { return "1 " + std::to_string(6 + k % 5) + "  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"; });
  f.sor[6] = "60";  // the rain lasts the run: the planes let water out ahead of their discharge at its end
  f.sor[8] = "y";
  f.sor[9] = "y";
  f.rain = "BEGIN GAUGE1\n  N = 4\n  TIME  DEPTH\n  0 0\n  20 15\n  50 40\n  80 44\nEND GAUGE1\n";
  const std::map<std::string, std::string> one = runOn(f, 1);
  ASSERT_EQ(one.at("exit status"), "0 signal 0") << one.at("console");
  ASSERT_NE(one.at("console").find("Sediment Yield Summary"), std::string::npos) << one.at("console");
  expectSameOnEveryThreadCount(f, "20 sediment planes in one cascade", {2, 8});
}

// A plane in the middle of a cascade stops at its first time step: the planes
// below it have started beside it and wait for that step; the planes above
// run on. Before it, a plane whose set-up stops it, before any plane below has
// started.
TEST(CascadePipeline, APlaneThatStopsInTheMiddleStopsTheRunAsOnOneThread) {
  // a plane 1 cm long, steep and smooth, without the Courant control, under rain
  // that changes every 6 s: thousands of transport split steps in each of the
  // hundred sub-intervals of the 10-minute step
  const auto fast = [](int) { return std::string("3 3  0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 0 0 0.01 0 0.02 0 0"); };
  const auto still = [](int) { return std::string("1 11  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"); };
  std::string rain = "BEGIN G\n N = 101\n TIME INTENSITY\n";
  for (int k = 0; k <= 100; ++k) rain += "  " + std::to_string(0.1 * k) + (k % 2 == 0 ? " 100\n" : " 90\n");
  for (const char* keys_of_plane_7 : {"L = 0.01 W = 1 SL = 1 MA = 0.001", "L = 20 W = 1 SL = 0 MA = 0.03"}) {
    RunFiles f = cascade(
        16,
        [keys_of_plane_7](int k) { return std::string(k == 7 ? keys_of_plane_7 : "L = 20 W = 1 SL = 0.05 MA = 0.03"); },
        [&](int k) { return k == 7 ? fast(k) : still(k); });
    f.sor[6] = "20";
    f.sor[7] = "10";
    f.rain = rain + "END\n";
    const std::map<std::string, std::string> one = runOn(f, 1);
    EXPECT_EQ(one.at("exit status"), "1 signal 0") << one.at("console");
    EXPECT_NE(one.at("console").find("(ID = 7)"), std::string::npos) << one.at("console");
    EXPECT_EQ(one.at("hill.out").find("Plane Element    8"), std::string::npos) << "nothing of the planes below";
    expectSameOnEveryThreadCount(f, keys_of_plane_7, {2, 4, 8});
  }
}
