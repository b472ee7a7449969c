// Free-format numbers of the run file, the multipliers and the microbial records.
#include <gtest/gtest.h>

#include "input/free_format.h"
#include "tests/support/test_support.h"

using namespace testing_support;

// Only the first value of the text is read: it ends at a blank or a comma and what follows is
// ignored, so "60 minutes" gives 60. The exponent may be written with D as well as E, but it needs
// digits.
TEST(FreeFormat, Reals) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"60", true, 60.0f},       {"  1.5  ", true, 1.5f},  {"-2", true, -2.0f}, {"1e-3", true, 1e-3f},
      {"1.5D0", true, 1.5f},     {".5", true, 0.5f},       {"5.", true, 5.0f},  {"2.5E+1", true, 25.0f},
      {"60 minutes", true, 60.0f}, {"0.3,0.4", true, 0.3f}, {"n", false, 0},    {"", false, 0},
      {"   ", false, 0},         {"1e50", false, 0},       {"abc", false, 0},   {"1.2.3", false, 0},
      {"e5", false, 0},          {"1e", false, 0},
  };
  for (const Case& c : cases) {
    float v = -1.0f;
    EXPECT_EQ(freeFormatReal(c.text, v), c.ok) << "'" << c.text << "'";
    // The value is compared only for accepted text; what a refused text leaves in v is not laid
    // down here.
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << "'" << c.text << "'";
    }
  }
}

TEST(FreeFormat, Integers) {
  int v = 0;
  EXPECT_TRUE(parseFreeInt("42", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(parseFreeInt("-7", v));
  EXPECT_EQ(v, -7);
  EXPECT_FALSE(parseFreeInt("1.5", v));
  // This is past 2,147,483,647, the largest 32-bit integer, and must be refused, not wrapped.
  EXPECT_FALSE(parseFreeInt("99999999999", v));
  EXPECT_FALSE(parseFreeInt("", v));
}

// The second argument says whether a whole number was wanted. 3.5e38 fits in double precision but
// lies just above the single-precision limit of about 3.4e38, so the range is judged for a float.
TEST(FreeFormat, RefusedValuesSayWhetherTheyAreNumbersOutOfRange) {
  EXPECT_EQ(freeNumberFault("3.5e38", false), "out of range") << "a number beyond single precision";
  EXPECT_EQ(freeNumberFault("1e400", false), "out of range");
  EXPECT_EQ(freeNumberFault("Inf", false), "not a number");
  EXPECT_EQ(freeNumberFault("1.2.3", false), "not a number");
  EXPECT_EQ(freeNumberFault("99999999999", true), "out of range");
  EXPECT_EQ(freeNumberFault("1.5", true), "not a whole number");
  EXPECT_EQ(firstFreeValue("  60 minutes"), "60");
}

TEST(FreeFormat, TokensRunOverLineEndsAndRecordsStartOnNewLines) {
  TempDir dir;
  Channels ch;
  ch.dir = dir.path;
  writeFile(dir / "m.txt", "1, 2\n\n 3 4 rest\n5,,6\n");
  ASSERT_TRUE(openRead(ch, MIC_PAR_UNIT, "m.txt"));
  FreeFormatInput in;
  std::string t;
  std::vector<std::string> got;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(nextFreeToken(ch, MIC_PAR_UNIT, in, t));
    got.push_back(t);
  }
  skipRestOfLine(in);  // "4 rest" is dropped
  while (nextFreeToken(ch, MIC_PAR_UNIT, in, t)) got.push_back(t);
  // Two commas in a row give an empty token that still counts as read; false comes only at the end
  // of the file.
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "3", "5", "", "6"}));
}
