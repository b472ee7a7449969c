// The run configuration shell and the driver's start, run as the real program.
#include <gtest/gtest.h>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

// Fills a text with blanks up to width w, as the fixed-width fields in the files are written; a
// longer text comes back uncut. The comparison comes before the subtraction because both sizes are
// unsigned: w - s.size() would wrap to a huge count for a text longer than w.
std::string pad(const std::string& s, std::size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); }

}  // namespace

TEST(ShellRun, BatchRunWritesTheRunHeaderExactly) {
  TempDir dir;
  RunFiles f;
  f.write(dir);
  ProgramResult r = runProgram(dir.path);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  // The trailing blanks are part of what is checked. The title fills 70 columns ("Test run" is 8
  // characters, plus 62), and the duration, time step, API answer and multipliers fill 20, while
  // file names and one-letter answers stand unpadded. The fixture's run file stops after the
  // multiplier answer, so the n shown for the tabular summary and for API is what the program
  // assumes for absent lines.
  std::vector<std::string> want = {
      " SORVAN2 Version 3.2 (Dec 2003)      ",
      "",
      " Title: Test run" + std::string(62, ' '),
      "",
      " Parameter File Used....... hill.par",
      " Rainfall File Used........ rain.dat",
      "",
      " Length of Run, minutes.... 60                  ",
      " Time Step, minutes........ 1                   ",
      " Use Courant criteria?..... n",
      " Simulate Sed. Transport?.. n",
      " Multiplier file (if any).. n",
      " Tabular Summary?.......... n",
      " API Initializing?......... n                   ",
      "",
      " Multipliers Used:",
      "",
      " Saturated Conductivity... 1.0                 ",
      " Manning n................ 1.0                 ",
      " CV of Ksat............... 1.0                 ",
      " Capillary Drive Coeff.... 1.0                 ",
      " Intercepted Depth........ 1.0                 ",
      " Sediment Cohesion Coeff.. 1.0                 ",
      " Sediment Splash Coeff.... 1.0                 ",
      "",
  };
  auto got = readLines(dir / "hill.out");
  // Stops the test before the loop indexes past the end of a short file. Lines after the header
  // are allowed and not compared here.
  ASSERT_GE(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "header line " << i + 1;
  // The expected text is exactly 45 characters long, so this compares the start of the console
  // output and leaves open what the run prints later. A change to the banner's length needs the 45
  // changed too.
  EXPECT_EQ(r.out.substr(0, 45), "\n  SORVAN2\n  Version 3.2 (Dec 2003)      \n\n\n\n")
      << "banner, then two empty lines once the units are known";
  auto mic = readLines(dir / "micro.out");
  ASSERT_GE(mic.size(), 4u);
  EXPECT_EQ(mic[0], "");
  EXPECT_EQ(mic[1], "Plane Element  1");
  EXPECT_EQ(mic[2], " Time    Cum Runoff  Cum Runoff     Co            Cn        FC total");
  EXPECT_EQ(mic[3], " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)");
}

TEST(ShellRun, ElevenLineRunFileIsRewrittenAsThirteenLines) {
  TempDir dir;
  RunFiles f;
  f.write(dir);
  ProgramResult r = runProgram(dir.path);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  // The rewritten file keeps the order of the lines read and adds an n for the tabular summary and
  // a padded n for API. The microbial file names are padded to 20 columns, but the parameter,
  // rainfall and output names are not. The run also leaves a mult.fil with seven values of 1.0,
  // though the multiplier answer was n.
  std::vector<std::string> want = {"hill.par",        "rain.dat",        pad("micro.par", 20), pad("micro.out", 20),
                                   "hill.out",        pad("Test run", 70), pad("60", 20),      pad("1", 20),
                                   "n",               "n",               "n",                 "n",
                                   pad("n", 20)};
  EXPECT_EQ(readLines(dir / "sor.fil"), want);
  EXPECT_EQ(readLines(dir / "mult.fil"), std::vector<std::string>(7, pad("1.0", 20)));
}

TEST(ShellRun, BlankRainfallLineRunsWithoutRainfallFile) {
  TempDir dir;
  RunFiles f;
  // The line is emptied, not removed: the run file is read by position, so dropping it would shift
  // the microbial and output names up by one. The fixture still writes rain.dat, which shows that
  // the blank line decides and not whether the file exists.
  f.sor[1] = "";
  f.write(dir);
  ProgramResult r = runProgram(dir.path);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  auto out = readLines(dir / "hill.out");
  EXPECT_EQ(out[5], " Rainfall File Used........ None");
  EXPECT_EQ(readLines(dir / "sor.fil")[1], "") << "sor.fil keeps the blank line";
}

TEST(ShellRun, InteractiveRunLeavesARunFileForTheNextBatchRun) {
  TempDir dir;
  RunFiles f;
  f.write(dir);
  // Without sor.fil the program asks for its settings on the console, which is what this test
  // needs.
  std::filesystem::remove(dir / "sor.fil");
  std::string answers =
      "hill.par\nrain.dat\nhill.out\nAsked run\n60\n1\ny\nn\nn\ny\n0.5\nmicro.par\nmicro.out\n";
  ProgramResult r = runProgram(dir.path, answers);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  // The answers come from the test's input and are not echoed, so prompts that end without a line
  // break appear one after the other on the same console line. A line break added after a prompt
  // would break this match.
  EXPECT_NE(r.out.find("            Parameter file:              Rainfall file: "), std::string::npos)
      << "prompts stay on their line: " << r.out;
  EXPECT_NE(r.out.find(" API Initializing? (val/n):   Microbial parameter file:      Microbial output file: "),
            std::string::npos);
  std::vector<std::string> want = {"hill.par",         "rain.dat",          pad("micro.par", 20), pad("micro.out", 20),
                                   "hill.out",         pad("Asked run", 70), pad("60", 20),      pad("1", 20),
                                   "y",                "n",                 "n",                 "y",
                                   pad("0.5", 20)};
  EXPECT_EQ(readLines(dir / "sor.fil"), want);
  auto out = readLines(dir / "hill.out");
  EXPECT_EQ(out[13], " API Initializing?......... 0.5                 ");
  // The run header takes 25 lines, indexes 0 to 24, so these are the first lines after it: two
  // empty ones and then the API note, which prints the answer 0.5 with two decimals as 0.50.
  EXPECT_EQ(out[25], "");
  EXPECT_EQ(out[26], "");
  EXPECT_EQ(out[27], " Run uses API option with value of   0.50 mm");

  // The next run asks nothing: it reads the sor.fil the first one wrote.
  std::filesystem::remove(dir / "hill.out");
  // Empty console input makes any question fatal, so a status of 0 shows that nothing was asked.
  // Since hill.out was removed first, the title read below must come from this second run.
  ProgramResult again = runProgram(dir.path, "");
  ASSERT_EQ(again.exit_status, 0) << again.out;
  EXPECT_EQ(readLines(dir / "hill.out")[2], " Title: " + pad("Asked run", 70));
}

TEST(ShellRun, MultiplierSources) {
  struct Case {
    const char* what;
    const char* answer;       // line 11 of sor.fil
    bool mult_fil;            // a mult.fil from an earlier run exists
    const char* console;      // answers typed
    std::vector<std::string> used;  // the seven texts the run used
  };
  const std::vector<std::string> previous = {"0.5", "0.8", "1.2", "0.9", "1.0", "1.0", "1.0"};
  const std::vector<std::string> typed = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7"};
  const std::vector<std::string> named = {"2", "3", "4", "5", "6", "7", "8"};
  const std::vector<std::string> ones(7, "1.0");
  // With n or a blank, the values are 1.0 even if an old mult.fil is present. With y, an existing
  // mult.fil brings one more question, whether to use it, so the console text starts with y or n;
  // without that file the first text typed is already the first multiplier. Other text is taken as
  // the name of a file to read.
  const Case cases[] = {
      {"n: all 1.0", "n", true, "", ones},
      {"blank: all 1.0", "", false, "", ones},
      {"y and use previous", "y", true, "y\n", previous},
      {"y, previous declined", "y", true, "n\n0.1\n0.2\n0.3\n0.4\n0.5\n0.6\n0.7\n", typed},
      {"y without mult.fil", "y", false, "0.1\n0.2\n0.3\n0.4\n0.5\n0.6\n0.7\n", typed},
      {"a file name", "other.mul", true, "", named},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunFiles f;
    f.sor[10] = c.answer;
    f.write(dir);
    if (c.mult_fil) {
      std::string t;
      for (const auto& v : previous) t += v + "\n";
      writeFile(dir / "mult.fil", t);
    }
    std::string t;
    for (const auto& v : named) t += v + "\n";
    // This file is written for all the cases, so those that do not name it also show that its
    // presence alone changes nothing.
    writeFile(dir / "other.mul", t);
    ProgramResult r = runProgram(dir.path, c.console);
    ASSERT_EQ(r.exit_status, 0) << c.what << ": " << r.out;
    auto out = readLines(dir / "hill.out");
    std::vector<std::string> want_mult;
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(out[static_cast<std::size_t>(17 + k)].substr(27), pad(c.used[static_cast<std::size_t>(k)], 20))
          << c.what << ", multiplier " << k + 1;
      want_mult.push_back(pad(c.used[static_cast<std::size_t>(k)], 20));
    }
    // Whatever the source, mult.fil ends up holding the values this run used, padded to 20
    // columns. A 2 read from other.mul is stored there as well, so a later run that answers y can
    // pick it up as the previous set.
    EXPECT_EQ(readLines(dir / "mult.fil"), want_mult) << c.what;
  }
}

