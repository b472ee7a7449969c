// Block reader and value getters.
#include <gtest/gtest.h>

#include <cmath>

#include "input/reader.h"
#include "tests/support/test_support.h"

using namespace testing_support;

namespace {

// Reads the blocks of a file one after another.
struct BlockFile {
  // Members are destroyed in reverse order, so the folder outlives the channels that have a file
  // open in it.
  TempDir dir;
  Channels ch;
  BlockText block;
  explicit BlockFile(const std::string& text) {
    ch.dir = dir.path;
    writeFile(dir / "f.par", text);
    EXPECT_TRUE(openRead(ch, PAR_UNIT, "f.par"));
  }
  // Each call goes on from where the last one left the file and refills the same block, so earlier
  // contents must be checked before the next call. The -1 is no status of READER and shows up if
  // none is set.
  int next(std::string& name, int width = 10) {
    int status = -1;
    READER(ch, PAR_UNIT, block, name, width, status);
    return status;
  }
};

float realOf(const BlockText& b, const char* key, int n, int& status) {
  // -999 comes back when GETR stores nothing; the getter tests use it to check that a failed
  // lookup leaves the result alone.
  float v = -999.0f;
  GETR(b, key, n, v, status);
  return v;
}

}  // namespace

// In the block text * starts a line, = stands before a value given to a key, and a comma parts
// other words. Comments are dropped, letters become capitals and the name is padded with blanks to
// the width.
TEST(Reader, BlockTextMarksLineStartsValuesAndOtherWords) {
  BlockFile f("begin plane\n  ID = 3   L = 22.5\n  X  Y\n  1  2 ! a comment\n  3  4\nEND plane\n");
  std::string name;
  ASSERT_EQ(f.next(name), 0);
  EXPECT_EQ(name, "PLANE     ");
  EXPECT_EQ(f.block.text, "*ID=3,L=22.5*X,Y*1,2*3,4");
  EXPECT_EQ(f.next(name), 1) << "nothing but the end of the file follows";
}

// Status 0 is a block read whole, 1 the end of the file with no further block, 2 a fault in the
// layout. With 1 the name is untouched; with 2 it is blank unless a BEGIN line had already given
// one.
TEST(Reader, Statuses) {
  struct Case {
    const char* what;
    const char* text;
    int status;
    const char* name;
  };
  const Case cases[] = {
      {"only comments and blank lines", "! comment\n\n   \n  ! more\n", 1, "unchanged "},
      {"BEGIN in any case", "Begin Plane\nEND\n", 0, "PLANE     "},
      {"BEGINNING opens NING", "BEGINNING X\nEND\n", 0, "NING      "},
      {"the name may stand behind a !", "BEGIN ! G1\nEND\n", 0, "G1        "},
      {"long names are cut to the width", "BEGIN ABCDEFGHIJKL\nEND\n", 0, "ABCDEFGHIJ"},
      {"a bad first word outside a block", "X = 1\nBEGIN A\nEND\n", 2, "          "},
      {"BEGIN without a name", "BEGIN   \nEND\n", 2, "          "},
      {"ENDS does not close a block", "BEGIN A\nENDS\n", 2, "A         "},
      {"END only as the first word", "BEGIN A\nX END\n", 2, "A         "},
      {"END followed by a tab closes a block", "BEGIN A\nEND\tA\n", 0, "A         "},
      {"a tab before the name of a block", "BEGIN\tA\nEND\n", 0, "A         "},
      {"a BEGIN line inside a block: no END line", "BEGIN A\n X = 1\nBEGIN B\nEND B\n", 2, "A         "},
  };
  for (const Case& c : cases) {
    BlockFile f(c.text);
    std::string name = "unchanged ";
    EXPECT_EQ(f.next(name), c.status) << c.what;
    EXPECT_EQ(name, c.name) << c.what;
  }
}

// Only the bad line is used up, so a caller can go on after status 2 and still get the next block.
TEST(Reader, BadFirstWordLeavesTheFilePositionedAfterItsLine) {
  BlockFile f("NOT A BLOCK\nBEGIN B\n K = 1\nEND\n");
  std::string name;
  EXPECT_EQ(f.next(name), 2);
  EXPECT_EQ(f.next(name), 0);
  EXPECT_EQ(name, "B         ");
}

