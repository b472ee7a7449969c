// The rounding of the edits by integer arithmetic against the exact decimal
// expansion: the same number for every value. putF, putE and putG write their
// fields from the rounded number alone, so the same number gives the same field.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format/rounding.h"

namespace {

// The number a rounding stands for: its digits without trailing zeros and the
// exponent, "0" for zero, "*" for a field of stars.
std::string number(const Rounded& r) {
  if (r.too_wide) return "*";
  int n = r.n;
  while (n > 0 && r.d[n - 1] == '0') --n;
  if (n == 0) return "0";
  return std::string(r.d, static_cast<std::size_t>(n)) + "e" + std::to_string(r.e);
}

// The digits as the field gets them: significant roundings keep all d digits.
std::string digits(const Rounded& r) {
  return std::string(r.d, static_cast<std::size_t>(r.n)) + "e" + std::to_string(r.e);
}

std::string text(double a) {
  char s[32];
  std::snprintf(s, sizeof s, "%.17g", a);
  return s;
}

testing::AssertionResult same(const std::string& fast, const std::string& exact, double a, int d, const char* what) {
  if (fast == exact) return testing::AssertionSuccess();
  return testing::AssertionFailure() << text(a) << " to " << d << what << ": " << fast << ", exactly " << exact;
}

testing::AssertionResult sameDecimals(double a, int d) {
  return same(number(roundDecimals(a, d)), number(roundDecimalsExact(a, d)), a, d, " decimals");
}

testing::AssertionResult sameSignificant(double a, int d) {
  return same(digits(roundSignificant(a, d)), digits(roundSignificantExact(a, d)), a, d, " significant digits");
}

// a at d decimals and, for 1 <= d <= 60, at d significant digits.
testing::AssertionResult sameRounding(double a, int d) {
  testing::AssertionResult r = sameDecimals(a, d);
  if (r && d >= 1 && d <= 60) return sameSignificant(a, d);
  return r;
}

// A decimal text as the nearest float and double, with their neighbours.
std::vector<double> nearest(const char* text) {
  const float f = std::strtof(text, nullptr);
  const double g = std::strtod(text, nullptr);
  return {static_cast<double>(f), static_cast<double>(std::nextafter(f, 0.0f)),
          static_cast<double>(std::nextafter(f, FLT_MAX)), g, std::nextafter(g, 0.0), std::nextafter(g, DBL_MAX)};
}

}  // namespace

TEST(Rounding, TrickyValuesRoundAsTheExactExpansionDoes) {
  const float floats[] = {
      0.375f,
      2.675f,         // just below the tie in binary: 2.67499995...
      1.005f,         // 1.00499999...
      0.1f,           // 0.100000001490116...: zeros, then digits
      0.3f,
      9.9999f,
      999.96f,
      99995.0f,
      123456789.0f,
      1.0e-20f,
      FLT_MIN,
      FLT_TRUE_MIN,   // subnormal: 105 significant digits
      FLT_MAX,
  };
  std::vector<double> values = {
      0.0,
      0.125,          // exact ties at 2 decimals, 2 digits
      2.5,
      0.1,
      1.0 - 0x1p-24,  // 0.99999994039...: nines that carry
      1.0 - 0x1p-53,  // fifteen nines
      1.0 + 0x1p-23,
      0.5 + 0x1p-53,  // a tie at one digit, above it far down the expansion
      0.05,           // 0.05000000000000000277: just above the tie of 1 decimal
      DBL_MIN,
      std::numeric_limits<double>::denorm_min(),
      DBL_MAX,
      1.0e23,         // 99999999999999991611392
      0x1p63,
      0x1p100,
  };
  for (float f : floats) values.push_back(static_cast<double>(f));
  // texts at ties of decimal places and digit counts, and long runs of 9s and 0s
  for (const char* t : {"0.5", "1.5", "0.05", "0.0005", "12345.5", "0.45", "0.4999999", "0.5000001", "999.95",
                        "9.5e-5", "3.5e10", "7.5e-30", "0.99999999", "1.00000001", "4.4999999999999999",
                        "5.0000000000000001e-7", "6.25e-3", "1.953125e-3"})
    for (double v : nearest(t)) values.push_back(v);
  for (double a : values)
    for (int d = 0; d <= 64; ++d) ASSERT_TRUE(sameRounding(std::fabs(a), d));
}

TEST(Rounding, RandomFloatsAndDoublesRoundAsTheExactExpansionDoes) {
  std::mt19937_64 rng(20240518);
  auto decimals = [&] { return static_cast<int>(rng() % 8 == 0 ? rng() % 64 : rng() % 16); };
  // floats by their bits: every exponent alike
  for (int k = 0; k < 1000000; ++k) {
    const auto bits = static_cast<std::uint32_t>(rng());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    ASSERT_TRUE(sameRounding(std::fabs(static_cast<double>(f)), decimals()));
  }
  // doubles of the sizes outputs hold, 1e-12 to 1e12
  std::uniform_real_distribution<double> exponent(-12.0, 12.0);
  for (int k = 0; k < 500000; ++k) {
    const double g = std::pow(10.0, exponent(rng));
    ASSERT_TRUE(sameRounding(g, decimals()));
    ASSERT_TRUE(sameRounding(static_cast<double>(static_cast<float>(g)), decimals()));
  }
  // ties: n random digits and a 5 at decimal place p, as the floats and doubles
  // nearest to them and their neighbours, rounded at the 5 and next to it
  for (int k = 0; k < 100000; ++k) {
    const int n = 1 + static_cast<int>(rng() % 12), p = static_cast<int>(rng() % 40) - 15;
    std::string tie = std::to_string(1 + rng() % 9);
    while (static_cast<int>(tie.size()) < n) tie += static_cast<char>('0' + rng() % 10);
    tie += "5e" + std::to_string(-p);
    for (double v : nearest(tie.c_str()))
      for (int step : {-1, 0, 1}) {
        if (p - 1 + step >= 0) {
          ASSERT_TRUE(sameDecimals(v, p - 1 + step));
        }
        if (n + step >= 1) {
          ASSERT_TRUE(sameSignificant(v, n + step));
        }
      }
  }
}