TEST(ShellRun, FatalFaultsEndWithTheirMessageAndStatusOne) {
  struct Case {
    const char* what;
    void (*change)(RunFiles&);
    std::vector<std::string> lines;  // expected consecutive console lines
    bool output_has_record;          // the ERRXIT record is also in the output file
  };
  const Case cases[] = {
      {"missing parameter file", [](RunFiles& f) { f.sor[0] = "nothere.par"; },
       {" error - S2shell", " Can't open nothere.par: No such file or directory (line 1 of sor.fil, the parameter file)"},
       false},
      {"missing rainfall file", [](RunFiles& f) { f.sor[1] = "norain.dat"; },
       {" error - S2shell", " Can't open norain.dat: No such file or directory (line 2 of sor.fil, the rainfall file)"},
       false},
      {"missing microbial parameter file", [](RunFiles& f) { f.sor[2] = "nomic.par"; },
       {" error - S2shell",
        " Can't open nomic.par: No such file or directory (line 3 of sor.fil, the microbial parameter file)"},
       false},
      {"a two-letter multiplier answer is a file name", [](RunFiles& f) { f.sor[10] = "no"; },
       {" error - S2shell", " Can't open no: No such file or directory (line 11 of sor.fil, the multiplier file)"},
       false},
      {"run file of ten lines", [](RunFiles& f) { f.sor.resize(10); },
       {" error - run file sor.fil ends after line 10; it needs at least 11 lines"}, false},
      {"duration not a number", [](RunFiles& f) { f.sor[6] = "sixty"; },
       {" error - duration of the run is not a number: sixty"}, false},
      {"time step zero", [](RunFiles& f) { f.sor[7] = "0"; }, {" error - time step must be positive: 0"}, false},
      {"no global block", [](RunFiles& f) { f.par = "! nothing\n"; },
       {" error - invalid global block: parameter file hill.par holds no block"}, false},
      {"global block without END", [](RunFiles& f) { f.par = "BEGIN GLOBAL\n C = 1 U = M\n"; },
       {" error - invalid global block: parameter file hill.par: block GLOBAL, which begins on line 1, has no END "
        "line before the end of the file"},
       false},
      {"C missing", [](RunFiles& f) { f.par = "BEGIN G\n U = M\nEND\n"; }, {" error - char. length not found"}, false},
      {"CHR ahead of CLEN", [](RunFiles& f) { f.par = "BEGIN G\n CHR = Y  CLEN = 100  U = M\nEND\n"; },
       {" error - char. length not found: parameter file hill.par, global block: CHR (read as C) = Y is not a "
        "number"},
       false},
      {"units missing", [](RunFiles& f) { f.par = "BEGIN G\n C = 100\nEND\n"; }, {" error - units not specified"}, false},
      {"units unknown", [](RunFiles& f) { f.par = "BEGIN G\n C = 100 U = SI\nEND\n"; },
       {" error - units not recognized: parameter file hill.par, global block: U = SI; UNITS must begin with m "
        "(metric) or e (english)"},
       false},
      {"element block without END",
       [](RunFiles& f) { f.par = "BEGIN G\n C = 100 U = M\nEND\nBEGIN PLANE\n ID = 1\n"; },
       {" error - invalid input block: parameter file hill.par: block PLANE, which begins on line 4, has no END "
        "line before the end of the file"},
       false},
      {"PR = 3 without FI",
       [](RunFiles& f) { f.par = "BEGIN G\n C = 100 U = M\nEND\nBEGIN P\n ID = 1 PR = 3\nEND\n"; },
       {" error: PRINT=3, but no file specified in PAR file "}, false},
      {"microbial record missing", [](RunFiles& f) { f.mic = "header only\n"; },
       {" error - microbial parameter file micro.par, record 1: end of file before the element identifier "
        "(fewer records than element blocks)"},
       false},
      {"microbial value not a number", [](RunFiles& f) { f.mic = "h\n1 1 20 0 0 x 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; },
       {" error - microbial parameter file micro.par, record 1: the parameter P3 is not a number: x"}, false},
      {"microbial mode unknown", [](RunFiles& f) { f.mic = "h\n1 4 20 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; },
       {" error - microbial parameter file micro.par, record 1: element 1 has transport mode 4 (1: no transport, 2 "
        "or 3: transport)"},
       false},
      {"empty microbial file", [](RunFiles& f) { f.mic = "\n\n"; },
       {" error - microbial parameter file micro.par is empty: its first line must be a header"}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunFiles f;
    c.change(f);
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    EXPECT_EQ(r.exit_status, 1) << c.what << ": " << r.out;
    std::string joined;
    for (const auto& l : c.lines) joined += l + "\n";
    EXPECT_NE(r.out.find(joined), std::string::npos) << c.what << ", console:\n" << r.out;
    if (c.lines.size() == 2) {
      EXPECT_NE(r.out.find("\n\n" + joined), std::string::npos) << c.what << ": two empty lines first";
    }
    if (c.output_has_record) {
      std::string out = "\n" + readFile(dir / "hill.out");
      EXPECT_NE(out.find("\n\n\n" + joined), std::string::npos) << c.what << ", output file:\n" << out;
    }
  }
}

TEST(ShellRun, Option3FileThatCannotBeOpenedIsReportedInTheOutputFile) {
  TempDir dir;
  RunFiles f;
  f.par = "BEGIN G\n C = 100 U = M\nEND\nBEGIN P\n ID = 1 PR = 3 FI = adir\nEND\n";
  f.write(dir);
  // A directory under the name the program will use makes opening it as an output file fail. It
  // has to be ADIR although the parameter file says adir, because on a case-sensitive file system
  // a directory adir would not be in the way.
  std::filesystem::create_directory(dir / "ADIR");  // text values come back upper case
  ProgramResult r = runProgram(dir.path);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(" unable to open file given for output option 3 \n"), std::string::npos) << r.out;
  auto out = readLines(dir / "hill.out");
  EXPECT_EQ(out.back(), " For print option 3, unable to open file specified as: " + pad("ADIR", 60));
}

TEST(ShellRun, ConsoleRunningDryIsFatalNotAHang) {
  TempDir dir;
  RunFiles f;
  f.write(dir);
  std::filesystem::remove(dir / "sor.fil");
  // The input ends after two answers, so the third question meets the end of input. The limit of
  // 20 seconds turns an endless wait into a failed check on timed_out.
  ProgramResult r = runProgram(dir.path, "hill.par\nrain.dat\n", 20);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("console input ended"), std::string::npos) << r.out;
}

TEST(ShellRun, DiagnosticsFileOpensOnceAndHoldsOneHeaderPerElement) {
  TempDir dir;
  RunFiles f;
  f.par =
      "BEGIN G\n C = 100 U = M T = 20\nEND\n"
      "BEGIN P\n ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 PR = 4\nEND\n"
      "BEGIN P\n ID = 2 L = 50 W = 20 SL = 0.05 MA = 0.03 PR = 4 UP = 1\nEND\n";
  // There is one microbial record per element block, in the same order; with a single record the
  // second element would end the run with a fault before its header could be checked.
  f.mic = "h\n1 1 20 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n2 1 20 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  f.write(dir);
  ProgramResult r = runProgram(dir.path);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  std::string diag = readFile(dir / "diagno.out");
  std::string header = "  Diagnostic output for run with:\n     Parameter File: " + pad("hill.par", 60) +
                       "\n          Rain File: " + pad("rain.dat", 60) + "\n\n";
  std::size_t first = diag.find(header);
  ASSERT_NE(first, std::string::npos) << diag;
  // The search resumes behind the first header, so it needs a second copy. If the file were opened
  // anew for element 2, the first header would be overwritten and only one would be left.
  EXPECT_NE(diag.find(header, first + header.size()), std::string::npos) << "a second header for element 2";
}

TEST(ShellRun, CommandLineHelpVersionAndUnknownOption) {
  TempDir dir;  // no sor.fil: the options must not start a run or ask for one
  ProgramResult help = runProgram(dir.path, "", 60, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // rfind with position 0 can match only at the very start, so this tests that the output begins
  // with the usage line while leaving the rest of the help text free.
  EXPECT_EQ(help.out.rfind("usage: sorvan2 [--help | --version | --threads N]\n", 0), 0u) << help.out;
  for (const char* words : {"current directory", "sor.fil", "mult.fil", "diagno.out", "Exit status"})
    EXPECT_NE(help.out.find(words), std::string::npos) << words;

  ProgramResult version = runProgram(dir.path, "", 60, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "SORVAN2 Version 3.2 (Dec 2003)\n");

  ProgramResult unknown = runProgram(dir.path, "", 60, {"--bogus"});
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_EQ(unknown.out.rfind("sorvan2: unknown option --bogus\nusage: sorvan2", 0), 0u) << unknown.out;

  // The values cover both sides of the range 1 to 1024, a negative number, plain text, and a
  // number followed by a letter: 2x must be refused and not read as 2.
  for (const char* bad : {"0", "x", "2x", "-3", "100000"}) {
    ProgramResult r = runProgram(dir.path, "", 60, {"--threads", bad});
    EXPECT_EQ(r.exit_status, 1) << bad;
    EXPECT_EQ(r.out.rfind(std::string("sorvan2: --threads ") + bad + " is not a number of threads; give 1 to 1024\n", 0), 0u)
        << r.out;
  }
  ProgramResult missing = runProgram(dir.path, "", 60, {"--threads"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.out.rfind("sorvan2: --threads needs a number of threads, 1 to 1024\n", 0), 0u) << missing.out;

  // none of them wrote a file
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}