TEST(Reader, FaultsNameTheBlockItsFirstLineAndTheLineOfTheFault) {
  struct Case {
    const char* what;
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"the END line missing before the next block", "! hill\nBEGIN GLOBAL\n C = 1\n\nBEGIN PLANE\nEND\n",
       "parameter file f.par: block GLOBAL, which begins on line 2, has no END line before the BEGIN line 5"},
      {"the END line missing at the end of the file", "BEGIN PLANE\n ID = 1\n",
       "parameter file f.par: block PLANE, which begins on line 1, has no END line before the end of the file"},
      {"words outside a block", "\nstray words\n",
       "parameter file f.par: line 2 stands outside every block and is not a BEGIN line (outside blocks only "
       "blank and comment lines may stand)"},
      {"a BEGIN line without a name", "BEGIN\nEND\n", "parameter file f.par: the BEGIN line 1 gives the block no name"},
      {"no block at all", "! only a comment\n", "parameter file f.par holds no block"},
  };
  for (const Case& c : cases) {
    BlockFile f(c.text);
    std::string name;
    // The status is not needed: READER leaves what blockFault reports in the block itself.
    f.next(name);
    EXPECT_EQ(blockFault(f.block), c.fault) << c.what;
  }
}

TEST(Reader, BlockTextLimitIs99998Characters) {
  // 9,999 words of nine letters (ten characters each with their separator),
  // ten to a line, and a last word of seven (8,999,998 + 8 = 99,998) or eight letters.
  auto blockOf = [](int last_len) {
    // Each word takes its letters and one mark: 9,999 * 10 = 99,990, and a last word of seven
    // letters adds 8 to make 99,998. Eight letters make 99,999, one too many.
    std::string t = "BEGIN BIG\n";
    for (int w = 0; w < 9999; ++w) t += (w % 10 == 9) ? "ABCDEFGHI\n" : "ABCDEFGHI ";
    // The last of the 9,999 words is followed by a blank, as 9,999 is no multiple of ten, so its
    // line still has to be ended.
    t.push_back('\n');
    t.append(static_cast<std::size_t>(last_len), 'Z');
    t.append("\nEND\n");
    return t;
  };
  {
    BlockFile f(blockOf(7));
    std::string name;
    EXPECT_EQ(f.next(name), 0);
    EXPECT_EQ(f.block.text.size(), 99998u);
  }
  {
    BlockFile f(blockOf(8));
    std::string name;
    // Status 3 is kept for a block that is too long; its name is still given so that a message can
    // use it.
    EXPECT_EQ(f.next(name), 3);
    EXPECT_EQ(name, "BIG       ");
  }
}

TEST(Reader, OnlyColumnsUpTo200AreExamined) {
  // Columns 196 to 200 hold ABCDE; a word that crosses the limit is cut there, not dropped.
  std::string line = std::string(195, ' ') + "ABCDEFGHIJ";  // word starts at column 196
  BlockFile f("BEGIN A\n" + line + "\nEND\n");
  std::string name;
  ASSERT_EQ(f.next(name), 0);
  EXPECT_EQ(f.block.text, "*ABCDE");
}

// In key form n picks a value from the list after the key; in table form it picks the row under
// the heading, so Y with n = 2 is the 4 of the second row. 0 means the same as 1. Status 1 is an
// unknown key, 2 a key without an nth value.
TEST(Getters, KeyFormAndTableForm) {
  BlockFile f("BEGIN P\n W = 1 2 3\n V = 12,5\n ID = 3   L = 22.5\n X  Y\n 1  2\n 3  4\nEND\n");
  std::string name;
  ASSERT_EQ(f.next(name), 0);
  struct Case {
    const char* key;
    int n;
    int status;
    float value;
  };
  const Case cases[] = {
      {"L", 1, 0, 22.5f}, {"L", 0, 0, 22.5f}, {"l", 1, 0, 22.5f}, {"L", 2, 2, -999.0f},
      {"Y", 2, 0, 4.0f},  {"Y", 1, 0, 2.0f},  {"X", 2, 0, 3.0f},  {"Y", 3, 2, -999.0f},
      {"W", 3, 0, 3.0f},  {"W", 4, 2, -999.0f}, {"V", 1, 0, 12.0f}, {"V", 2, 0, 5.0f},
      {"Q", 1, 1, -999.0f}, {"ID", 2, 2, -999.0f},
  };
  for (const Case& c : cases) {
    int status = -1;
    float v = realOf(f.block, c.key, c.n, status);
    EXPECT_EQ(status, c.status) << c.key << " n=" << c.n;
    EXPECT_EQ(v, c.value) << c.key << " n=" << c.n;
  }
}

