// Decimal rounding of the fixed-column edits (called by putF, putE and putG).
#include "format/rounding.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// Exact decimal digits of a float: 60 significant digits of |x| (a float's
// expansion beyond them can never move a rounding decision at the precisions
// written here) and the decimal exponent of the first one: |x| = 0.d1d2... x 10^e.
struct Digits {
  char d[64];
  int e;
};

Digits exactDigits(double a) {
  Digits r{};
  char buf[96];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 59);
  // buf holds d.ddd...e+XX
  const char* p = buf;
  int k = 0;
  r.d[k++] = *p++;
  if (*p == '.') ++p;
  while (p < res.ptr && *p != 'e') r.d[k++] = *p++;
  while (k < 60) r.d[k++] = '0';
  r.d[k] = '\0';
  int ex = 0;
  std::from_chars(p + 1 + (p[1] == '+'), res.ptr, ex);
  r.e = ex + 1;
  return r;
}

// Round |x| to n significant digits (n may be 0 or negative: the first kept digit
// lies left of the first digit of x), halves away from zero. Returns the kept
// digits in out (n of them, or 1 when the rounding carried into a new digit
// position at n <= 0) and the exponent of the result.
int roundDigits(const Digits& g, int n, char* out, int& e) {
  e = g.e;
  if (n <= 0) {
    // Everything is below the last kept position: 0, or one unit there.
    bool up = (n == 0) && g.d[0] >= '5';
    if (up) {
      out[0] = '1';
      e = g.e + 1;
      return 1;
    }
    return 0;
  }
  int m = n < 60 ? n : 60;
  std::memcpy(out, g.d, static_cast<std::size_t>(m));
  for (int i = m; i < n; ++i) out[i] = '0';
  if (n < 60 && g.d[n] >= '5') {
    int i = n - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i >= 0) {
      ++out[i];
    } else {
      // 999.. rounded up to 1000..: one more digit at the front, same count kept.
      std::memmove(out + 1, out, static_cast<std::size_t>(n - 1));
      out[0] = '1';
      ++e;
    }
  }
  return n;
}

// A magnitude as its binary value exactly: a = m x 2^q, m odd (0 for a = 0).
struct Binary {
  std::uint64_t m;
  int q;
};

Binary binary(double a) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int q = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
  if (m == 0) return {0, 0};
  const int zeros = std::countr_zero(m);
  return {m >> zeros, q + zeros};
}

using Wide = unsigned __int128;

constexpr int MAX_POW5 = 55;  // 5^55 < 2^128
constexpr std::array<Wide, MAX_POW5 + 1> POW5 = [] {
  std::array<Wide, MAX_POW5 + 1> t{};
  t[0] = 1;
  for (int k = 1; k <= MAX_POW5; ++k) t[static_cast<std::size_t>(k)] = t[static_cast<std::size_t>(k - 1)] * 5;
  return t;
}();

constexpr int MAX_SIGNIFICANT = 19;  // digits whose powers of ten fit 64 bits

constexpr std::array<std::uint64_t, MAX_SIGNIFICANT + 1> POW10 = [] {
  std::array<std::uint64_t, MAX_SIGNIFICANT + 1> t{};
  t[0] = 1;
  for (int k = 1; k <= MAX_SIGNIFICANT; ++k) t[static_cast<std::size_t>(k)] = t[static_cast<std::size_t>(k - 1)] * 10;
  return t;
}();

// a / 10^k for k > 0 as the quotient of two 64-bit integers: n gets its integer
// part and up whether the rest is half a unit or more. False when they do not fit.
bool scaledDown(const Binary& b, int k, std::uint64_t& n, bool& up) {
  if (k > MAX_SIGNIFICANT) return false;
  std::uint64_t num = b.m, den = POW10[static_cast<std::size_t>(k)];
  if (b.q >= 64 || -b.q >= 64) return false;
  if (b.q > 0) {
    if ((num >> (64 - b.q)) != 0) return false;
    num <<= b.q;
  } else if (b.q < 0) {
    if ((den >> (64 + b.q)) != 0) return false;
    den <<= -b.q;
  }
  n = num / den;
  const std::uint64_t rest = num % den;
  up = rest >= den - rest;
  return true;
}

