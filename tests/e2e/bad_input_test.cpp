// Malformed runs of the real program: every one ends with status 1 and its
// message, never with a signal or a hang.
#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

// Two tables of lambdas spoil a default set of run files, one slip per row, and a loop for each
// table runs the program in a new directory per row. A change edits the RunFiles in memory and
// f.write then puts the set on disk; extra files a row needs go straight into the directory, and
// the two rows that spoil sor.fil on disk skip that write. The first table expects status 1 and a
// piece of console text. The second holds unusual inputs that must still end with status 0. The
// strings and helpers ahead of the tables build the parameter, rainfall and garbage text the rows
// share.
constexpr int TIME_BOUND_S = 30;

// A complete global block, so that a row about planes, soil or upstream links is not stopped
// earlier by a global fault. It carries T, which the laminar flow option requires; the row that
// tests that requirement writes its own block without T.
const std::string GLOBAL = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND\n";
// The keys of a plane that is valid without a soil. Rows that add a key append to this string;
// rows that drop or alter one of these keys spell the whole list out, because appending would
// leave the good value in front of the bad one.
const std::string PLANE_KEYS = "ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03";

// The keys may hold line breaks of their own; only the BEGIN and END lines and the indent of the
// first key line are added here.
std::string plane(const std::string& keys) { return "BEGIN PLANE\n  " + keys + "\nEND\n"; }
// The count n must be at least 1: with 0 the length n - 1 turns into a huge unsigned number and
// the string cannot be built. digits(31) is 1e30 written out in full, and digits(13) is the 1e12
// of the conductivity row.
std::string digits(int n) { return "1" + std::string(static_cast<std::size_t>(n - 1), '0'); }  // 10^(n-1)

// One malformed run. The change is called before the run files are written, so it can edit them in
// memory or use the directory to add a file of its own.
struct Case {
  const char* what;
  std::function<void(RunFiles&, const TempDir&)> change;
  // Searched for as a substring of the whole console output, so the start of a long message is
  // enough. A leading line break also demands that the message begins on a new line.
  std::string message;  // a line (or lines) the console must hold
};

// The bytes are the same in each run, so a failing row can be repeated. The factor 7919 is odd,
// hence each stretch of 256 bytes holds every byte value once, zero bytes, line breaks and control
// characters included; the sequence starts 13, 252, 235. The 4096 bytes are 16 such stretches.
std::string binaryGarbage() {
  std::string g;
  // The largest product, 4095 * 7919, is about 32 million and stays well inside int, so the
  // remainder is never negative.
  for (int i = 0; i < 4096; ++i) g.push_back(static_cast<char>((i * 7919 + 13) % 256));
  return g;
}

// A gauge of n points at (x, 0) with no rain: rows "time 0", short enough
// that 12,000 of them fit one block.
std::string manyRainPoints(int n, int x = 0) {
  // N announces exactly the number of rows that follow, and the line "T D" heads the two columns.
  // The x coordinate lets several gauges stand at different places in one file.
  std::string t = "BEGIN G\n X = " + std::to_string(x) + " Y = 0 N = " + std::to_string(n) + "\n T D\n";
  // Times rise by 1 and the depth stays at 0, so neither the check for falling times nor the one
  // for falling depths can stop the run before the size limit under test. The 12,000 rows of the
  // largest use come to 84,890 characters.
  for (int k = 0; k < n; ++k) t += std::to_string(k) + " 0\n";
  return t + "END\n";
}

}  // namespace

