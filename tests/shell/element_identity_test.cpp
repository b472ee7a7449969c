// An element's identity (ID, UP, PR, FI), read once by the scan before the run:
// each fault of it ends the run with the message it always gave, at the point
// of the block where the run has always told it (options first, then ID, then
// the plane's geometry, then UP), on one thread and on four alike.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/run_fixture.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

constexpr const char* PLANE_1 = "BEGIN PLANE\n  ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03\nEND\n";
constexpr const char* GEOMETRY = "  L = 50  W = 20  SL = 0.05  MA = 0.03";

std::string micRecords(int count) {
  std::string m = "Microbial parameters\n";
  for (int id = 1; id <= count; ++id) m += std::to_string(id) + " 1 20  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  return m;
}

std::string block(const std::string& keys) { return "BEGIN PLANE\n " + keys + "\nEND\n"; }

struct Case {
  const char* what;
  std::string blocks;    // the plane blocks after the global block
  int planes;            // microbial records 1..planes
  std::string last;      // the console's last lines: the fault's record
};

}  // namespace

TEST(ElementIdentity, EachFaultIsToldWhereItAlwaysWasOnOneThreadAndOnFour) {
  const Case cases[] = {
      {"no ID", block(std::string(GEOMETRY)), 1, " error - PLANE\n missing identifier (ID)\n"},
      {"ID no number", PLANE_1 + block(std::string(" ID = TWO") + GEOMETRY), 2,
       " error - PLANE\n invalid identifier (ID): parameter file hill.par, plane block on line 7: ID = TWO "
       "is not a number\n"},
      {"ID no number and PR = 3 without FI: the options come first", block(std::string(" ID = ONE  PR = 3") + GEOMETRY),
       1, " error: PRINT=3, but no file specified in PAR file \n"},
      {"PR = 3 without FI", PLANE_1 + block(std::string(" ID = 2  PR = 3") + GEOMETRY), 2,
       " error: PRINT=3, but no file specified in PAR file \n"},
      {"PR no number", PLANE_1 + block(std::string(" ID = 2  PR = two") + GEOMETRY), 2,
       " error - parameter file hill.par, plane 2: PR = two is not a number\n"},
      {"UP no number", PLANE_1 + block(std::string(" ID = 2  UP = x") + GEOMETRY), 2,
       " error - Plane Element \n parameter file hill.par, plane 2: UP = x is not a number\n"},
      {"UP no number and no L: the geometry comes first", PLANE_1 + block(" ID = 2  UP = x  W = 20  SL = 0.05  MA = 0.03"),
       2,
       " error - Plane Element \n length (L) not found: parameter file hill.par, plane 2: the block has no L, the "
       "plane's length down the slope in m\n"},
      {"UP names the plane itself", PLANE_1 + block(std::string(" ID = 2  UP = 2") + GEOMETRY), 2,
       " error - Plane Element \n upstream inflow not found: parameter file hill.par, plane 2: UP = 2 names this plane "
       "itself; UP is the ID of the plane whose outflow runs into it\n"},
      {"UP names no plane", PLANE_1 + block(std::string(" ID = 2  UP = 7") + GEOMETRY), 2,
       " error - Plane Element \n upstream inflow not found: parameter file hill.par, plane 2: UP = 7, and no plane "
       "block of the file has ID = 7\n"},
      {"UP names a plane another one takes",
       PLANE_1 + block(std::string(" ID = 2  UP = 1") + GEOMETRY) + block(std::string(" ID = 3  UP = 1") + GEOMETRY), 3,
       " error - Plane Element \n upstream inflow not found: parameter file hill.par, plane 3: UP = 1, but the "
       "outflow of plane 1 already runs into plane 2 (its block begins on line 7): a plane drains into one plane "
       "only\n"},
  };
  for (const Case& c : cases) {
    RunFiles f;
    f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND GLOBAL\n" + c.blocks;
    f.mic = micRecords(c.planes);
    std::string console_one;
    for (int threads : {1, 4}) {
      TempDir dir;
      f.write(dir);
      const ProgramResult r = runProgram(dir.path, "", 60, {"--threads", std::to_string(threads)});
      EXPECT_EQ(r.exit_status, 1) << c.what << " on " << threads << " threads\n" << r.out;
      const std::string tail = "\n" + c.last;
      ASSERT_GE(r.out.size(), tail.size()) << c.what;
      EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what << " on " << threads << " threads";
      if (threads == 1) console_one = r.out;
      else EXPECT_EQ(r.out, console_one) << c.what << ": the console on 4 threads differs";
    }
  }
}
