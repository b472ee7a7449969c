// Slips that a run took as numbers or let pass without a word: each a run of
// the real program that ends with its status and the message or warning that
// names the key, the word and the block.
#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/slip_fixture.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;
using namespace slip_fixture;

namespace {

const std::string PLANE_1 = "ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03";
const std::string PLANE_2 = "ID = 2  L = 50  W = 20  MA = 0.03  UP = 1";
const std::string MIC_2 = "Microbial parameters\n1 1 20  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                          "2 1 20  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

// Plane 1, then plane 2 below it with its usual keys (no slope) and more.
Change plane2(const std::string& more) {
  return [more](RunFiles& f, const TempDir&) {
    f.par = GLOBAL + plane(PLANE_1) + plane(PLANE_2 + "  " + more);
    f.mic = MIC_2;
  };
}
// The run's one plane in a global block of the given keys.
Change global(const std::string& keys, const std::string& plane_keys) {
  return [keys, plane_keys](RunFiles& f, const TempDir&) { f.par = "BEGIN GLOBAL\n  " + keys + "\nEND\n" + plane(plane_keys); };
}
Change rain(const std::string& text) {
  return [text](RunFiles& f, const TempDir&) { f.rain = text; };
}
Change multipliers(const std::string& lines) {
  return [lines](RunFiles& f, const TempDir& d) {
    f.sor[10] = "calib.mul";
    writeFile(d / "calib.mul", lines);
  };
}

const std::string AT_2 = "parameter file hill.par, plane 2: ";
const std::string STOP_2 = " error - " + AT_2;
const std::string WARN_2 = " warning - " + AT_2;
const std::string SOIL = "G = 80  DI = 0.3  PO = 0.45  SA = 0.3";

struct Row {
  const char* slip;
  Change change;
  int status;
  std::string console;  // the message or warning the console must hold, whole lines
};

}  // namespace