// Goes through the table with EXPECT checks, which record a failure and go on, so one run of the
// test shows all the rows that fail.
TEST(BadInput, EveryMalformedRunEndsWithStatusOneAndItsMessage) {
  // The two opening lines shared by the plane messages. The space at the end starts the third
  // line, so a row appends its text directly.
  const std::string err_plane = "\n error - Plane Element \n ";
  // Rows follow the order of the inputs: run file, multipliers, parameter file, soil keys,
  // rainfall, microbial records. In f.sor, entry 0 names the parameter file, 1 the rainfall file,
  // 2 the microbial file, 6 is the duration, 7 the time step and 10 the multiplier file. The 1e-44
  // values are above zero even in single precision, so they must be caught by a range check and
  // not by a test for zero. In the area row both sides of 1e30 fit single precision, but their
  // product of 1e60 does not.
  const std::vector<Case> cases = {
      // run file and console
      {"no run file and nothing typed", [](RunFiles&, const TempDir& d) { std::filesystem::remove(d / "sor.fil"); },
       "console input ended"},
      {"run file of five lines", [](RunFiles& f, const TempDir&) { f.sor.resize(5); },
       " error - run file sor.fil ends after line 5; it needs at least 11 lines"},
      {"empty run file", [](RunFiles& f, const TempDir&) { f.sor.clear(); },
       " error - run file sor.fil ends after line 0"},
      {"run file of binary garbage",
       [](RunFiles&, const TempDir& d) { writeFile(d / "sor.fil", binaryGarbage()); }, " error - S2shell\n Can't open "},
      {"run file with a very long line", [](RunFiles& f, const TempDir&) { f.sor[0] = std::string(100000, 'x'); },
       " Can't open " + std::string(150, 'x')},
      {"duration too long for the time grid", [](RunFiles& f, const TempDir&) { f.sor[6] = "1e30"; },
       " error - duration / time step gives more than 1000000 time points"},
      {"negative duration", [](RunFiles& f, const TempDir&) { f.sor[6] = "-5"; },
       " error - duration of the run must be positive: -5"},
      {"time step not a number", [](RunFiles& f, const TempDir&) { f.sor[7] = "abc"; },
       " error - time step is not a number: abc"},
      // multipliers
      {"missing multiplier file", [](RunFiles& f, const TempDir&) { f.sor[10] = "none.mul"; },
       " error - S2shell\n Can't open none.mul"},
      {"multiplier file of three lines",
       [](RunFiles& f, const TempDir& d) {
         // The run file must name the new multiplier file, otherwise the run would not open it.
         f.sor[10] = "short.mul";
         // Each line holds a valid number, so the count of 3 lines where 7 are needed is the only
         // fault.
         writeFile(d / "short.mul", "1\n1\n1\n");
       },
       " error - multiplier file short.mul ends after line 3; it needs 7 lines"},
      {"multiplier not a number",
       [](RunFiles& f, const TempDir& d) {
         // As above, the name goes into the run file and the file itself into the directory.
         f.sor[10] = "bad.mul";
         // All seven lines are there, so the line count passes and the text on the first line, the
         // Ks multiplier, is what stops the run.
         writeFile(d / "bad.mul", "x\n1\n1\n1\n1\n1\n1\n");
       },
       " error - Ks multiplier is not a number: x"},
      // parameter file
      {"missing parameter file", [](RunFiles& f, const TempDir&) { f.sor[0] = "none.par"; },
       " error - S2shell\n Can't open none.par"},
      {"empty parameter file", [](RunFiles& f, const TempDir&) { f.par = ""; }, " error - invalid global block"},
      {"parameter file of binary garbage", [](RunFiles& f, const TempDir&) { f.par = binaryGarbage(); },
       " error - invalid global block"},
      {"global block without END", [](RunFiles& f, const TempDir&) { f.par = "BEGIN GLOBAL\n C = 1 U = M\n"; },
       " error - invalid global block"},
      {"global block without C", [](RunFiles& f, const TempDir&) { f.par = "BEGIN G\n U = M\nEND\n"; },
       " error - char. length not found"},
      {"units unknown", [](RunFiles& f, const TempDir&) { f.par = "BEGIN G\n C = 1 U = X\nEND\n"; },
       " error - units not recognized"},
      {"truncated plane block", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + "BEGIN PLANE\n  ID = 1\n"; },
       " error - invalid input block"},
      {"words between blocks", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + "stray words\n" + plane(PLANE_KEYS); },
       " error - invalid input block"},
      {"plane block too big", [&](RunFiles& f, const TempDir&) {
         // The block is closed by an END line, so its size is the fault and not a missing end.
         std::string big;
         // 12,000 lines of 10 characters make 120,000, against the roughly 85,000 of the largest
         // rain gauge block, which has to be accepted.
         for (int k = 0; k < 12000; ++k) big += "ABCDEFGHI\n";
         f.par = GLOBAL + "BEGIN PLANE\n" + big + "END\n";
       },
       " error - invalid input block"},
      {"identifier missing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("L = 50 W = 20 SL = 0.05 MA = 0.03"); },
       "\n error - PLANE\n missing identifier (ID)"},
      {"identifier not a number", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = ONE L = 50 W = 20 SL = 0.05 MA = 0.03"); },
       "\n error - PLANE\n invalid identifier (ID)"},
      {"length missing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 W = 20 SL = 0.05 MA = 0.03"); },
       err_plane + "length (L) not found"},
      {"length zero", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = 0 W = 20 SL = 0.05 MA = 0.03"); },
       err_plane + "length (L) must be greater than 0 (ID = 1)"},
      {"length -1e30", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = -" + digits(31) + " W = 20 SL = 0.05 MA = 0.03"); },
       err_plane + "length (L) must be greater than 0 (ID = 1)"},
      {"width and area missing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = 50 SL = 0.05 MA = 0.03"); },
       err_plane + "width (W) or area not found"},
      {"area too large for single precision", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = " + digits(31) + " W = " + digits(31) + " SL = 0.05 MA = 0.03"); },
       err_plane + "plane area (length x width) must be greater than 0 (ID = 1)"},
      {"width 1e-44", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = 50 W = 0." + std::string(43, '0') + "1 SL = 0.05 MA = 0.03"); },
       err_plane + "width (W) must lie between 0.001 and 1000000 m. (ID = 1)"},
      {"slope zero", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = 50 W = 20 SL = 0 MA = 0.03"); },
       err_plane + "slope (SL) must be greater than 0 (ID = 1)"},
      {"slope 1e30: flow far too fast", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = 50 W = 20 SL = " + digits(31) + " MA = 0.03"); },
       err_plane + "flow too fast for the node spacing"},
      {"roughness missing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = 50 W = 20 SL = 0.05"); },
       err_plane + "hydraulic roughness (MA or CH) not found"},
      {"Manning n negative", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane("ID = 1 L = 50 W = 20 SL = 0.05 MA = -0.03"); },
       err_plane + "Manning n (MA) must be greater than 0 (ID = 1)"},
      {"laminar flow without temperature", [](RunFiles& f, const TempDir&) { f.par = "BEGIN G\n C = 1 U = M\nEND\n" + plane("ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 LAM = 24"); },
       err_plane + "laminar flow option requires temperature in global block"},
      {"canopy above 1", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " IN = 2 CA = 2"); },
       err_plane + " canopy cover fraction cannot be more than 1.0"},
      {"relief without spacing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " RE = 20"); },
       err_plane + "average microtopographic spacing (SPA) not found"},
      {"relief with zero spacing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " RE = 20 SPA = 0"); },
       " cannot have zero spacing for relief "},
      {"upstream element that does not exist", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " UP = 5"); },
       err_plane + "upstream inflow not found"},
      {"node count 0", [](RunFiles& f, const TempDir&) { f.mic = "h\n1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; },
       err_plane + "a plane needs at least 2 nodes; the microbial record gives 0 (ID = 1)"},
      {"node count 1", [](RunFiles& f, const TempDir&) { f.mic = "h\n1 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; },
       err_plane + "a plane needs at least 2 nodes; the microbial record gives 1 (ID = 1)"},
      // soil keys
      {"pore-size index missing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " KS = 10 G = 80 PO = 0.45 SA = 0.3"); },
       "\n error - element   1\n pore size dist. index (DI, upper layer) not found"},
      {"pore-size index above 1.5", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " KS = 10 G = 80 DI = 1.51 PO = 0.45 SA = 0.3"); },
       "\n error - element   1\n  pore size dist. index cannot be > 1.5"},
      {"porosity missing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " KS = 10 G = 80 DI = 0.3 SA = 0.3"); },
       "\n error - element   1\n error - porosity (PO, upper layer) not found"},
      {"initial saturation missing", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " KS = 10 G = 80 DI = 0.3 PO = 0.45"); },
       "\n error - element   1\n initial soil saturation (SA) not specified"},
      {"porosity 1e-44", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " KS = 10 G = 80 DI = 0.3 PO = 0." + std::string(43, '0') + "1 SA = 0.3"); },
       " element   1: porosity (PO, upper layer) must lie in [0.001, 1]"},
      {"conductivity 1e12", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " KS = " + digits(13) + " G = 80 DI = 0.3 PO = 0.45 SA = 0.3"); },
       " element   1: saturated conductivity (KS, upper layer) must not exceed 1000000 mm per hour (multiplier included)"},
      {"upper layer too thin", [&](RunFiles& f, const TempDir&) { f.par = GLOBAL + plane(PLANE_KEYS + " KS = 10 G = 80 DI = 0.3 PO = 0.45 SA = 0.3 THI = 5"); },
       "\n error - element   1\n  upper soil layer too thin for use: check units "},
      {"zero capillary-drive multiplier",
       [&](RunFiles& f, const TempDir& d) {
         // The soil is complete, so no message about a missing soil key can come before the one
         // about the multiplier.
         f.par = GLOBAL + plane(PLANE_KEYS + " KS = 10 G = 80 DI = 0.3 PO = 0.45 SA = 0.3");
         f.sor[10] = "zero.mul";
         // The fourth of the seven lines is the capillary-drive multiplier; the others stay at 1.
         writeFile(d / "zero.mul", "1\n1\n1\n0\n1\n1\n1\n");
       },
       " zero multiplier"},
      // rainfall file
      {"missing rainfall file", [](RunFiles& f, const TempDir&) { f.sor[1] = "none.rain"; },
       " error - S2shell\n Can't open none.rain"},
      {"empty rainfall file", [](RunFiles& f, const TempDir&) { f.rain = ""; },
       " error - rain.dat" + std::string(62, ' ') + "\n  eof encountered in rainfile"},
      {"rainfall file of binary garbage", [](RunFiles& f, const TempDir&) { f.rain = binaryGarbage(); },
       "\n invalid data block"},
      {"rain gauge without N", [](RunFiles& f, const TempDir&) { f.rain = "BEGIN G\n T = 0 10 D = 0 5\nEND\n"; },
       "\n number of data pairs not specified"},
      {"rain times falling", [](RunFiles& f, const TempDir&) { f.rain = "BEGIN G\n N = 3 T = 0 10 5 D = 0 1 2\nEND\n"; },
       "\n time not increasing"},
      {"rain depths falling", [](RunFiles& f, const TempDir&) { f.rain = "BEGIN G\n N = 3 T = 0 10 20 D = 0 5 2\nEND\n"; },
       "\n decreasing depth value"},
      {"more rainfall points than the store holds",
       [](RunFiles& f, const TempDir&) {
         // The default gauge goes first, so that the file holds only the gauges built here.
         f.rain.clear();
         // Nine gauges of 12,000 points make 108,000. Each gauge fits a block by itself and has
         // its own x coordinate, so only the total can be refused.
         for (int g = 0; g < 9; ++g) f.rain += manyRainPoints(12000, g);
       },
       " error - too much rainfall data"},
      {"more breakpoints than an element takes", [](RunFiles& f, const TempDir&) { f.rain = manyRainPoints(1500); },
       " error (interp) -- too many breakpoints"},
      {"second gauge after one without coordinates",
       [](RunFiles& f, const TempDir&) { f.rain = "BEGIN A\n N = 1 T = 0 D = 0\nEND\nBEGIN B\n X = 1 Y = 1 N = 1 T = 0 D = 0\nEND\n"; },
       "\n x or y coordinate missing or invalid"},
      // microbial parameter file
      {"missing microbial parameter file", [](RunFiles& f, const TempDir&) { f.sor[2] = "none.mic"; },
       " error - S2shell\n Can't open none.mic"},
      {"microbial file with fewer records than planes", [&](RunFiles& f, const TempDir&) {
         // The microbial file keeps its default content, which has no second record. Plane 2 names
         // plane 1 as its upstream element, so the link between the planes is valid and the
         // missing record is the only fault.
         f.par = GLOBAL + plane(PLANE_KEYS) + plane("ID = 2 L = 50 W = 20 SL = 0.05 MA = 0.03 UP = 1");
       },
       "record 2: end of file before the element identifier (fewer records than element blocks)"},
      {"microbial record of binary garbage", [](RunFiles& f, const TempDir&) { f.mic = "header\n" + binaryGarbage(); },
       "microbial parameter file micro.par, record 1: the element identifier is not a whole number"},
      {"microbial transport mode unknown", [](RunFiles& f, const TempDir&) { f.mic = "h\n1 7 20 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; },
       "element 1 has transport mode 7"},
  };
  // A floor on the size of the table: if it shrinks below 40 rows the test stops before the first
  // run.
  ASSERT_GE(cases.size(), 40u);
  for (const Case& c : cases) {
    // Directory and run files are made anew for each row, so nothing one row spoils or leaves
    // behind reaches the next.
    TempDir dir;
    RunFiles f;
    c.change(f, dir);
    // These two rows prepare sor.fil on disk, and f.write would put the default one back over it.
    // They are known by their text, so a label changed in the table must be changed here too. The
    // std::string makes this a comparison of text; two plain literals would compare addresses.
    if (c.what != std::string("no run file and nothing typed") && c.what != std::string("run file of binary garbage")) {
      f.write(dir);
    } else {
      // The three input files go in by hand under their usual names, so that the run file is the
      // only thing wrong with the directory.
      RunFiles g = f;
      writeFile(dir / "hill.par", g.par);
      writeFile(dir / "rain.dat", g.rain);
      writeFile(dir / "micro.par", g.mic);
    }
    // A run that is still going after the bound is reported through timed_out, which turns a hang
    // into a failed row.
    ProgramResult r = runProgram(dir.path, "", TIME_BOUND_S);
    EXPECT_FALSE(r.timed_out) << c.what;
    // A crash is told apart from an orderly stop here: a program ended by a signal has no exit
    // status of its own to compare.
    EXPECT_EQ(r.signal, 0) << c.what;
    // The console text is cut to 2000 characters, because a row can make the program print very
    // long lines; substr from 0 also accepts shorter text.
    EXPECT_EQ(r.exit_status, 1) << c.what << "\n" << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": expected\n" << c.message << "\nconsole:\n"
                                                        << r.out.substr(0, 3000);
  }
}

