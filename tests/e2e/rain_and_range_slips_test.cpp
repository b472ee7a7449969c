// Slips of the rainfall file, of the values' ranges and of the places a
// message names, each a run of the real program: a stop with the message that
// says what to do, or a warning and the run the user meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/e2e/slip_fixture.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;
using namespace slip_fixture;

namespace {

const std::string PLANE = "ID = 1  L = 30  W = 10  SL = 0.05  MA = 0.03  PR = 1";
const std::string SOIL = "KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3";
const std::string TWO_GAUGES = "BEGIN G1\n X = 0 Y = 0 N = 2 T = 0 60 I = 10 0\nEND\n"
                               "BEGIN G2\n X = 100 Y = 0 N = 2 T = 0 60 I = 30 0\nEND\n";

Change planeKeys(const std::string& keys) {
  return [keys](RunFiles& f, const TempDir&) { f.par = GLOBAL + "BEGIN PLANE\n  " + keys + "\nEND PLANE\n"; };
}
Change soil(const std::string& keys) { return planeKeys(PLANE + "  " + keys); }
Change rain(const std::string& text) {
  return [text](RunFiles& f, const TempDir&) {
    f.par = GLOBAL + "BEGIN PLANE\n  " + PLANE + "  " + SOIL + "\nEND PLANE\n";
    f.rain = text;
  };
}
Change both(Change a, Change b) {
  return [a, b](RunFiles& f, const TempDir& d) {
    a(f, d);
    b(f, d);
  };
}
// Seven multiplier lines, the k-th (0: Ks) replaced.
Change multiplier(int k, const std::string& value) {
  return [k, value](RunFiles& f, const TempDir& d) {
    std::string lines;
    for (int i = 0; i < 7; ++i) lines += (i == k ? value : std::string("1")) + "\n";
    writeFile(d / "calib.mul", lines);
    f.sor[10] = "calib.mul";
  };
}
Change api(const std::string& value) {
  return [value](RunFiles& f, const TempDir&) {
    f.sor.push_back("n");
    f.sor.push_back(value);
  };
}

// The output file of a run of the given inputs, which must end with status 0.
std::string outputOf(const Change& change) {
  TempDir dir;
  RunFiles f;
  change(f, dir);
  f.write(dir);
  EXPECT_EQ(runProgram(dir.path, "", TIME_BOUND_S).exit_status, 0);
  return readFile(dir / "hill.out");
}

// The run's output file is that of a run of other inputs.
std::function<void(const TempDir&)> sameRunAs(const Change& meant) {
  return [meant](const TempDir& d) { EXPECT_EQ(readFile(d / "hill.out"), outputOf(meant)); };
}

struct Row {
  const char* slip;
  Change change;
  int status;
  std::vector<std::string> console;  // what the console must hold, a message or a warning each
  std::function<void(const TempDir&)> check = {};
};

const std::string GAUGE = "\n error - rain gage G1        \n ";
const std::string PLANE_1 = "\n error - Plane Element \n ";
const std::string SOIL_1 = "\n error - element   1\n ";
const std::string AT_PLANE = "parameter file hill.par, plane 1: ";
const std::string WARN_1 = " warning - parameter file hill.par, plane 1: ";

void runRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slip);
    TempDir dir;
    RunFiles f;
    row.change(f, dir);
    f.write(dir);
    const ProgramResult r = runProgram(dir.path, "", TIME_BOUND_S);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, row.status) << r.out;
    for (const std::string& m : row.console) EXPECT_NE(r.out.find(m), std::string::npos) << m << "\nconsole:\n" << r.out;
    for (const std::string& line : splitLines(r.out)) {
      if (line.rfind(" warning - ", 0) != 0) continue;
      const bool expected = std::any_of(row.console.begin(), row.console.end(),
                                        [&](const std::string& m) { return m.find(line) != std::string::npos; });
      EXPECT_TRUE(expected) << "a warning the row does not expect: " << line;
    }
    if (row.check) row.check(dir);
  }
}

}  // namespace

