// Free-format numbers (called by the shell and the driver's microbial record reader).
#include "input/free_format.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "input/number_breaks.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// "/" is not a separator here: nextFreeToken keeps it inside a word, while firstFreeValue ends its
// word there.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\f' || c == '\v'; }

// The number a real value word writes, in double precision (beyond single
// precision, even infinite, when the word says so); false when the word is no number.
bool freeRealValue(std::string_view t, double& v) {
  // sign, digits with an optional point, an optional exponent (E, D or a sign)
  std::string s;
  // The word is rebuilt in s with its exponent always written as "e", the form strtod knows: 1.5D0
  // becomes 1.5e0 and 1-3 becomes 1e-3.
  std::size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) s.push_back(t[i++]);
  std::size_t digits = 0;
  while (i < n && isDigit(t[i])) {
    s.push_back(t[i++]);
    ++digits;
  }
  if (i < n && t[i] == '.') {
    s.push_back(t[i++]);
    while (i < n && isDigit(t[i])) {
      s.push_back(t[i++]);
      ++digits;
    }
  }
  // A sign or a point alone is no number, nor is an exponent without a mantissa (e5).
  if (digits == 0) return false;
  if (i < n) {
    char c = t[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') ++i;
    else if (c != '+' && c != '-') return false;
    s.push_back('e');
    if (i < n && (t[i] == '+' || t[i] == '-')) s.push_back(t[i++]);
    std::size_t ed = 0;
    while (i < n && isDigit(t[i])) {
      s.push_back(t[i++]);
      ++ed;
    }
    // An exponent needs a digit and must end the word: 1.5e and 1e3x are refused.
    if (ed == 0 || i != n) return false;
  }
  errno = 0;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// Checks the form only, without a range, so that freeNumberFault can tell 99999999999 (out of
// range) from 1.5 (not a whole number).
bool wholeNumberText(std::string_view t) {
  std::size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i)
    if (!isDigit(t[i])) return false;
  return true;
}

}  // namespace

bool parseFreeReal(std::string_view t, float& value) {
  double v = 0.0;
  // 3.5e38 is finite in double precision but above FLT_MAX; 1e999 is already infinite. On refusal
  // value keeps what it had.
  if (!freeRealValue(t, v) || !std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) return false;
  value = static_cast<float>(v);
  return true;
}

// Meant for a token already refused: a well-formed one is reported as out of range without
// comparing it with the limits.
std::string freeNumberFault(std::string_view token, bool whole) {
  double v = 0.0;
  if (whole ? wholeNumberText(token) : freeRealValue(token, v)) return "out of range";
  return whole ? "not a whole number" : "not a number";
}

bool parseFreeInt(std::string_view t, int& value) {
  std::size_t i = 0, n = t.size();
  bool neg = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i == n) return false;
  long long v = 0;
  for (; i < n; ++i) {
    if (!isDigit(t[i])) return false;
    v = v * 10 + (t[i] - '0');
    // One above INT_MAX may pass here because -2147483648 needs it; the check below refuses it
    // without the minus sign. Stopping at each digit also keeps v from overflowing on long words.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

std::string_view firstFreeValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Commas are not skipped, so ",5" gives an empty word.
  std::size_t e = i;
  while (e < text.size() && !isSeparator(text[e]) && text[e] != '/') ++e;
  return text.substr(i, e - i);
}

bool freeFormatReal(std::string_view text, float& value) {
  std::string_view t = firstFreeValue(text);
  return !t.empty() && parseFreeReal(t, value);
}

std::string decimalCommaFault(std::string_view text) {
  const std::string_view first = firstFreeValue(text);
  const std::size_t end = static_cast<std::size_t>(first.data() - text.data()) + first.size();
  for (const NumberBreak& b : numberBreaks(text)) {
    if (b.kind != NumberBreakKind::comma || b.begin != end) continue;
    std::size_t e = b.end;
    while (e < text.size() && !isSeparator(text[e]) && text[e] != '/') ++e;
    return std::string(text.substr(first.data() - text.data(), e - (first.data() - text.data()))) +
           " holds a decimal comma: a comma ends a number, so the run would read " + std::string(first) + "; write " +
           breakFix(text, b);
  }
  return "";
}

bool nextFreeToken(Channels& ch, int unit, FreeFormatInput& in, std::string& token) {
  for (;;) {
    if (!in.have_line) {
      if (!readLine(ch, unit, in.line)) return false;
      in.have_line = true;
      in.pos = 0;
      // A comma does not count across a line end: "1," followed by ",2" gives 1 and 2 with no
      // missing value between.
      in.comma_pending = false;
      ++in.line_number;
    }
    const std::string& l = in.line;
    while (in.pos < l.size() && isSeparator(l[in.pos])) {
      if (l[in.pos] == ',') {
        ++in.pos;
        // In "1,,2" the first comma is taken along with the 1, so the second one lands here. The
        // flag stays set, and "1,,,2" gives two empty tokens.
        if (in.comma_pending) {
          // two commas with nothing between them: a missing value
          token.clear();
          return true;
        }
        in.comma_pending = true;
        continue;
      }
      ++in.pos;
    }
    if (in.pos >= l.size()) {
      in.have_line = false;
      continue;
    }
    std::size_t b = in.pos;
    while (in.pos < l.size() && !isSeparator(l[in.pos])) ++in.pos;
    token.assign(l, b, in.pos - b);
    // a comma after the value (blanks between allowed) is its separator
    in.comma_pending = false;
    while (in.pos < l.size() && (l[in.pos] == ' ' || l[in.pos] == '\t')) ++in.pos;
    if (in.pos < l.size() && l[in.pos] == ',') {
      ++in.pos;
      in.comma_pending = true;
    }
    return true;
  }
}

// The next nextFreeToken call then reads a new line and resets the position and the comma flag.
// After the last value of a line the line is still held, so no further line is lost.
void skipRestOfLine(FreeFormatInput& in) { in.have_line = false; }
