// Names in the run configuration that do not name what their line asks for:
// a blank line, inputs and outputs on each other's lines, names the system
// cannot open. Each run stops before it creates any output, with the line of
// sor.fil (or the question) and the system's reason, every input as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "tests/e2e/slip_fixture.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;
using namespace slip_fixture;

namespace {

// The regular files of a run directory, by name.
std::map<std::string, std::string> filesOf(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    if (e.is_regular_file()) files[e.path().filename().string()] = readFile(e.path());
  return files;
}

struct Row {
  const char* slip;
  std::function<void(RunFiles&, const TempDir&)> change;
  std::string message;  // consecutive console lines
};

const std::string MIC_LINE_3 =
    "line 3 of sor.fil is blank; it must hold the name of the microbial parameter file. A run without microbes needs "
    "one too: a header line and a record of mode 1 for each plane (ID 1 nodes and sixteen zeros), whose node count "
    "sets the plane's grid";

// A first run in the directory, so that its outputs are there as a user's are.
void runOnce(RunFiles& f, const TempDir& d) {
  f.write(d);
  ASSERT_EQ(runProgram(d.path, "", TIME_BOUND_S).exit_status, 0);
}

}  // namespace

TEST(RunFileSafety, ANameOnTheWrongLineStopsTheRunBeforeAnyFileIsWritten) {
  const std::vector<Row> rows = {
      {"line 3 blank (no microbes meant)", [](RunFiles& f, const TempDir&) { f.sor[2] = ""; },
       " error - S2shell\n Can't open the microbial parameter file: " + MIC_LINE_3 + "\n"},
      {"lines 3 and 5 swapped",
       [](RunFiles& f, const TempDir&) { std::swap(f.sor[2], f.sor[4]); },
       " error - S2shell\n Can't open hill.out: No such file or directory (line 3 of sor.fil, the microbial parameter "
       "file)\n"},
      {"lines 3 and 5 swapped after a first run",
       [](RunFiles& f, const TempDir& d) {
         runOnce(f, d);
         std::swap(f.sor[2], f.sor[4]);
       },
       " error - output file micro.par is a file no run wrote: it begins \"Microbial parameters\", where the program "
       "begins its output file with \" SORVAN2 Version \"; it may be an input named on the wrong line. Give the output "
       "file (line 5 of sor.fil) the name of a new file, or remove micro.par if it may go\n"},
      {"lines 2 and 4 swapped after a first run",
       [](RunFiles& f, const TempDir& d) {
         runOnce(f, d);
         std::swap(f.sor[1], f.sor[3]);
       },
       " error - microbial output file rain.dat is a file no run wrote: it begins \"BEGIN GAUGE1\", where the program "
       "begins its microbial output file with \"Plane Element\""},
      {"three blank lines after line 1",
       [](RunFiles& f, const TempDir&) { f.sor.insert(f.sor.begin() + 1, {"", "", ""}); },
       " error - S2shell\n Can't open the microbial parameter file: " + MIC_LINE_3 + "\n"},
      {"line 4 blank", [](RunFiles& f, const TempDir&) { f.sor[3] = ""; },
       " error - cannot create microbial output file: line 4 of sor.fil is blank; it must hold the name of the file the "
       "microbial rows go to\n"},
      {"line 5 blank", [](RunFiles& f, const TempDir&) { f.sor[4] = ""; },
       " error - cannot create output file: line 5 of sor.fil is blank; it must hold the name of the output file\n"},
      {"output file a folder",
       [](RunFiles& f, const TempDir& d) {
         f.sor[4] = "results";
         std::filesystem::create_directory(d / "results");
       },
       " error - cannot create output file results: it is a folder, not a file (line 5 of sor.fil)\n"},
      {"output file in a folder that does not exist", [](RunFiles& f, const TempDir&) { f.sor[4] = "runs/hill.out"; },
       " error - cannot create output file runs/hill.out: the folder "},
      {"parameter file a folder",
       [](RunFiles& f, const TempDir& d) {
         f.sor[0] = "params";
         std::filesystem::create_directory(d / "params");
       },
       " error - S2shell\n Can't open params: it is a folder, not a file (line 1 of sor.fil, the parameter file)\n"},
      {"parameter file misspelt", [](RunFiles& f, const TempDir&) { f.sor[0] = "hil.par"; },
       " error - S2shell\n Can't open hil.par: No such file or directory (line 1 of sor.fil, the parameter file)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slip);
    TempDir dir;
    RunFiles f;
    row.change(f, dir);
    f.write(dir);
    std::map<std::string, std::string> before = filesOf(dir);
    before.erase("sor.fil");
    const ProgramResult r = runProgram(dir.path, "", TIME_BOUND_S);
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.out.find(row.message), std::string::npos) << row.message << "\nconsole:\n" << r.out;
    std::map<std::string, std::string> after = filesOf(dir);
    after.erase("sor.fil");
    EXPECT_EQ(after, before) << "a file was written, changed or removed";
    EXPECT_EQ(readLines(dir / "sor.fil").size(), f.sor.size()) << "sor.fil is not rewritten";
  }
}

// The dialogue takes the same care, and says which answer holds the name.
TEST(RunFileSafety, TheDialogueNamesTheAnswerAndWritesNothing) {
  TempDir dir;
  RunFiles f;
  f.write(dir);
  std::filesystem::remove(dir / "sor.fil");
  const std::map<std::string, std::string> before = filesOf(dir);
  // Parameter, rainfall, output file, ..., microbial parameter and output file:
  // the output file answered with the microbial parameter file's name.
  const std::string typed = "hill.par\nrain.dat\nmicro.par\nTest\n60\n1\nn\nn\nn\nn\nn\nhill.out\nmicro.out\n";
  const ProgramResult r = runProgram(dir.path, typed, TIME_BOUND_S);
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.out.find(" Can't open hill.out: No such file or directory (the answer to Microbial parameter file, the "
                       "microbial parameter file)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(filesOf(dir), before) << "nothing written, sor.fil neither";
}

// Editors may save sor.fil and the other inputs with a UTF-8 byte-order mark;
// the run reads them as the same files without it.
TEST(RunFileSafety, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  TempDir plain, marked;
  RunFiles f;
  f.write(plain);
  ASSERT_EQ(runProgram(plain.path, "", TIME_BOUND_S).exit_status, 0);
  f.sor[0] = bom + f.sor[0];
  f.par = bom + f.par;
  f.rain = bom + f.rain;
  f.mic = bom + f.mic;
  f.write(marked);
  const ProgramResult r = runProgram(marked.path, "", TIME_BOUND_S);
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(readFile(marked / "hill.out"), readFile(plain / "hill.out"));
  EXPECT_EQ(readFile(marked / "micro.out"), readFile(plain / "micro.out"));
}