// a x 10^p by integer arithmetic, exactly: a 10^p = m 5^p 2^(q+p) for p >= 0.
// n gets its integer part and up whether the rest is half a unit or more (for
// p >= 0 the first bit of the rest). False when m 5^p does not fit 128 bits or
// n 64.
//
// The exact expansion rounds the value to 60 significant digits before it
// rounds to the k <= 20 digits kept here; that could move a decision only for
// a rest within 0.5 x 10^(k - 60) of a half. A rest short of a half here falls
// short by 2^-129 or more, so both decide alike.
bool scaled(const Binary& b, int p, std::uint64_t& n, bool& up) {
  if (p < 0) return scaledDown(b, -p, n, up);
  if (p > MAX_POW5) return false;
  Wide v = 0;
  if (__builtin_mul_overflow(static_cast<Wide>(b.m), POW5[static_cast<std::size_t>(p)], &v)) return false;
  const int t = b.q + p;
  if (t >= 0) {
    if (t >= 64 || (v >> (64 - t)) != 0) return false;
    n = static_cast<std::uint64_t>(v << t);
    up = false;
    return true;
  }
  const int s = -t;  // the rest is v mod 2^s
  if (s > 128) {
    n = 0;
    up = false;
    return true;
  }
  const Wide whole = s == 128 ? 0 : v >> s;
  if ((whole >> 64) != 0) return false;
  n = static_cast<std::uint64_t>(whole);
  up = ((v >> (s - 1)) & 1) != 0;
  return true;
}

// The decimal digits of n > 0 into out; returns their count (0 for n = 0).
int putDigits(std::uint64_t n, char* out) {
  char t[20];
  int k = 0;
  for (; n > 0; n /= 10) t[k++] = static_cast<char>('0' + n % 10);
  for (int i = 0; i < k; ++i) out[i] = t[k - 1 - i];
  return k;
}

// a > 0 to d decimals from a x 10^d (false when it does not fit).
bool integerDecimals(double a, int d, Rounded& r) {
  std::uint64_t n = 0;
  bool up = false;
  if (!scaled(binary(a), d, n, up) || n == UINT64_MAX) return false;
  r.n = putDigits(n + (up ? 1 : 0), r.d);
  r.e = r.n - d;  // 0.d1..dn x 10^(n - d)
  return true;
}

// a > 0 to d significant digits from a x 10^p with d digits before the point
// (false when it does not fit).
bool integerSignificant(double a, int d, Rounded& r) {
  if (d > MAX_SIGNIFICANT) return false;
  const Binary b = binary(a);
  // 2^e2 <= a < 2^(e2 + 1), so a has about e2 log10(2) + 1 digits before the
  // point (78913 / 2^18 is log10(2) to 6 digits; one digit off is taken back below)
  const int e2 = b.q + static_cast<int>(std::bit_width(b.m)) - 1;
  int p = d - 1 - ((e2 * 78913) >> 18);
  std::uint64_t n = 0;
  bool up = false;
  if (!scaled(b, p, n, up)) return false;
  if (n >= POW10[static_cast<std::size_t>(d)] && !scaled(b, --p, n, up)) return false;
  if (n < POW10[static_cast<std::size_t>(d - 1)] && !scaled(b, ++p, n, up)) return false;
  if (n < POW10[static_cast<std::size_t>(d - 1)] || n >= POW10[static_cast<std::size_t>(d)]) return false;
  r.n = d;
  r.e = d - p;
  if (up && ++n == POW10[static_cast<std::size_t>(d)]) {
    // 999.. rounded up to 1000..: one more digit at the front, same count kept.
    n = POW10[static_cast<std::size_t>(d - 1)];
    ++r.e;
  }
  putDigits(n, r.d);
  return true;
}

}  // namespace

Rounded roundDecimals(double a, int d) {
  Rounded r;
  if (a == 0.0) return r;
  if (integerDecimals(a, d, r)) return r;
  return roundDecimalsExact(a, d);
}

Rounded roundSignificant(double a, int d) {
  Rounded r;
  if (a != 0.0 && integerSignificant(a, d, r)) return r;
  return roundSignificantExact(a, d);
}

Rounded roundDecimalsExact(double a, int d) {
  Rounded r;
  if (a == 0.0) return r;
  const Digits g = exactDigits(a);
  const int want = g.e + d;  // digits down to the d-th decimal
  if (want > 100) {
    r.too_wide = true;
    return r;
  }
  r.n = roundDigits(g, want, r.d, r.e);
  return r;
}

Rounded roundSignificantExact(double a, int d) {
  Rounded r;
  r.n = d;
  if (a == 0.0) {
    std::memset(r.d, '0', static_cast<std::size_t>(d));
    return r;
  }
  roundDigits(exactDigits(a), d, r.d, r.e);
  return r;
}
