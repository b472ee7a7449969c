// Fixed-column number editing (called by every writer of the system).
#include "format/format.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "format/rounding.h"

namespace {

// Clamped at 0 because putG passes w - 4, which can be negative and would turn into a huge count
// in the cast.
void stars(std::string& line, int w) { line.append(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

// A field of w columns, widened to n when the text needs more: no digit is lost.
void rightAligned(std::string& line, const char* s, int n, int w) {
  if (w > n) line.append(static_cast<std::size_t>(w - n), ' ');
  line.append(s, static_cast<std::size_t>(n));
}

// Returns true once it has written the field, and the caller must then stop: the rounding
// functions take only finite magnitudes.
bool special(std::string& line, float x, int w) {
  if (std::isfinite(x)) return false;
  const char* t = std::isnan(x) ? "NaN" : (x > 0 ? "Inf" : "-Inf");
  rightAligned(line, t, static_cast<int>(std::strlen(t)), w);
  return true;
}

}  // namespace

// Rounds the magnitude first, then lays its digits around the point: 3.14159 with w = 10, d = 4
// gives digits 31416 and e = 1, so 3.1416 after four blanks.
void putF(std::string& line, float x, int w, int d) {
  if (special(line, x, w)) return;
  if (d < 0) d = 0;
  bool neg = x < 0.0f;
  const Rounded r = roundDecimals(std::fabs(static_cast<double>(x)), d);
  if (r.too_wide) {
    stars(line, w);
    return;
  }
  const char* kept = r.d;
  const int n = r.n, e = r.e;
  // Integer part: digits of positions e-1 .. 0; fraction: the next d digits.
  char s[160];
  int k = 0;
  if (neg) s[k++] = '-';
  int int_digits = e > 0 ? e : 0;
  int lead = k;
  // With no kept digits e says nothing, so the value is written as zero.
  if (n == 0) int_digits = 0;
  for (int i = 0; i < int_digits; ++i) s[k++] = i < n ? kept[i] : '0';
  bool zero_int = int_digits == 0;
  s[k++] = '.';
  // Places outside the kept digits read 0: 0.00123 with d = 4 keeps 12 with e = -2, so idx runs
  // from -2 to 1 and gives 0012.
  for (int j = 0; j < d; ++j) {
    // decimal place j+1 holds digit index e + j
    int idx = e + j;
    s[k++] = (n > 0 && idx >= 0 && idx < n) ? kept[idx] : '0';
  }
  // The leading 0 is optional and never widens the field: 0.5 with d = 1 is 0.5 in three columns
  // but .5 in two.
  if (zero_int && k + 1 <= w) {
    // room for the 0 before the point
    std::memmove(s + lead + 1, s + lead, static_cast<std::size_t>(k - lead));
    s[lead] = '0';
    ++k;
  }
  rightAligned(line, s, k, w);
}

namespace {

// Needs at least d digits in kept. 12345 with d = 4 and w = 12 becomes 0.1235E+05 after two
// blanks.
void putExp(std::string& line, bool neg, const char* kept, int d, int e, int w) {
  char s[160];
  int k = 0;
  if (neg) s[k++] = '-';
  int lead = k;
  s[k++] = '.';
  for (int i = 0; i < d; ++i) s[k++] = kept[i];
  int ae = e < 0 ? -e : e;
  // Dropping the E for three-digit exponents keeps the exponent part at four columns. A float's
  // exponent here stays within -44 to 39, so putE and putG take this first branch.
  if (ae <= 99) {
    s[k++] = 'E';
    s[k++] = e < 0 ? '-' : '+';
    s[k++] = static_cast<char>('0' + ae / 10);
    s[k++] = static_cast<char>('0' + ae % 10);
  } else if (ae <= 999) {
    s[k++] = e < 0 ? '-' : '+';
    s[k++] = static_cast<char>('0' + ae / 100);
    s[k++] = static_cast<char>('0' + (ae / 10) % 10);
    s[k++] = static_cast<char>('0' + ae % 10);
  } else {
    stars(line, w);
    return;
  }
  if (k + 1 <= w) {
    std::memmove(s + lead + 1, s + lead, static_cast<std::size_t>(k - lead));
    s[lead] = '0';
    ++k;
  }
  rightAligned(line, s, k, w);
}

}  // namespace

void putE(std::string& line, float x, int w, int d) {
  if (special(line, x, w)) return;
  if (d < 1) d = 1;
  // 60 is the most digits roundSignificant accepts.
  if (d > 60) d = 60;
  const Rounded r = roundSignificant(std::fabs(static_cast<double>(x)), d);
  putExp(line, x < 0.0f, r.d, d, r.e, w);
}

// The form is chosen from the exponent after rounding: 999999.5 with d = 6 rounds up to e = 7 and
// so goes to exponent form.
void putG(std::string& line, float x, int w, int d) {
  if (special(line, x, w)) return;
  if (d < 1) d = 1;
  if (d > 60) d = 60;
  double a = std::fabs(static_cast<double>(x));
  // Zero comes back from roundSignificant with e = 0, which would give d decimals below; here it
  // gets d - 1.
  if (a == 0.0) {
    putF(line, x, w - 4, d - 1);
    putX(line, 4);
    return;
  }
  const Rounded r = roundSignificant(a, d);
  if (r.e >= 0 && r.e <= d) {
    // Taking e from d leaves d significant digits: 123.456 with d = 6 has e = 3 and gets three
    // decimals.
    putF(line, x, w - 4, d - r.e);
    putX(line, 4);
  } else {
    putExp(line, x < 0.0f, r.d, d, r.e, w);
  }
}

void putI(std::string& line, long long v, int w) {
  // A long long needs at most 20 characters with its sign, so the conversion always fits.
  char s[32];
  auto res = std::to_chars(s, s + sizeof s, v);
  rightAligned(line, s, static_cast<int>(res.ptr - s), w);
}

void putL(std::string& line, bool v, int w) {
  if (w <= 0) return;
  line.append(static_cast<std::size_t>(w - 1), ' ');
  line.push_back(v ? 'T' : 'F');
}

// Unlike the number edits, text never widens its field; the excess is cut.
void putA(std::string& line, std::string_view text, int w) {
  if (w <= 0) return;
  std::size_t uw = static_cast<std::size_t>(w);
  if (text.size() >= uw) {
    line.append(text.substr(0, uw));
  } else {
    line.append(uw - text.size(), ' ');
    line.append(text);
  }
}

void putX(std::string& line, int n) {
  if (n > 0) line.append(static_cast<std::size_t>(n), ' ');
}

void putPadded(std::string& line, std::string_view text, int w) {
  if (w <= 0) return;
  std::size_t uw = static_cast<std::size_t>(w);
  if (text.size() >= uw) {
    line.append(text.substr(0, uw));
  } else {
    line.append(text);
    line.append(uw - text.size(), ' ');
  }
}

// The result can be longer than w when the number needs more columns.
std::string fmtF(float x, int w, int d) {
  std::string s;
  putF(s, x, w, d);
  return s;
}
std::string fmtE(float x, int w, int d) {
  std::string s;
  putE(s, x, w, d);
  return s;
}
std::string fmtG(float x, int w, int d) {
  std::string s;
  putG(s, x, w, d);
  return s;
}
std::string fmtI(long long v, int w) {
  std::string s;
  putI(s, v, w);
  return s;
}
std::string padded(std::string_view text, int w) {
  std::string s;
  putPadded(s, text, w);
  return s;
}

// The result is a view into the caller's characters, which must outlive it. Only blanks are
// dropped, not tabs; all-blank text gives an empty view.
std::string_view rtrim(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

std::string_view ltrim(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

float printableFloat(double x) {
  const double largest = static_cast<double>(FLT_MAX);
  return static_cast<float>(std::clamp(x, -largest, largest));
}