TEST(BlockSlips, EverySlipStopsOrWarnsNamingKeyWordAndBlock) {
  const std::vector<Row> rows = {
      {"KS = 5DI = 0.25", plane2("SL = 0.05  KS = 5DI = 0.25  G = 80  PO = 0.45  SA = 0.3"), 1,
       STOP_2 + "KS = 5DI = 0.25 (line 8): 5DI begins with a number and goes on with letters, so the run would take "
                "KS for a key with no value and 5DI for another key; a blank is missing: KS = 5  DI = 0.25\n"},
      {"SL = 0.8+01", plane2("SL = 0.8+01"), 1,
       STOP_2 + "SL = 0.8+01 (line 8) holds a sign inside a number: a sign after a number is no exponent, so the run "
                "would read 0.8 and 01 as two values; write 0.8E+01 (an exponent is written with E or D)\n"},
      {"KS = 10+01 on two layers", plane2("SL = 0.05  THI = 100  KS = 10+01  " + SOIL), 1,
       STOP_2 + "KS = 10+01 (line 8) holds a sign inside a number"},
      {"SL = 0.08 0.5", plane2("SL = 0.08 0.5"), 0,
       WARN_2 + "SL = 0.08 0.5 (line 8): SL takes one value; the run reads 0.08 and ignores 0.5\n"},
      {"KS = 5, 50 on one layer", plane2("SL = 0.05  KS = 5, 50  " + SOIL), 0,
       WARN_2 + "KS (value 2) = 50 would be a lower layer, but THI is not given: the soil has one layer and the lower "
                "layer's values are ignored; THI, the thickness of the upper layer in mm, makes a two-layer soil\n"},
      {"KS = 5,2 on one layer", plane2("SL = 0.05  KS = 5,2  " + SOIL), 0,
       WARN_2 + "KS = 5,2 (line 8) holds a decimal comma: a comma between two digits separates values, and this plane "
                "has one soil layer (no THI), so the run reads KS = 5 and ignores 2; if 5.2 is meant, write a point\n"},
      {"SL = 0,08", plane2("SL = 0,08"), 1,
       STOP_2 + "SL = 0,08 (line 8) holds a decimal comma: a comma is no decimal point: it separates values, so the run "
                "would read 0 and 08 as two values; write 0.08\n"},
      {"KS = with no value", plane2("SL = 0.05  KS = G = 80  DI = 0.3  PO = 0.45  SA = 0.3"), 1,
       STOP_2 + "KS = G = 80 (line 8): KS has no value before the next key, G, so the run would take neither KS nor G; "
                "give KS its value\n"},
      {"a stray key word", plane2("SL = 0.05\n  G G = 100  KS = 5  DI = 0.3  PO = 0.45  SA = 0.3"), 1,
       STOP_2 + "G G = 100 (line 9): the word G stands before the first key without \"=\" after it, so the run would "
                "look for the value of G in the line below; remove G or give it its value (G = ...)\n"},
      {"PR = 7", plane2("SL = 0.05  PR = 7"), 1,
       STOP_2 + "PR = 7 is no print option: PR is 0 (nothing), 1 (the element's block), 2 (the block and its hydrograph "
                "table), 3 (the block, and the table in the file FI names), 4 (as 2, with diagnostics in diagno.out) "
                "or 5 (the block and a blank line)\n"},
      {"W and AR that disagree", plane2("SL = 0.05  AR = 1500"), 1,
       " width (W) and area both given: " + AT_2 + "W = 20 and AR = 1500 disagree: L x W is 1000.00 sq m, the area "
       "1500.00 sq m; give the width or the area\n"},
      {"W and AR that agree", plane2("SL = 0.05  AR = 1000"), 0, ""},
      {"W, and AR and HA of which HA disagrees", plane2("SL = 0.05  AR = 1000  HA = 0.15"), 1,
       " width (W) and area both given: " + AT_2 + "W = 20 and HA = 0.15 disagree: L x W is 1000.00 sq m, the area "
       "1500.00 sq m; give the width or the area\n"},
      {"AR and HA that disagree",
       [](RunFiles& f, const TempDir&) {
         f.par = GLOBAL + plane(PLANE_1) + plane("ID = 2  L = 50  SL = 0.05  MA = 0.03  UP = 1  AR = 1000  HA = 0.15");
         f.mic = MIC_2;
       },
       1,
       " area given twice: " + AT_2 + "AR = 1000 and HA = 0.15 disagree: AR is 1000.00 sq m, HA 1500.00 sq m; give "
       "one of them\n"},
      {"MA and CH", plane2("SL = 0.05  CH = 20"), 1,
       " hydraulic roughness given twice: " + AT_2 + "MA = 0.03 and CH = 20: the roughness of a plane is Manning's n "
       "(MA) or Chezy's C (CH); give one of them\n"},
      {"LAM = 1e-10", plane2("SL = 0.05  LAM = 1e-10"), 0,
       WARN_2 + "LAM = 1e-10 is outside 24 to 100000, the laminar resistance coefficients of real surfaces (24 a "
                "smooth plane, tens of thousands a dense sod); the run goes on with it\n"},
      {"no element block", [](RunFiles& f, const TempDir&) { f.par = GLOBAL; }, 1,
       " error - parameter file hill.par has no element block: after the global block it needs a block BEGIN PLANE "
       "... END for each plane\n"},
      {"LAM at 0 deg C", global("CLEN = 100  UNITS = METRIC  T = 0", PLANE_1 + "  LAM = 24"), 0, ""},
      {"LAM at 32 deg F", global("CLEN = 100  UNITS = ENGLISH  T = 32", PLANE_1 + "  LAM = 24"), 0, ""},
      {"T = -50", global("CLEN = 100  UNITS = METRIC  T = -50", PLANE_1), 1,
       " error - parameter file hill.par, global block: T = -50 is no temperature of running water: T is in degrees "
       "C, 0 to 100, in a metric run\n"},
      {"a rain row 20 6,5", rain("BEGIN G1\n N = 2\n TIME INTENSITY\n 0 6,5\n 60 0\nEND\n"), 1,
       " invalid data block: rainfall file rain.dat, gauge G1: the row 0 6,5 (line 4) holds a decimal comma: a comma "
       "is no decimal point: it separates values, so the run would read 6 and 5 as two values; write 6.5\n"},
      {"a rain row with an extra cell", rain("BEGIN G1\n N = 2\n TIME DEPTH\n 0 0 3\n 60 10\nEND\n"), 0,
       " warning - rainfall file rain.dat, gauge G1: the row 0 0 3 (line 4) has 3 values under the 2 headings TIME "
       "DEPTH (line 3): the run ignores 3\n"},
      {"an intensity of 3e7 mm/h", rain("BEGIN G1\n N = 3 T = 0 30 60 I = 50 3e7 0\nEND\n"), 0,
       " warning - rainfall file rain.dat, gauge G1: I (value 2) = 3e7 gives a rain rate of 3e+07 mm/h, above 2000 "
       "mm/h, about the most rain ever measured in a minute: I is an intensity in depth units per hour; the run goes "
       "on with it\n"},
      {"a multiplier 1,5", multipliers("1,5\n1\n1\n1\n1\n1\n1\n"), 1,
       " error - Ks multiplier 1,5 holds a decimal comma: a comma ends a number, so the run would read 1; write 1.5\n"},
      {"an 8-line multiplier file", multipliers("1\n1\n1\n1\n1\n1\n1\n0.5\n"), 0,
       " warning - multiplier file calib.mul: line 8 holds 0.5, but the file has 7 multipliers, one a line (Ks, "
       "Manning/Chezy, CV, G, interception, soil cohesion, rain splash): the run ignores every line after the "
       "seventh\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slip);
    TempDir dir;
    RunFiles f;
    row.change(f, dir);
    f.write(dir);
    const ProgramResult r = runProgram(dir.path, "", TIME_BOUND_S);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, row.status) << r.out;
    EXPECT_NE(r.out.find(row.console), std::string::npos) << row.console << "\nconsole:\n" << r.out;
    if (row.console.empty()) {
      EXPECT_EQ(r.out.find(" warning - "), std::string::npos) << r.out;
    }
  }
}
