// No silent wrong run: slips in the input files, full disks, name clashes and
// stop signals, each a run of the real program that ends with its status and
// the message or warning that says what to do, every input file byte for byte
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>

#include "tests/e2e/slip_fixture.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;
using namespace slip_fixture;

namespace {

// The first plane has no UP key, so it stands at the top and needs no earlier block.
const std::string PLANE_1 = "ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03";
// A complete soil of one layer. Rows append a single bad key to it, so that key is the only thing
// the soil input can object to.
const std::string SOIL = "KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3";
// UP = 1 makes this plane take the outflow of plane 1, so plane 1 has to come earlier in the file.
// Rows that need another slope or upstream element write the list out themselves.
const std::string PLANE_2 = "ID = 2  L = 50  W = 20  SL = 0.05  MA = 0.03  UP = 1";

// Microbial records without transport, one line each: {ID, nodes}.
std::string records(std::initializer_list<std::pair<int, int>> planes) {
  std::string s = "Microbial parameters\n";
  for (auto [id, nodes] : planes) s += std::to_string(id) + " 1 " + std::to_string(nodes) + "  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  return s;
}

// Plane 1, then plane 2 below it with the keys given.
std::function<void(RunFiles&, const TempDir&)> plane2Keys(const std::string& keys) {
  // The keys are captured by value because the returned function is stored in the table and called
  // long after the argument, often a temporary, is gone.
  return [keys](RunFiles& f, const TempDir&) {
    f.par = GLOBAL + plane(PLANE_1) + plane(keys);
    // Two records to match the two planes, so the run cannot stop for want of one.
    f.mic = records({{1, 20}, {2, 20}});
  };
}
// The same with more keys after the usual ones of plane 2.
std::function<void(RunFiles&, const TempDir&)> plane2(const std::string& more) { return plane2Keys(PLANE_2 + "  " + more); }

// The files of a run directory other than those every run rewrites.
std::map<std::string, std::string> inputsOf(const TempDir& dir) {
  // Maps each file name to its bytes. Call it after the files are written and before the run,
  // otherwise outputs would be counted as inputs.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = e.path().filename().string();
    // Other entries than regular files are passed over. The two names left out would differ after
    // a run that did nothing wrong.
    if (e.is_regular_file() && name != "sor.fil" && name != "mult.fil") files[name] = readFile(e.path());
  }
  return files;
}

// The output file of the same run with other inputs, for rows whose slip must
// read exactly as what the user meant.
std::string outputOf(const std::function<void(RunFiles&, const TempDir&)>& change) {
  // The comparison run has a directory of its own, so it cannot touch the files of the row that
  // asks for it.
  TempDir dir;
  RunFiles f;
  change(f, dir);
  f.write(dir);
  // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that returns a string.
  EXPECT_EQ(runProgram(dir.path, "", TIME_BOUND_S).exit_status, 0);
  // The name is the default one, so the change given must leave the output file name in the run
  // file alone.
  return readFile(dir / "hill.out");
}

// One slip and all that is expected of its run. The last two members default to empty functions,
// and the change may be empty too, which means the default files; the loop tests each before
// calling it, because calling an empty std::function throws.
struct Row {
  const char* slip;
  std::function<void(RunFiles&, const TempDir&)> change;
  // 0 where the run goes on, with or without a warning, and 1 where it must stop.
  int status;
  // Each entry is searched for in the console. The list is also the full set of warnings allowed,
  // so an empty list means that a warning fails the row.
  std::vector<std::string> console;  // what the console must hold, a message or a warning each
  // Called once the files are written, to set limits on the process itself, such as the largest
  // file it may write.
  std::function<void(ProgramOptions&, const TempDir&)> options = {};
  // Called last, after the program has ended, with the directory as the run left it.
  std::function<void(const TempDir&)> check = {};  // what else the run must have left
};

// Messages from the plane keys and from the soil keys open differently, so a row states through
// its prefix which of the two must report the slip.
const std::string PLANE_2_KEY = "\n error - Plane Element \n parameter file hill.par, plane 2: ";
// The element number is set in three columns, hence the three spaces before the 2.
const std::string SOIL_2_KEY = "\n error - element   2\n parameter file hill.par, plane 2: ";
const std::string WARN_2 = " warning - parameter file hill.par, plane 2: ";

}  // namespace