TEST(Getters, MatchingRules) {
  BlockFile f(
      "BEGIN G\n CHR = Y  CLEN = 10\n NELE = 4.9  NEG = -4.9\n A = B\n E = 1.5E3\n"
      " FI = c:\\runs\\out3.txt\nEND\n");
  std::string name;
  ASSERT_EQ(f.next(name), 0);
  int status = -1;
  // The search stops at the first word that begins with the key. CHR holds Y, which is no number,
  // and the later CLEN = 10 is not tried.
  realOf(f.block, "C", 0, status);
  EXPECT_EQ(status, 3) << "C is matched by CHR, the first word beginning with C";
  int i = 0;
  GETI(f.block, "NE", 0, i, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(i, 4) << "NELE = 4.9 truncates to 4";
  // The full key passes over NELE, which stands first but does not begin with NEG.
  GETI(f.block, "NEG", 0, i, status);
  EXPECT_EQ(i, -4) << "toward zero";
  realOf(f.block, "B", 0, status);
  EXPECT_EQ(status, 1) << "a word standing only as a value is not a key";
  EXPECT_EQ(realOf(f.block, "E", 0, status), 1500.0f);
  EXPECT_EQ(status, 0) << "1.5E3 is a number";
  std::string s;
  int len = 0;
  // The result is filled with blanks to the width asked for, here 16 characters and 4 blanks.
  GETS(f.block, "FI", 0, s, 20, len, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s, "C:\\RUNS\\OUT3.TXT    ");
  EXPECT_EQ(len, 16);
  GETS(f.block, "FI", 0, s, 5, len, status);
  EXPECT_EQ(s, "C:\\RU");
  // The length is that of the whole word even when the text is cut to 5, so a caller can tell that
  // something was lost.
  EXPECT_EQ(len, 16);
}

TEST(Getters, TheSignOfAnExponentBelongsToItsNumber) {
  BlockFile f("BEGIN P\n KS = 1.0E+01  G = 1e+2  X = 10 + 5  Y = A+B  W = 5E+X\nEND\n");
  std::string name;
  ASSERT_EQ(f.next(name), 0);
  // The + stays only between an E that ends a number and a digit. In 5E+X no digit follows, so the
  // word breaks there as it does in A+B.
  EXPECT_EQ(f.block.text, "*KS=1.0E+01,G=1E+2,X=10,5,Y=A,B,W=5E,X");
  int status = -1;
  EXPECT_EQ(realOf(f.block, "KS", 0, status), 10.0f);
  EXPECT_EQ(realOf(f.block, "G", 0, status), 100.0f);
  EXPECT_EQ(realOf(f.block, "X", 2, status), 5.0f) << "elsewhere a + separates words";
}

TEST(Getters, EmptyBlockFindsNothingAndResultsStayUnchanged) {
  BlockFile f("BEGIN E\nEND\n");
  std::string name;
  // A block with no lines is valid and gives status 0; it is the getters that report the missing
  // key.
  ASSERT_EQ(f.next(name), 0);
  EXPECT_TRUE(f.block.text.empty());
  int status = -1;
  float v = realOf(f.block, "L", 0, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(v, -999.0f);
  int i = 17;
  GETI(f.block, "ID", 0, i, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(i, 17);
}

TEST(Getters, ValuesBeyondTheNumberRangeAreNotNumbers) {
  // 45 nines fit in double precision but not in single, so it is GETR, not the conversion, that
  // has to refuse them.
  std::string huge(45, '9');
  BlockFile f("BEGIN H\n R = " + huge + "\n I = 99999999999\nEND\n");
  std::string name;
  ASSERT_EQ(f.next(name), 0);
  int status = -1;
  realOf(f.block, "R", 0, status);
  EXPECT_EQ(status, 3);
  int i = 0;
  GETI(f.block, "I", 0, i, status);
  EXPECT_EQ(status, 3);
}

// Blank text, a lone sign and a lone point all count as 0 with status 0; status 1 is kept for text
// that is malformed. A caller that must tell an empty value from a zero cannot do so from this
// result.
TEST(Streal8, Conversions) {
  struct Case {
    const char* text;
    int status;
    double value;
  };
  const Case cases[] = {
      {"12.5", 0, 12.5},   {"  -3  ", 0, -3.0}, {"+7", 0, 7.0},      {"", 0, 0.0},
      {"+", 0, 0.0},       {"-", 0, 0.0},       {".", 0, 0.0},       {".25", 0, 0.25},
      {"100.", 0, 100.0},  {"1.2.3", 1, 0.0},   {"1-2", 1, 0.0},     {"--1", 1, 0.0},
      {"\t42\n", 0, 42.0},
      // exponent form: E or D in either case, a sign, digits, after a mantissa with a digit
      {"1.5E3", 0, 1500.0}, {"5E0", 0, 5.0},    {"1.0E+01", 0, 10.0}, {"1E2", 0, 100.0},
      {"-2.5e-2", 0, -0.025}, {"1.0D+01", 0, 10.0}, {".5E1", 0, 5.0},  {"0E400", 0, 0.0},
      {"E5", 1, 0.0},      {".E5", 1, 0.0},     {"1E", 1, 0.0},      {"1E+", 1, 0.0},
      {"1E2.5", 1, 0.0},   {"1E2E3", 1, 0.0},   {"1Q5", 1, 0.0},
  };
  for (const Case& c : cases) {
    double v = 0.0;
    int status = -1;
    STREAL8(c.text, v, status);
    EXPECT_EQ(status, c.status) << "'" << c.text << "'";
    if (c.status == 0) {
      EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
    }
  }
  double v = 0.0;
  int status = -1;
  // The conversion gives a double that the getters narrow, so the value must still round to the
  // same float as the literal.
  STREAL8("0.1", v, status);
  EXPECT_EQ(static_cast<float>(v), 0.1f);
  STREAL8("1.0E-01", v, status);
  EXPECT_EQ(static_cast<float>(v), 0.1f) << "the exponent form gives the same single-precision value";
  STREAL8("1E400", v, status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::isfinite(v)) << "a number beyond double precision: the getters call it out of range";
}

// Lookups work on the capitals of the block text, but messages show the words as they stand in the
// file. "Read as" is added when the key asked for is shorter than the word that matched, and n = 0
// names the first value.
TEST(Getters, MessagesQuoteTheWordsAsTyped) {
  BlockFile f(
      "BEGIN PLANE\n KS = 5mm  Ksat2 = 1, 3x  G = 1E39\n CHR = y CLEN = 5\n TIME DEPTH\n 0 0\n 10 abc\nEND\n");
  std::string name;
  ASSERT_EQ(f.next(name), 0);
  EXPECT_EQ(valueFault(f.block, "KS", 1), "KS = 5mm is not a number");
  EXPECT_EQ(valueFault(f.block, "KSAT2", 2), "Ksat2 (value 2) = 3x is not a number");
  EXPECT_EQ(valueFault(f.block, "G", 0), "G = 1E39 is out of range");
  EXPECT_EQ(valueFault(f.block, "C", 0), "CHR (read as C) = y is not a number");
  EXPECT_EQ(valueFault(f.block, "D", 2), "DEPTH (row 2, read as D) = abc is not a number");
  // DEPTH is the second column, so row 2 gives abc for D above and 10 for T here.
  EXPECT_EQ(keyText(f.block, "T", 2), "TIME (row 2, read as T) = 10");
  // keyFault puts the file and the caller's name for the block in front of the text of valueFault.
  EXPECT_EQ(keyFault(f.block, "plane 2", "KS", 1), "parameter file f.par, plane 2: KS = 5mm is not a number");
}

TEST(Alpha, WordCharacters) {
  for (char c : std::string("AZ09-./:\\_")) EXPECT_TRUE(ALPHA(c)) << c;
  // Small letters are no word characters, so text has to go through UPPER before ALPHA is asked
  // about it.
  for (char c : std::string("az =,*!\t\"'#")) EXPECT_FALSE(ALPHA(c)) << c;
  std::string t = "abc-XYZ 12";
  UPPER(t);
  EXPECT_EQ(t, "ABC-XYZ 12");
}