TEST(RainSlips, AGaugeThatDropsOrAddsRainStopsAndOneThatIgnoresAKeySaysSo) {
  const std::string seven_intensities = "BEGIN G1\n  N = 6\n  T = 0 10 20 30 40 50 60\n  I = 50 10 20 40 30 10 0\nEND\n";
  const std::string seven_depths =
      "BEGIN G1\n  N = 5\n  TIME DEPTH\n  0 0\n  10 5\n  20 10\n  30 20\n  40 35\n  50 45\n  60 50\nEND\n";
  runRows({
      {"N = 6 with seven times and intensities", rain(seven_intensities), 1,
       {GAUGE + "number of data pairs (N) smaller than the data: rainfall file rain.dat, gauge G1: N = 6, but T has 7 "
                "values and I has 7: N must count every time/value pair\n"}},
      {"N = 5 with seven rows of depths", rain(seven_depths), 1,
       {GAUGE + "number of data pairs (N) smaller than the data: rainfall file rain.dat, gauge G1: N = 5, but T has 7 "
                "values and D has 7: N must count every time/value pair\n"}},
      {"N = 6 with seven intensities and six times",
       rain("BEGIN G1\n  N = 6\n  T = 0 10 20 30 40 50\n  I = 50 10 20 40 30 10 0\nEND\n"), 1,
       {GAUGE + "number of data pairs (N) smaller than the data: rainfall file rain.dat, gauge G1: N = 6, but T has 6 "
                "values and I has 7: N must count every time/value pair\n"}},
      {"N = 9 with seven rows", rain("BEGIN G1\n  N = 9\n  TIME DEPTH\n  0 0\n  10 5\n  20 10\n  30 20\n  40 35\n"
                                     "  50 45\n  60 50\nEND\n"),
       1, {GAUGE + "time value missing or invalid: rainfall file rain.dat, gauge G1: N = 9, but T has 7 values\n"}},
      {"a first cumulative depth of -5", rain("BEGIN G1\n  N = 3\n  TIME DEPTH\n  0 -5\n  30 10\n  60 15\nEND\n"), 1,
       {GAUGE + "depth/intensity value missing or invalid: rainfall file rain.dat, gauge G1: DEPTH (row 1, read as D) = "
                "-5 is negative: a cumulative depth counts the rain since its start, 0 or more\n"}},
      {"a table of N rows followed by a line of keys", rain("BEGIN G1\n  N = 3\n  TIME DEPTH\n  0 0\n  30 10\n"
                                                            "  60 15\n  S = 0.3\nEND\n"),
       0, {}, sameRunAs(rain("BEGIN G1\n  S = 0.3  N = 3  T = 0 30 60  D = 0 10 15\nEND\n"))},
      {"both D and I", rain("BEGIN G1\n  N = 3  T = 0 30 60  D = 0 10 15  I = 20 10 0\nEND\n"), 0,
       {" warning - rainfall file rain.dat, gauge G1: both depths and intensities are given (D = 0, I = 20): the run "
        "reads the cumulative depths D and ignores the intensities I; give one of them\n"},
       sameRunAs(rain("BEGIN G1\n  N = 3  T = 0 30 60  D = 0 10 15\nEND\n"))},
  });
}

TEST(RainSlips, APlaneTakesItsRainFromAGaugeThatExistsOrFromItsOwnPlace) {
  const Change two = [](RunFiles& f, const TempDir&) { f.rain = TWO_GAUGES; };
  const std::string at_origin =
      ", and the rainfall file rain.dat has 2 gauges: the plane takes its rain at X = 0, Y = 0; give its X and Y "
      "among the gauges, or the gauge number RA\n";
  runRows({
      {"RA = 2 with one gauge", planeKeys(PLANE + "  RA = 2"), 1,
       {"\n error - INTERP\n nonexistent gage specified for override: " + AT_PLANE +
        "RA = 2, but the rainfall file rain.dat has 1 gauge: RA is the number of a gauge in the order of the file\n"}},
      {"RA = 2 without a rainfall file",
       both(planeKeys(PLANE + "  RA = 2"), [](RunFiles& f, const TempDir&) { f.sor[1] = ""; }), 1,
       {" nonexistent gage specified for override: " + AT_PLANE +
        "RA = 2, but the run has no rainfall file: RA is the number of a gauge in the order of the file\n"}},
      {"no X and Y among two gauges", both(planeKeys(PLANE), two), 0,
       {WARN_1 + "neither RA nor X and Y are given" + at_origin},
       sameRunAs(both(planeKeys(PLANE + "  X = 0  Y = 0"), two))},
      {"RA = 0 among two gauges", both(planeKeys(PLANE + "  RA = 0  X = 50  Y = 0"), two), 0,
       {WARN_1 + "RA = 0 names no gauge (X and Y count only without RA)" + at_origin}},
      {"no Y among two gauges", both(planeKeys(PLANE + "  X = 50"), two), 0,
       {WARN_1 + "no RA and no Y (X = 50), and the rainfall file rain.dat has 2 gauges: the plane takes its rain at "
                 "Y = 0; give its X and Y among the gauges, or the gauge number RA\n"}},
      {"no X and Y with one gauge", planeKeys(PLANE), 0, {}},
  });
}