// The counterpart of the table above: these inputs go past a limit or leave something unconnected,
// yet the run has to finish. What is checked is the time bound and exit status 0.
TEST(BadInput, LimitsThatAreNotFaults) {
  // The change gets no directory, since these rows need only the usual files.
  struct Ok {
    const char* what;
    std::function<void(RunFiles&)> change;
  };
  // In a microbial record the third number is the node count, so 100000 stands there in the first
  // row.
  const std::vector<Ok> cases = {
      {"node count 100000 is cut to 200", [](RunFiles& f) { f.mic = "h\n1 1 100000 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; }},
      {"gauges after the hundredth are not read",
       [](RunFiles& f) {
         // Gauges 0 to 104 make 105, five more than the hundred that are read. Each has its own x
         // coordinate and a single point without rain.
         f.rain.clear();
         for (int g = 0; g < 105; ++g)
           f.rain += "BEGIN G" + std::to_string(g) + "\n X = " + std::to_string(g) + " Y = 0 N = 1 T = 0 D = 0\nEND\n";
       }},
      {"unconnected planes are reported, not fatal",
       [](RunFiles& f) {
         // Plane 2 has no UP key, so nothing takes the outflow of plane 1.
         f.par = GLOBAL + plane(PLANE_KEYS) + plane("ID = 2 L = 50 W = 20 SL = 0.05 MA = 0.03");
         // Both planes get a record here; with the default file the run would stop at the missing
         // second record.
         f.mic = "h\n1 1 20 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n2 1 20 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
       }},
  };
  for (const Ok& c : cases) {
    TempDir dir;
    RunFiles f;
    // The change has to come before f.write, which puts the edited set on disk.
    c.change(f);
    f.write(dir);
    ProgramResult r = runProgram(dir.path, "", TIME_BOUND_S);
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(r.exit_status, 0) << c.what << "\n" << r.out.substr(0, 2000);
  }
}
