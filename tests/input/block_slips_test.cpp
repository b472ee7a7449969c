// Slips of a block's typed lines that the getters would take as values.
#include <gtest/gtest.h>

#include "input/block_slips.h"
#include "input/free_format.h"
#include "tests/input/one_block.h"

using namespace testing_support;

namespace {

const std::vector<std::string_view> KEYS = {"ID", "L", "W", "SL", "LAM", "MA", "KS", "G", "DI", "THI", "PR", "FI",
                                            "T", "D"};

// The slips of the one block of a file holding the given lines (the block's
// first line is line 2 of the file), "stop: " or "warn: " before each.
std::vector<std::string> slipsOf(const std::string& lines, int layers) {
  std::vector<std::string> found;
  for (const BlockSlip& s : blockSlips(oneBlock(lines), BlockKeyShape{KEYS, {"T", "D"}, {"KS", "G", "DI"}, layers}))
    found.push_back((s.stop ? "stop: " : "warn: ") + s.text);
  return found;
}

}  // namespace

TEST(BlockSlips, EachSlipInTheBlocksOwnWords) {
  struct Case {
    const char* what;
    const char* lines;
    int layers;
    std::vector<std::string> slips;
  };
  const Case cases[] = {
      {"sound keys, exponents, lists, a comma list and a table", " ID = 2  L = 1.5E+01  SL = 1.0e-1, KS = 5, 2\n"
                                                                  " T = 0,10,20  D = 0 5 7\n T D\n 0 0\n 10 5\n", 2, {}},
      {"a number run into the next key", " KS = 5DI = 0.25\n", 1,
       {"stop: KS = 5DI = 0.25 (line 2): 5DI begins with a number and goes on with letters, so the run would take KS "
        "for a key with no value and 5DI for another key; a blank is missing: KS = 5  DI = 0.25"}},
      {"a number that begins a line as a key", " 5DI = 0.25\n", 1,
       {"stop: 5DI = 0.25 (line 2): 5DI begins with a number and goes on with letters, so the run would take it for a "
        "key; a key begins with a letter"}},
      {"an exponent without its E", " SL = 0.8+01\n", 1,
       {"stop: SL = 0.8+01 (line 2) holds a sign inside a number: a sign after a number is no exponent, so the run "
        "would read 0.8 and 01 as two values; write 0.8E+01 (an exponent is written with E or D)"}},
      {"the same in a soil layer's value", " KS = 10+01\n", 2,
       {"stop: KS = 10+01 (line 2) holds a sign inside a number: a sign after a number is no exponent, so the run "
        "would read 10 and 01 as two values; write 10E+01 (an exponent is written with E or D)"}},
      {"a decimal comma in a one-value key", " SL = 0,08\n", 1,
       {"stop: SL = 0,08 (line 2) holds a decimal comma: a comma is no decimal point: it separates values, so the run "
        "would read 0 and 08 as two values; write 0.08"}},
      {"a decimal comma between two layers", " KS = 5,2\n", 2,
       {"warn: KS = 5,2 (line 2) holds a decimal comma: a comma between two digits separates values, so the run reads "
        "5 for the upper soil layer and 2 for the lower; if 5.2 is meant, write a point"}},
      {"a decimal comma on a one-layer plane", " KS = 5,2\n", 1,
       {"warn: KS = 5,2 (line 2) holds a decimal comma: a comma between two digits separates values, and this plane "
        "has one soil layer (no THI), so the run reads KS = 5 and ignores 2; if 5.2 is meant, write a point"}},
      {"a non-breaking space and a bracket", " L = 1\xC2\xA0" "500\n W = 2(0\n", 1,
       {"stop: L = 1\xC2\xA0" "500 (line 2) holds a non-breaking space inside a number: it splits the number, so the "
        "run would read 1 and 500 as two values; write 1500",
        "stop: W = 2(0 (line 3) holds a bracket inside a number: it splits the number, so the run would read 2 and 0 "
        "as two values; write 20"}},
      {"a decimal comma in a table row", " T D\n 20 6,5\n", 1,
       {"stop: the row 20 6,5 (line 3) holds a decimal comma: a comma is no decimal point: it separates values, so "
        "the run would read 6 and 5 as two values; write 6.5"}},
      {"a second value", " SL = 0.08 0.5\n", 1,
       {"warn: SL = 0.08 0.5 (line 2): SL takes one value; the run reads 0.08 and ignores 0.5"}},
      // The soil's own warning names every lower layer's value and THI.
      {"a lower layer's value on one layer", " KS = 5, 50\n", 1, {}},
      {"a third value on two layers", " G = 80 90 100\n", 2,
       {"warn: G = 80 90 100 (line 2): G takes one value for each of the 2 soil layers; the run reads 80 and 90 and "
        "ignores 100"}},
      {"a key with no value before the next key", " KS = G = 80\n", 1,
       {"stop: KS = G = 80 (line 2): KS has no value before the next key, G, so the run would take neither KS nor G; "
        "give KS its value"}},
      {"a key at the end of its line", " KS =\n G = 80\n", 1,
       {"stop: KS = (line 2) has no value: the line ends after \"=\"; give KS its value on the same line"}},
      {"a key word without its value before a key", " G G = 100\n", 1,
       {"stop: G G = 100 (line 2): the word G stands before the first key without \"=\" after it, so the run would "
        "look for the value of G in the line below; remove G or give it its value (G = ...)"}},
      {"a key word among the values of another", " SL = 0.05 MA\n", 1,
       {"stop: SL = 0.05 MA (line 2): the word MA stands among the values of SL without \"=\" after it, so the run would look "
        "for the value of MA in the line below; remove MA or give it its value (MA = ...)"}},
      {"a word before the first key", " plane KS = 5\n", 1,
       {"warn: plane KS = 5 (line 2): the word plane stands before the first key of the line and is ignored"}},
      {"a row with a cell more than its headings", " T D\n 0 0\n 30 10 5\n", 1,
       {"warn: the row 30 10 5 (line 4) has 3 values under the 2 headings T D (line 2): the run ignores 5"}},
      {"a value on the line after its key's \"=\" (one line to the reader)", " SL = 0.05 KS\n = 5\n W\n = 20 30\n", 1,
       {"warn: W = 20 30 (line 4): W takes one value; the run reads 20 and ignores 30"}},
      {"values with no key", " KS = 5\n 50\n", 1, {"warn: the line 50 (line 3) holds values with no key before them and is ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(slipsOf(c.lines, c.layers), c.slips);
  }
}

TEST(BlockSlips, NumberBreaksOfALine) {
  struct Case {
    const char* line;
    std::vector<std::pair<std::size_t, NumberBreakKind>> breaks;  // column and kind
    std::vector<std::string> meant;
  };
  const Case cases[] = {
      {"KS = 5,2", {{6, NumberBreakKind::comma}}, {"5.2"}},
      {"KS = 5, 2  T = 0 ,1", {}, {}},
      {"SL = .8+01 and 1.5E+3", {{7, NumberBreakKind::sign}}, {".8E+01"}},
      {"X = 1\xA0" "500 Y = 7(2", {{5, NumberBreakKind::hard_space}, {15, NumberBreakKind::bracket}}, {"1500", "72"}},
      {"W = 1\xC2\xA0" "5", {{5, NumberBreakKind::hard_space}}, {"15"}},
      {"A,1 or 1,A or 1,", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<NumberBreak> found = numberBreaks(c.line);
    ASSERT_EQ(found.size(), c.breaks.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].begin, c.breaks[k].first);
      EXPECT_EQ(found[k].kind, c.breaks[k].second);
      EXPECT_EQ(breakFix(c.line, found[k]), c.meant[k]);
    }
  }
}

TEST(BlockSlips, DecimalCommaOfAFreeFormatNumber) {
  EXPECT_EQ(decimalCommaFault("1,5"), "1,5 holds a decimal comma: a comma ends a number, so the run would read 1; write 1.5");
  EXPECT_EQ(decimalCommaFault("  0,75   ! Ks"),
            "0,75 holds a decimal comma: a comma ends a number, so the run would read 0; write 0.75");
  EXPECT_EQ(decimalCommaFault("1.5"), "");
  EXPECT_EQ(decimalCommaFault("1, 5"), "") << "a comma and a blank end one value and begin the next";
  EXPECT_EQ(decimalCommaFault("1 2,5"), "") << "only the first value is read";
}

TEST(BlockSlips, ABlockTextWithoutItsLinesHasNone) {
  BlockText b;
  b.text = "*KS=5,2";
  EXPECT_TRUE(blockSlips(b, BlockKeyShape{KEYS, {}, {}, 1}).empty());
}