// Each row is run once and judged on status, expected text, unexpected warnings, unchanged inputs
// and its own check, in that order. A failure in one of them does not keep the others or the later
// rows from being tried.
TEST(NoSilentWrongRun, EverySlipEndsWithItsStatusAndMessageAndHarmsNoInput) {
  // Where a message names a file, line or key value, the row quotes it as typed: KS = 5mm must
  // come back as "5mm", so the user can find it.
  const std::vector<Row> rows = {
      // exponent form is a number
      {"KS = 5E0 and G = 1E2 read as 5 and 100", plane2("KS = 5E0  G = 1E2  DI = 0.3  PO = 0.45  SA = 0.3  PR = 1"), 0,
       {},
       {},
       [](const TempDir& d) {
         // The second run has the same keys with plain numbers. Equal output files, byte for byte,
         // show that 5E0 was taken as 5 and 1E2 as 100.
         EXPECT_EQ(readFile(d / "hill.out"), outputOf(plane2("KS = 5  G = 100  DI = 0.3  PO = 0.45  SA = 0.3  PR = 1")));
       }},
      {"KS = 1.0E+01 and SL = 1.0E-01 read as 10 and 0.1",
       [](RunFiles& f, const TempDir&) {
         // Covers the form with a sign and two digits in the exponent, for a plane key and a soil
         // key together.
         f.par = GLOBAL + plane("ID = 1  L = 50  W = 20  SL = 1.0E-01  MA = 0.03  PR = 1  KS = 1.0E+01");
       },
       0, {}, {},
       [](const TempDir& d) {
         // The keys stand in the same order as in the first run; only the way the two numbers are
         // written differs.
         EXPECT_EQ(readFile(d / "hill.out"), outputOf([](RunFiles& f, const TempDir&) {
                     f.par = GLOBAL + plane("ID = 1  L = 50  W = 20  SL = 0.1  MA = 0.03  PR = 1  KS = 10");
                   }));
       }},
      // a value that is there but is no number
      {"KS = 5mm", plane2("KS = 5mm"), 1, {SOIL_2_KEY + "KS = 5mm is not a number\n"}},
      {"THI = 1oo", plane2(SOIL + "  THI = 1oo"), 1, {SOIL_2_KEY + "THI = 1oo is not a number\n"}},
      {"UP = x",
       [](RunFiles& f, const TempDir&) {
         // Here plane 1 carries the slip, so the row spells out its message instead of using the
         // prefix for plane 2.
         f.par = GLOBAL + plane(PLANE_1 + "  UP = x");
       },
       1, {"\n error - Plane Element \n parameter file hill.par, plane 1: UP = x is not a number\n"}},
      {"RE = 20mm", plane2("RE = 20mm  SPA = 0.5"), 1, {PLANE_2_KEY + "RE = 20mm is not a number\n"}},
      {"PR = two", plane2("PR = two"), 1, {" error - parameter file hill.par, plane 2: PR = two is not a number\n"}},
      {"X = east", plane2("X = east"), 1, {PLANE_2_KEY + "X = east is not a number\n"}},
      {"CV = high", plane2(SOIL + "  CV = high"), 1, {SOIL_2_KEY + "CV = high is not a number\n"}},
      {"IN = 2mm", plane2("IN = 2mm  CA = 0.5"), 1, {PLANE_2_KEY + "IN = 2mm is not a number\n"}},
      {"CA = most", plane2("IN = 2  CA = most"), 1, {PLANE_2_KEY + "CA = most is not a number\n"}},
      {"RO = none", plane2(SOIL + "  RO = none"), 1, {SOIL_2_KEY + "RO = none is not a number\n"}},
      {"SR, lower layer, = low", plane2("THI = 100  KS = 10, 4  G = 80, 90  DI = 0.3, 0.2  PO = 0.45, 0.4  SA = 0.3"
                                        "  SR = 0.1, low"),
       1, {SOIL_2_KEY + "SR (value 2) = low is not a number\n"}},
      {"T = warm",
       [](RunFiles& f, const TempDir&) { f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = warm\nEND\n"; }, 1,
       {" error - parameter file hill.par, global block: T = warm is not a number\n"}},
      {"NE = three",
       [](RunFiles& f, const TempDir&) { f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  NE = three\nEND\n"; }, 1,
       {" error - parameter file hill.par, global block: NE = three is not a number\n"}},
      {"rain gauge S = wet", [](RunFiles& f, const TempDir&) { f.rain = "BEGIN G1\n S = wet N = 1 T = 0 D = 0\nEND\n"; },
       1, {" initial saturation invalid: rainfall file rain.dat, gauge G1: S = wet is not a number\n"}},
      {"KS = 1E39, beyond single precision", plane2("KS = 1E39"), 1, {SOIL_2_KEY + "KS = 1E39 is out of range\n"}},
      {"microbial P3 = 3.5e38, beyond single precision",
       [](RunFiles& f, const TempDir&) { f.mic = "h\n1 1 20 0 0 3.5e38 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; }, 1,
       {" error - microbial parameter file micro.par, record 1: the parameter P3 is out of range: 3.5e38\n"}},
      // a key no block uses
      {"KD = 5 for KS", plane2("KD = 5"), 0,
       {WARN_2 + "KD is not a key of a plane block and is ignored; did you mean KS?\n"}},
      // values out of the usual range
      {"slope in percent", plane2Keys("ID = 2  L = 50  W = 20  SL = 10  MA = 0.03  UP = 1"), 0,
       {WARN_2 + "SL = 10 is above 1, the steepest of usual slopes: a slope is rise over run (0.1 for 10 %); the run "
                 "goes on with it\n"}},
      {"KS in m/s", plane2("KS = 2.8E-6"), 0,
       {WARN_2 + "KS = 2.8E-6 is below 0.01 mm/h, the least of real soils: KS is in mm per hour, and a value in m/s "
                 "must be multiplied by 3600000; the run goes on with it\n"}},
      {"a node count above 200", [](RunFiles& f, const TempDir&) { f.mic = records({{1, 250}}); }, 0,
       {" warning - microbial parameter file micro.par, record 1: plane 1 has 250 nodes, more than the 200 a plane "
        "can have: it runs with 200\n"}},
      // time step and duration
      {"time step longer than the duration", [](RunFiles& f, const TempDir&) { f.sor[6] = "120", f.sor[7] = "180"; }, 1,
       {" error - time step 180 min is longer than the duration 120 min; a run needs at least one time step\n"}},
      {"duration of 0.001", [](RunFiles& f, const TempDir&) { f.sor[6] = "0.001"; }, 1,
       {" error - time step 1 min is longer than the duration 0.001 min"}},
      {"time step of 1e30", [](RunFiles& f, const TempDir&) { f.sor[7] = "1e30"; }, 1,
       {" error - time step 1e30 min is longer than the duration 60 min"}},
      // upstream element
      {"UP = 5 with no element 5", plane2Keys("ID = 2  L = 50  W = 20  SL = 0.05  MA = 0.03  UP = 5"), 1,
       {"\n error - Plane Element \n upstream inflow not found: parameter file hill.par, plane 2: UP = 5, and no plane "
        "block of the file has ID = 5\n"}},
      {"planes out of order",
       [](RunFiles& f, const TempDir&) {
         f.par = GLOBAL + plane(PLANE_2) + plane(PLANE_1);
         // The records follow the swapped order of the blocks, which leaves the order of the
         // planes as the only fault.
         f.mic = records({{2, 20}, {1, 20}});
       },
       1,
       {" upstream inflow not found: parameter file hill.par, plane 2: UP = 1, and plane 1 comes later in the file "
        "(its block begins on line 7): an upstream plane must come before the plane it drains into\n"}},
      {"two planes below one",
       [](RunFiles& f, const TempDir&) {
         f.par = GLOBAL + plane(PLANE_1) + plane(PLANE_2) + plane("ID = 3  L = 50  W = 20  SL = 0.05  MA = 0.03  UP = 1");
         f.mic = records({{1, 20}, {2, 20}, {3, 20}});
       },
       1,
       {" upstream inflow not found: parameter file hill.par, plane 3: UP = 1, but the outflow of plane 1 already "
        "runs into plane 2 (its block begins on line 7): a plane drains into one plane only\n"}},
      // blocks
      {"global block without END",
       [](RunFiles& f, const TempDir&) { f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC\n" + plane(PLANE_1); }, 1,
       {" error - invalid global block: parameter file hill.par: block GLOBAL, which begins on line 1, has no END line "
        "before the BEGIN line 3\n"}},
      {"END followed by a tab",
       [](RunFiles& f, const TempDir&) { f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC\nEND\tGLOBAL\n" +
                                                 plane(PLANE_1 + "  PR = 1"); },
       0, {}, {},
       [](const TempDir& d) {
         // The count shows that the block after the tabbed END line was read as a plane and not
         // swallowed by the global block.
         EXPECT_NE(readFile(d / "hill.out").find("   1 elements Processed"), std::string::npos);
       }},
      {"duplicate plane IDs",
       [](RunFiles& f, const TempDir&) {
         f.par = GLOBAL + plane(PLANE_1) + plane(PLANE_1);
         // The records repeat the ID as well, so they agree with the blocks and cannot be blamed
         // first.
         f.mic = records({{1, 20}, {1, 20}});
       },
       1,
       {" error - parameter file hill.par: the plane blocks on lines 4 and 7 both have ID = 1; every plane needs an ID "
        "of its own\n"},
       {},
       [](const TempDir& d) { EXPECT_FALSE(std::filesystem::exists(d / "hill.out")) << "stopped before any output"; }},
      {"a key given twice", plane2("KS = 8  G = 80  DI = 0.3  PO = 0.45  SA = 0.3\n  KSAT = 12"), 0,
       {WARN_2 + "KS is given twice, KS = 8 and KSAT = 12: the run reads the first\n"}},
      // an output with the name of an input
      {"output file named as the parameter file", [](RunFiles& f, const TempDir&) { f.sor[4] = "hill.par"; }, 1,
       {" error - output file hill.par is the parameter file: give the output file (line 5 of sor.fil) another name\n"}},
      {"output file named as the parameter file by another path", [](RunFiles& f, const TempDir&) { f.sor[4] = "./hill.par"; },
       1, {" error - output file ./hill.par is the parameter file"}},
      {"microbial output file named as the microbial file", [](RunFiles& f, const TempDir&) { f.sor[3] = "micro.par"; }, 1,
       {" error - microbial output file micro.par is the microbial parameter file: give the microbial output file (line 4 "
        "of sor.fil) another name\n"}},
      {"FI named as the rainfall file",
       [](RunFiles& f, const TempDir& d) {
         // The program puts an FI name into capitals, as its message shows, so the rainfall file
         // needs a name in capitals to be the same file where names are case sensitive.
         f.sor[1] = "RAIN.DAT";
         // Written by hand under the new name, before the inputs are copied, so this file too is
         // checked to be unchanged after the run.
         writeFile(d / "RAIN.DAT", f.rain);
         f.par = GLOBAL + plane(PLANE_1 + "  PR = 3  FI = rain.dat");
       },
       1,
       {" error - print-option-3 file RAIN.DAT is the rainfall file: give the print-option-3 file of plane 1 (FI) "
        "another name\n"}},
      // two outputs with one name
      {"output and microbial output both p.out", [](RunFiles& f, const TempDir&) { f.sor[3] = f.sor[4] = "p.out"; }, 1,
       {" error - output file p.out is also the microbial output file: give the output file (line 5 of sor.fil) and "
        "the microbial output file (line 4 of sor.fil) different names\n"}},
      {"FI named as the output file",
       [](RunFiles& f, const TempDir&) {
         // For the same reason the output file is in capitals here: FI = hill.out becomes
         // HILL.OUT.
         f.sor[4] = "HILL.OUT";
         f.par = GLOBAL + plane(PLANE_1 + "  PR = 3  FI = hill.out");
       },
       1, {" error - output file HILL.OUT is also the print-option-3 file of plane 1: give the output file"}},
      {"output file named diagno.out with a plane of PR = 4",
       [](RunFiles& f, const TempDir&) {
         // The diagnostics file has a fixed name, so the clash arises as soon as one plane has PR
         // = 4.
         f.sor[4] = "diagno.out";
         f.par = GLOBAL + plane(PLANE_1 + "  PR = 4");
       },
       1, {" error - output file diagno.out is also the diagnostics file of the planes with PR = 4"}},
      {"output file named sor.fil", [](RunFiles& f, const TempDir&) { f.sor[4] = "sor.fil"; }, 1,
       {" error - output file sor.fil is the run file sor.fil, which every run rewrites"}},
      {"output file named mult.fil", [](RunFiles& f, const TempDir&) { f.sor[4] = "mult.fil"; }, 1,
       {" error - output file mult.fil is the multiplier file mult.fil, which every run rewrites"}},
      {"output file named as the multiplier file",
       [](RunFiles& f, const TempDir& d) {
         // One name serves as multiplier input and as output, entries 10 and 4 of the run file.
         f.sor[10] = "calib.mul";
         f.sor[4] = "calib.mul";
         // Seven valid multipliers, so the clash of names is the only reason to stop. The file is
         // among the inputs compared afterwards, which shows that it was not overwritten.
         writeFile(d / "calib.mul", "1\n1\n1\n1\n1\n1\n1\n");
       },
       1, {" error - output file calib.mul is the multiplier file: give the output file (line 5 of sor.fil) another name\n"}},
      {"two planes writing their tables to one FI file",
       [](RunFiles& f, const TempDir&) {
         // Two outputs that overwrite each other lose a table but harm no input, so this row
         // expects a warning and status 0.
         f.par = GLOBAL + plane(PLANE_1 + "  PR = 3  FI = q.csv") + plane(PLANE_2 + "  PR = 3  FI = q.csv");
         f.mic = records({{1, 20}, {2, 20}});
       },
       0,
       {" warning - parameter file hill.par: plane 1 and plane 2 write their print-option-3 tables to one file, Q.CSV "
        "(FI): it will hold only the table of plane 2, the last of them\n"}},
      // writes that fail
      {"output on /dev/full", [](RunFiles& f, const TempDir&) { f.sor[4] = "/dev/full"; }, 1,
       {" error - cannot write /dev/full: No space left on device\n"}},
      {"a file-size limit", {}, 1, {"cannot write micro.out: File too large\n"},
       [](ProgramOptions& o, const TempDir&) { o.file_size_limit = 3000; }},
      {"sor.fil rewrite under a file-size limit", {}, 1, {" error - cannot write sor.fil: File too large\n"},
       [](ProgramOptions& o, const TempDir&) { o.file_size_limit = 200; },
       [](const TempDir& d) {
         // The general comparison leaves sor.fil out, so this row looks at it itself. The first 9
         // characters are the default parameter file name and its line break.
         EXPECT_EQ(readFile(d / "sor.fil").substr(0, 9), "hill.par\n") << "the old sor.fil stays whole";
         EXPECT_EQ(readLines(d / "sor.fil").size(), 11u);
         // The run must stop at the failed rewrite of sor.fil, before mult.fil is created.
         EXPECT_FALSE(std::filesystem::exists(d / "mult.fil"));
       }},
      // fields too narrow for their values
      {"100 nodes or more in the diagnostics line",
       [](RunFiles& f, const TempDir&) {
         // PR = 4 makes the plane write the diagnostics file whose line is checked below.
         f.par = GLOBAL + plane(PLANE_1 + "  PR = 4");
         // 150 nodes need three digits. They leave 149 intervals over 50 m, and 50 / 149 = 0.3356
         // m is the spacing expected in the line.
         f.mic = records({{1, 150}});
         // Two minutes at the default time step of 1 minute keep the run short.
         f.sor[6] = "2";
       },
       0, {}, {},
       [](const TempDir& d) {
         EXPECT_NE(readFile(d / "diagno.out").find(" Plane is     50.0 m. long with 150 nodes and DX of  0.3356 m."),
                   std::string::npos);
       }},
  };
  for (const Row& row : rows) {
    // Adds the slip to each failure reported within this pass, so the checks below need not name
    // it.
    SCOPED_TRACE(row.slip);
    TempDir dir;
    RunFiles f;
    if (row.change) row.change(f, dir);
    f.write(dir);
    // Taken after the change and the write, so a file spoilt on purpose counts as it stood when
    // the program started.
    const std::map<std::string, std::string> inputs = inputsOf(dir);
    ProgramOptions o;
    o.timeout_s = TIME_BOUND_S;
    if (row.options) row.options(o, dir);
    // The program runs to its end here, or to the time limit, before a check is made.
    const ProgramResult r = runProgram(dir.path, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, row.status) << r.out;
    // The order of the entries does not matter, and each may be found in any part of the output.
    for (const std::string& m : row.console) EXPECT_NE(r.out.find(m), std::string::npos) << m << "\nconsole:\n" << r.out;
    // and no other warning: each one on the console is one the row expects
    for (const std::string& line : splitLines(r.out)) {
      // rfind with position 0 tests only the start of the line, so lines that merely contain the
      // word are passed over.
      if (line.rfind(" warning - ", 0) != 0) continue;
      // An entry matches in two ways. A full message ends in a line break, which the split line
      // lacks, so the line is looked for inside the entry. An entry that gives only the beginning
      // of a warning is compared with the start of the line.
      const bool expected = std::any_of(row.console.begin(), row.console.end(), [&](const std::string& m) {
        return m.find(line) != std::string::npos || line.rfind(m, 0) == 0;
      });
      EXPECT_TRUE(expected) << "a warning the row does not expect: " << line;
    }
    // Only files that were there before the run are compared; outputs the run added are not in the
    // map.
    for (const auto& [name, bytes] : inputs) EXPECT_EQ(readFile(dir / name), bytes) << name << " was changed";
    // Comes last because a check may start a second run, which uses a directory of its own.
    if (row.check) row.check(dir);
  }
}

// SIGTERM and SIGINT while the second plane runs: the first plane's block is
// already in the output file, the run stops at its next line of output with
// every output flushed and a line that says so.
TEST(NoSilentWrongRun, StopSignalsKeepTheOutputSoFarAndEndWith143Or130) {
  // Both signals take the same path and differ only in exit status and in the name printed.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    RunFiles f;
    f.sor[3] = "/dev/null";  // the microbial rows of a long run are not what this is about
    // 20000 minutes in steps of 0.2 make 100,000 steps, below the limit of 1,000,000 time points,
    // yet long enough for the second plane to be still at work when the signal arrives.
    f.sor[6] = "20000";
    f.sor[7] = "0.2";
    // Plane 1 is small and has no soil, so its block is finished early. Plane 2 has a soil,
    // surface relief and many more nodes, which makes it the slow one.
    f.par = GLOBAL + plane("ID = 1  L = 10  W = 10  SL = 0.05  MA = 0.03  PR = 1") +
            plane("ID = 2  L = 50  W = 10  SL = 0.05  MA = 0.03  UP = 1  PR = 1  " + SOIL + "  RE = 20  SPA = 0.5");
    // The rain covers the full duration, so it does not end before the run does.
    f.rain = "BEGIN G\n N = 2 T = 0 20000 I = 50 50\nEND\n";
    // 2 nodes, the fewest a plane may have, for the quick plane and 100 for the slow one.
    f.mic = records({{1, 2}, {2, 100}});
    f.write(dir);
    const std::map<std::string, std::string> inputs = inputsOf(dir);
    ProgramOptions o;
    o.signal = sig;
    bool first_block_seen = false;
    // The signal is held back until this returns true. The text looked for belongs to the results
    // of plane 1, and finding it in the file shows that they reached the disk while the program
    // was running. The flag is kept outside the lambda so that it can be checked after the run.
    o.signal_when = [&] {
      first_block_seen = readFile(dir / "hill.out").find("  Error: ") != std::string::npos;
      return first_block_seen;
    };
    const ProgramResult r = runProgram(dir.path, o);
    // An ASSERT, because without the block on disk the signal was not sent at the intended moment
    // and the checks below would mean nothing.
    ASSERT_TRUE(first_block_seen) << "the first plane's block is on disk while the second plane runs\n" << r.out;
    EXPECT_EQ(r.signal, 0) << "the program ends itself";
    // The usual 128 plus the signal number: 128 + 15 = 143 for SIGTERM and 128 + 2 = 130 for
    // SIGINT. With the check above, the status must come from the program's own exit.
    EXPECT_EQ(r.exit_status, sig == SIGTERM ? 143 : 130) << r.out;
    const std::string stopped = std::string(" error - run stopped by ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                                ": the output files hold what the run wrote before it\n";
    EXPECT_NE(r.out.find(stopped), std::string::npos) << r.out;
    const std::string out = readFile(dir / "hill.out");
    // Guards the subtraction in the next check: with a shorter file the unsigned position would
    // wrap round and substr would throw.
    ASSERT_GT(out.size(), stopped.size() + 2);
    // The two line breaks ahead of the message put it on a new line with an empty line before it,
    // and nothing may follow it.
    EXPECT_EQ(out.substr(out.size() - stopped.size() - 2), "\n\n" + stopped) << "the output file ends with the line";
    // The title from the start of the output must still be there, so the closing line was added to
    // the earlier text and did not replace it.
    EXPECT_NE(out.find(" Title: "), std::string::npos);
    for (const auto& [name, bytes] : inputs) EXPECT_EQ(readFile(dir / name), bytes) << name << " was changed";
  }
}
