// The soil's diagnostics rows go to the diagnostics file or nowhere: a profile
// that reaches its bounds while no diagnostics file is open writes nothing
// into the output file.
#include <gtest/gtest.h>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

// A nearly pore-free soil of huge suction: its redistribution runs into the
// profile's bounds ("rect bounds") and its residual content (the " base" dump).
RunFiles boundsRun(const std::string& more) {
  RunFiles f;
  f.par = "BEGIN GLOBAL\n  CLEN = 50  UNITS = METRIC  T = 20\nEND GLOBAL\n"
          "BEGIN PLANE\n  ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03\n"
          "  KS = 0.01  G = 1e6  DI = 0.01  PO = 0.001  SA = 0.3" + more + "\nEND PLANE\n";
  f.rain = "BEGIN G1\n  N = 4\n  T = 0  10  30  60\n  I = 20  5  30  0\nEND G1\n";
  f.mic = "h\n1 1 11  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  return f;
}

int diagnosticsRows(const std::filesystem::path& file) {
  int rows = 0;
  for (const std::string& line : readLines(file))
    if (line.rfind(" rect bounds", 0) == 0 || line.rfind(" base ", 0) == 0) ++rows;
  return rows;
}

}  // namespace

TEST(DiagnosticsDestination, BoundsOfTheRedistributionGoToTheDiagnosticsFileOrNowhere) {
  {
    TempDir dir;
    boundsRun("  PR = 4").write(dir);
    ASSERT_EQ(runProgram(dir.path).exit_status, 0);
    EXPECT_GT(diagnosticsRows(dir / "diagno.out"), 0) << "the soil reaches its bounds";
    EXPECT_EQ(diagnosticsRows(dir / "hill.out"), 0);
  }
  TempDir dir;
  boundsRun("").write(dir);
  ASSERT_EQ(runProgram(dir.path).exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "diagno.out"));
  EXPECT_EQ(diagnosticsRows(dir / "hill.out"), 0);
  for (const std::string& line : readLines(dir / "hill.out")) EXPECT_EQ(line.find("Inf"), std::string::npos) << line;
}
