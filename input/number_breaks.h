// Numbers of a typed line that a character with no blank beside it splits in
// two, as the block reader and the free-format reader would take them: a
// decimal comma (5,2), a sign where an exponent's E is missing (0.8+01), a
// bracket, a non-breaking space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A character with no blank on either side that splits a number of a line into
// two: a comma (5,2), a sign (0.8+01, an exponent without its E), a bracket
// (5(2) or a non-breaking space (1 500 typed with one).
enum class NumberBreakKind { comma, sign, bracket, hard_space };
struct NumberBreak {
  std::size_t begin = 0, end = 0;  // columns of the character (two bytes for a UTF-8 non-breaking space)
  NumberBreakKind kind = NumberBreakKind::comma;
};
// Every such character of a line, first to last: a digit (or a point after one)
// before it and a digit after it.
std::vector<NumberBreak> numberBreaks(std::string_view line);
// "a decimal comma", "a sign", "a bracket", "a non-breaking space".
std::string_view breakName(NumberBreakKind kind);
// The number as it was most likely meant: 5.2 for 5,2, 0.8E+01 for 0.8+01.
std::string breakFix(std::string_view line, const NumberBreak& b);