TEST(RangeSlips, PlaneValuesOutOfRangeStopNamingThePlaneAndTheKey) {
  runRows({
      {"no L", planeKeys("ID = 1  W = 10  SL = 0.05  MA = 0.03"), 1,
       {PLANE_1 + "length (L) not found: " + AT_PLANE + "the block has no L, the plane's length down the slope in m\n"}},
      {"SL = 0,08", planeKeys("ID = 1  L = 30  W = 10  SL = 0,08  MA = 0.03"), 1,
       {" error - " + AT_PLANE + "SL = 0,08 (line 5) holds a decimal comma: a comma is no decimal point: it separates "
                                  "values, so the run would read 0 and 08 as two values; write 0.08\n"}},
      {"SL = 0 08, a blank and no comma", planeKeys("ID = 1  L = 30  W = 10  SL = 0 08  MA = 0.03"), 1,
       {WARN_1 + "SL = 0 08 (line 5): SL takes one value; the run reads 0 and ignores 08\n",
        PLANE_1 + "slope (SL) must be greater than 0 (ID = 1)\n"}},
      {"IN = -2", planeKeys(PLANE + "  IN = -2  CA = 0.5"), 1,
       {PLANE_1 + "interception depth (IN) must not be negative: " + AT_PLANE +
        "IN = -2; IN = 0, or no IN, is a plane without canopy\n"}},
      {"CA = 0 with IN", planeKeys(PLANE + "  IN = 2  CA = 0"), 1,
       {PLANE_1 + "canopy cover fraction (CA) not found: " + AT_PLANE +
        "CA = 0 with IN = 2: the fraction the canopy covers must be above 0 (at most 1)\n"}},
      {"RE = -20", planeKeys(PLANE + "  RE = -20  SPA = 0.5"), 1,
       {PLANE_1 + "rill relief (RE) must not be negative: " + AT_PLANE +
        "RE = -20; RE = 0, or no RE, is a plane without rills\n"}},
  });
}

TEST(RangeSlips, SoilValuesOutOfRangeStopAndTheirMeaningfulZerosRun) {
  const std::string lower = "THI = 100  KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3";
  runRows({
      {"KS = -5", soil("KS = -5  G = 80  DI = 0.3  PO = 0.45  SA = 0.3"), 1,
       {SOIL_1 + "saturated conductivity (KS, upper layer) must not be negative: " + AT_PLANE +
        "KS = -5; KS = 0, or no KS, makes the plane impervious\n"}},
      {"G = -80", soil("KS = 10  G = -80  DI = 0.3  PO = 0.45  SA = 0.3"), 1,
       {SOIL_1 + "capillary drive (G, upper layer) must not be negative: " + AT_PLANE +
        "G = -80; G = 0, or no G, makes a soil that takes a constant rate\n"}},
      {"DI = -0.3", soil("KS = 10  G = 80  DI = -0.3  PO = 0.45  SA = 0.3"), 1,
       {SOIL_1 + "pore size dist. index (DI, upper layer) must not be negative: " + AT_PLANE +
        "DI = -0.3; DI lies above 0, at most 1.5 (DI = 0 takes 0.2)\n"}},
      {"DI = 0 takes 0.2", soil("KS = 10  G = 80  DI = 0  PO = 0.45  SA = 0.3"), 0, {},
       sameRunAs(soil("KS = 10  G = 80  DI = 0.2  PO = 0.45  SA = 0.3"))},
      {"SR = -0.1", soil(SOIL + "  SR = -0.1"), 1,
       {SOIL_1 + "residual saturation (SR, upper layer) must not be negative: " + AT_PLANE +
        "SR = -0.1; SR lies in [0, 0.95); without SR it is estimated from G\n"}},
      {"CV = -1", soil(SOIL + "  CV = -1"), 1,
       {SOIL_1 + "coefficient of variation of KS (CV) must not be negative: " + AT_PLANE +
        "CV = -1; CV = 0, or no CV, is a uniform conductivity\n"}},
      {"lower KS = -4", soil("THI = 100  KS = 10, -4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3"), 1,
       {SOIL_1 + "saturated conductivity (KS, lower layer) must not be negative: " + AT_PLANE +
        "KS (value 2) = -4; a lower KS of 0 is a lower layer that takes no water\n"}},
      {"lower G = -50", soil("THI = 100  KS = 10, 4  G = 80, -50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3"), 1,
       {SOIL_1 + "capillary drive (G, lower layer) must not be negative: " + AT_PLANE +
        "G (value 2) = -50; a lower G of 0 is a lower layer that takes a fixed seepage rate\n"}},
      {"lower DI = -0.5", soil("THI = 100  KS = 10, 4  G = 80, 50  DI = 0.3, -0.5  PO = 0.45, 0.4  SA = 0.3"), 1,
       {SOIL_1 + "pore size dist. index (DI, lower layer) must not be negative: " + AT_PLANE +
        "DI (value 2) = -0.5; DI lies above 0, at most 1.5 (DI = 0 takes 0.2)\n"}},
      {"lower SR = -1", soil(lower + "  SR = 0.1, -1"), 1,
       {SOIL_1 + "residual saturation (SR, lower layer) must not be negative: " + AT_PLANE +
        "SR (value 2) = -1; SR lies in [0, 0.95); without SR it is estimated from G\n"}},
  });
}

