// The records of the microbial parameter file are matched to the planes by
// their IDs: a record for no plane, two for one plane, a parameter out of its
// range stop the run; records beyond the planes and values beyond a record's
// nineteen are ignored with a warning. Both element loops say the same.
#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

const std::string PARS =
    "BEGIN GLOBAL\n  CLEN = 50  UNITS = METRIC  T = 20\nEND GLOBAL\n"
    "BEGIN PLANE\n  ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03\nEND PLANE\n"
    "BEGIN PLANE\n  ID = 2  L = 50  W = 20  SL = 0.05  MA = 0.03  UP = 1\nEND PLANE\n";
// Plane 1 with a source and rain of microbes, plane 2 carrying them on.
const std::string REC_1 = "1 3 21  0.5 0.1 0.5 0.1 0.2 0 0.6 2e5 0.5 0 1 0.01 0.01 0.02 0 0";
const std::string REC_2 = "2 3 11  0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 0 0 0.01 0 0.02 0 0";
const std::string HEAD = "ID mode nodes P1..P16\n";
const std::string MIC = " microbial parameter file micro.par, ";

// Record 1 with parameter k (1..16) set to value.
std::string rec1With(int k, const std::string& value) {
  std::string fields[19];
  std::istringstream in(REC_1);
  for (auto& f : fields) in >> f;
  fields[2 + k] = value;
  std::string s;
  for (const auto& f : fields) s += f + " ";
  return s;
}

struct Row {
  const char* slip;
  std::string mic;
  int status;
  std::string console;           // a whole line the console must hold
  std::string same_as_mic = "";  // a file whose run must give the same outputs
};

std::string outputs(const std::string& mic, int threads, ProgramResult& r) {
  TempDir dir;
  RunFiles f;
  f.par = PARS;
  f.mic = mic;
  f.write(dir);
  r = runProgram(dir.path, "", 60, {"--threads", std::to_string(threads)});
  if (r.exit_status != 0) return "";
  return readFile(dir / "hill.out") + readFile(dir / "micro.out");
}

}  // namespace

TEST(MicrobialRecords, MatchedToThePlanesByTheirIdsOnEveryThreadCount) {
  const std::string ordered = HEAD + REC_1 + "\n" + REC_2 + "\n";
  const std::vector<Row> rows = {
      {"records in another order", HEAD + REC_2 + "\n" + REC_1 + "\n", 0, "", ordered},
      {"a record for no plane in plane 2's place", HEAD + REC_1 + "\n5 1 21  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 1,
       " error -" + MIC + "record 2 (line 3): ID = 5, and no plane block of hill.par has ID = 5; give each plane the "
       "record with its ID"},
      {"two records for plane 1", HEAD + REC_1 + "\n" + REC_1 + "\n", 1,
       " error -" + MIC + "record 2 (line 3): a second record with ID = 1 (record 1, line 2, has it too); give each "
       "plane one record"},
      {"a plane without its record", HEAD + REC_1 + "\n", 1,
       " error -" + MIC + "record 2: end of file before the element identifier (fewer records than element blocks)"},
      {"a record more than planes", ordered + "3 1 21  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 0,
       " warning - microbial parameter file micro.par holds 3 records for the 2 plane blocks of hill.par: record 3 "
       "(line 4, ID = 3) names no plane and is ignored",
       ordered},
      {"a record of 20 values", HEAD + REC_1 + " 7\n" + REC_2 + "\n", 0,
       " warning -" + MIC + "record 1 (line 2): a record holds 19 values (ID, mode, nodes, P1 to P16); the rest of its "
       "line is ignored: 7",
       ordered},
      {"a record over two lines", HEAD + REC_1.substr(0, 20) + "\n" + REC_1.substr(20) + "\n" + REC_2 + "\n", 0, "",
       ordered},
      {"P8 = 0: no source", HEAD + rec1With(8, "0") + "\n" + REC_2 + "\n", 0, ""},
      {"P8 < 0", HEAD + rec1With(8, "-2e5") + "\n" + REC_2 + "\n", 1,
       " error -" + MIC + "record 1 (line 2), plane 1: P8 = -200000. is outside its range: P8 is 0 or more"},
      {"P11 < 0", HEAD + rec1With(11, "-1") + "\n" + REC_2 + "\n", 1,
       " error -" + MIC + "record 1 (line 2), plane 1: P11 = -1.00000 is outside its range: P11 is 0 or more"},
      {"P14 < 0", HEAD + REC_1 + "\n" + "2 2 11  0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 0 0 0.01 0 -0.5 0 0\n", 1,
       " error -" + MIC + "record 2 (line 3), plane 2: P14 = -0.500000 is outside its range: P14 is 0 or more"},
      {"P5 > 1", HEAD + rec1With(5, "1.5") + "\n" + REC_2 + "\n", 1,
       " error -" + MIC + "record 1 (line 2), plane 1: P5 = 1.50000 is outside its range: P5 is a share of the "
       "infiltration, from 0 to 1"},
      {"negative values without transport", HEAD + REC_1 + "\n2 1 11  -1 0 0 0 0 0 0 -5 0 0 -1 0 0 -1 0 0\n", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slip);
    std::string first;
    for (int threads : {1, 4}) {
      ProgramResult r;
      const std::string out = outputs(row.mic, threads, r);
      EXPECT_EQ(r.exit_status, row.status) << threads << " threads:\n" << r.out;
      if (!row.console.empty()) {
        EXPECT_NE(r.out.find(row.console + "\n"), std::string::npos) << threads << ":\n" << r.out;
      }
      if (!row.same_as_mic.empty()) {
        ProgramResult base;
        EXPECT_EQ(out, outputs(row.same_as_mic, threads, base));
      }
      if (threads == 1) first = r.out;
      else EXPECT_EQ(r.out, first) << "the console differs between 1 and 4 threads";
    }
  }
}
