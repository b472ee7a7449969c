// Numbers split by a character with no blank beside it (called by the block
// slips and by the free-format numbers of the multipliers).
#include "input/number_breaks.h"

#include "input/reader.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<NumberBreak> numberBreaks(std::string_view line) {
  std::vector<NumberBreak> breaks;
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    const bool after_number = isDigit(line[i - 1]) || (line[i - 1] == '.' && i >= 2 && isDigit(line[i - 2]));
    if (!after_number) continue;
    NumberBreak b;
    b.begin = i;
    b.end = i + 1;
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ',') {
      b.kind = NumberBreakKind::comma;
    } else if (c == '+') {
      b.kind = NumberBreakKind::sign;
    } else if (c == '(') {
      b.kind = NumberBreakKind::bracket;
    } else if (c == 0xA0) {
      b.kind = NumberBreakKind::hard_space;  // Latin-1
    } else if (c == 0xC2 && static_cast<unsigned char>(line[i + 1]) == 0xA0) {
      b.kind = NumberBreakKind::hard_space;  // UTF-8
      b.end = i + 2;
    } else {
      continue;
    }
    if (b.end < line.size() && isDigit(line[b.end])) breaks.push_back(b);
  }
  return breaks;
}

std::string_view breakName(NumberBreakKind kind) {
  switch (kind) {
    case NumberBreakKind::comma:
      return "a decimal comma";
    case NumberBreakKind::sign:
      return "a sign inside a number";
    case NumberBreakKind::bracket:
      return "a bracket inside a number";
    case NumberBreakKind::hard_space:
      return "a non-breaking space inside a number";
  }
  return "";
}

// The number's word on both sides of the break, its mark replaced by what was meant.
std::string breakFix(std::string_view line, const NumberBreak& b) {
  std::size_t a = b.begin, e = b.end;
  auto word = [&](std::size_t k) {
    return ALPHA(line[k] >= 'a' && line[k] <= 'z' ? static_cast<char>(line[k] - 32) : line[k]);
  };
  while (a > 0 && word(a - 1)) --a;
  while (e < line.size() && word(e)) ++e;
  const std::string_view mark = b.kind == NumberBreakKind::comma ? "." : b.kind == NumberBreakKind::sign ? "E+" : "";
  return std::string(line.substr(a, b.begin - a)) + std::string(mark) + std::string(line.substr(b.end, e - b.end));
}