TEST(RangeSlips, SoilValuesTheRunReadsOtherwiseThanTypedAreWarnedAbout) {
  const std::string lower_values = "KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3";
  const std::string one_layer = "KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3";
  const std::string ignored = "KS (value 2) = 4, G (value 2) = 50, DI (value 2) = 0.5, PO (value 2) = 0.4 would be a "
                              "lower layer, but ";
  const std::string one = ": the soil has one layer and the lower layer's values are ignored; THI, the thickness of "
                          "the upper layer in mm, makes a two-layer soil\n";
  runRows({
      {"two-layer values without THI", soil(lower_values), 0, {WARN_1 + ignored + "THI is not given" + one},
       sameRunAs(soil(one_layer))},
      {"two-layer values with THI = 0", soil(lower_values + "  THI = 0"), 0, {WARN_1 + ignored + "THI = 0" + one}},
      {"SA below SR", soil("KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.1  SR = 0.2"), 0,
       {WARN_1 + "SA = 0.1 is below SR = 0.2: the initial saturation counts the pores filled above the residual "
                 "water, and the soil starts at a water content of 0.1237 (residual 0.0900, saturated 0.4275); the "
                 "run goes on with it\n"}},
      {"a gauge's S below SR",
       both(soil("KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.5  SR = 0.2"),
            [](RunFiles& f, const TempDir&) { f.rain = "BEGIN G1\n  S = 0.1  N = 2  T = 0 60  I = 20 0\nEND\n"; }),
       0,
       {WARN_1 + "the saturation of the rain gauges, S = 0.1, is below SR = 0.2: the initial saturation counts the "
                 "pores filled above the residual water, and the soil starts at a water content of 0.1237 (residual "
                 "0.0900, saturated 0.4275); the run goes on with it\n"}},
  });
}

TEST(RangeSlips, MultipliersAndTheApiValueOutOfRangeStopBeforeAnyPlaneRuns) {
  runRows({
      {"Ks multiplier 0", multiplier(0, "0"), 1,
       {" error - Ks multiplier must be greater than 0: 0; a Ks multiplier of 0 or less would make every plane "
        "impervious\n"}},
      {"Ks multiplier -1", multiplier(0, "-1"), 1, {" error - Ks multiplier must be greater than 0: -1;"}},
      {"CV multiplier -1", multiplier(2, "-1"), 1,
       {" error - CV multiplier must be 0 or more: -1; 0 makes every conductivity uniform\n"}},
      {"interception multiplier -0.5", multiplier(4, "-0.5"), 1,
       {" error - interception multiplier must be 0 or more: -0.5; 0 removes every canopy\n"}},
      {"interception multiplier 0", both(multiplier(4, "0"), planeKeys(PLANE + "  IN = 2  CA = 0.5")), 0, {},
       sameRunAs(both(multiplier(4, "0"), planeKeys(PLANE)))},
      {"API -5", api("-5"), 1,
       {" error - API value must be 0 or more: -5; the initial soil wetness (line 13 of sor.fil) is a depth of "
        "water, mm (in), or n for none\n"}},
      {"API 0", both(api("0"), soil(SOIL)), 0, {}},
  });
}
