// The fixed-column edits every output goes through.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "format/format.h"

TEST(Format, FixedPoint) {
  struct Case {
    float x;
    int w, d;
    const char* text;
  };
  // Minus zero prints without a sign, while -0.001 keeps its sign although its digits round to
  // zero.
  const Case cases[] = {
      {1234.5678f, 10, 3, "  1234.568"},
      {0.05f, 10, 7, " 0.0500000"},
      {0.0f, 10, 7, " 0.0000000"},
      {-0.0f, 6, 2, "  0.00"},
      {-0.001f, 6, 2, " -0.00"},       // negative values keep their sign
      {0.5f, 4, 3, ".500"},            // no room for the 0 before the point
      {0.5f, 5, 3, "0.500"},
      {-0.5f, 5, 3, "-.500"},
      {123.4f, 10, 7, "123.4000015"},  // too wide for its field: the field widens
      {-1234.5f, 6, 2, "-1234.50"},
      {2.5f, 4, 0, "  3."},            // halves away from zero
      {-2.5f, 4, 0, " -3."},
      {0.125f, 5, 2, " 0.13"},
      {0.375f, 5, 2, " 0.38"},
      {25000000.0f, 10, 0, " 25000000."},
      {9.9999f, 6, 2, " 10.00"},
      {999.96f, 6, 1, "1000.0"},
      {0.006f, 5, 2, " 0.01"},
      {0.004f, 5, 2, " 0.00"},
      {1.0e-20f, 8, 4, "  0.0000"},
      {3.0e38f, 10, 0, "300000000549775575777803994281145270272."},
      {12.5f, 6, 1, "  12.5"},
      {0.1f, 12, 10, "0.1000000015"},  // the exact value of the float 0.1
  };
  for (const Case& c : cases) EXPECT_EQ(fmtF(c.x, c.w, c.d), c.text) << c.x << " F" << c.w << "." << c.d;
}

// The mantissa lies from 0.1 to below 1, so 1.5e9 is written 0.1500 with exponent 10, not 9.
TEST(Format, Exponent) {
  EXPECT_EQ(fmtE(1.5e9f, 10, 4), "0.1500E+10");
  EXPECT_EQ(fmtE(-2.0e8f, 10, 4), "-.2000E+09") << "the leading 0 goes when the width is short";
  EXPECT_EQ(fmtE(-2.0e8f, 11, 4), "-0.2000E+09");
  EXPECT_EQ(fmtE(0.0f, 10, 4), "0.0000E+00");
  EXPECT_EQ(fmtE(1.0e-30f, 10, 4), "0.1000E-29");
  // 99995 is 0.99995E+05; the tie at four digits rounds up to 1.0000, which becomes 0.1000 with
  // the exponent raised to 6.
  EXPECT_EQ(fmtE(99995.0f, 10, 4), "0.1000E+06") << "rounding carries into the exponent";
  EXPECT_EQ(fmtE(1.5e9f, 8, 4), ".1500E+10") << "the field widens";
}

// The rounded value picks the form: from 0.1 to below 10^d it is fixed with d significant digits
// and four blanks in place of the exponent, otherwise exponential. Zero takes the fixed form.
TEST(Format, General) {
  struct Case {
    float x;
    int w, d;
    const char* text;
  };
  // With d = 4, 9999.6 rounds to 10000, which needs five digits, so it switches to the exponent
  // form.
  const Case cases[] = {
      {0.5f, 12, 4, "  0.5000    "},
      {12345.6f, 13, 4, "   0.1235E+05"},
      {0.0f, 12, 4, "   0.000    "},
      {1234.5f, 12, 4, "   1235.    "},
      {0.05f, 14, 6, "  0.500000E-01"},
      {0.099996f, 12, 4, "  0.1000    "},   // rounds into the fixed range
      {9999.6f, 12, 4, "  0.1000E+05"},     // rounds out of it
      {1.0f, 14, 6, "   1.00000    "},
      {-3.25f, 13, 5, "  -3.2500    "},
      {123456.0f, 14, 6, "   123456.    "},
      {1234567.0f, 14, 6, "  0.123457E+07"},
      {2.0e-7f, 13, 4, "   0.2000E-06"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmtG(c.x, c.w, c.d), c.text) << c.x << " G" << c.w << "." << c.d;
}

TEST(Format, IntegersTextsAndSpecialValues) {
  EXPECT_EQ(fmtI(42, 3), " 42");
  EXPECT_EQ(fmtI(-5, 3), " -5");
  EXPECT_EQ(fmtI(1000, 3), "1000") << "the field widens";
  EXPECT_EQ(fmtI(12345, 4), "12345") << "an element ID of five digits in a four-column label";
  // The put functions append to the same string, so the expected text depends on the call order: "
  // abc", "abc", two blanks, " T", "ab  ".
  std::string s;
  putA(s, "abc", 5);
  putA(s, "abcdef", 3);
  putX(s, 2);
  putL(s, true, 2);
  putPadded(s, "ab", 4);
  EXPECT_EQ(s, "  abcabc   Tab  ");
  // holdsNonFinite in the fuzz harness searches outputs for these exact spellings, so they must
  // change together.
  EXPECT_EQ(fmtF(std::numeric_limits<float>::quiet_NaN(), 6, 2), "   NaN");
  EXPECT_EQ(fmtF(std::numeric_limits<float>::infinity(), 2, 0), "Inf");
  EXPECT_EQ(rtrim("ab  "), "ab");
  EXPECT_EQ(ltrim("  ab"), "ab");
}
