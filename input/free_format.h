// Free-format (list-directed) numbers: values separated by blanks, commas or
// line ends, in the usual forms 60, -2, 1.5, .5, 1e-3, 1.5D0.
#pragma once

#include <string>
#include <string_view>

#include "platform/channels.h"

// A real that fits single precision; false for anything else.
bool parseFreeReal(std::string_view token, float& value);
// A whole number that fits 32 bits; false for anything else (1.5 included).
bool parseFreeInt(std::string_view token, int& value);
// Why parseFreeReal (whole false) or parseFreeInt (whole true) refused a value,
// for messages: "out of range" for a number beyond the range of its type (3.5e38
// in single precision), otherwise "not a number" or "not a whole number".
std::string freeNumberFault(std::string_view token, bool whole);
// The first value word of a text (blanks before it skipped); empty when there is none.
std::string_view firstFreeValue(std::string_view text);
// The first value of a text read as a real (leading blanks allowed, the rest of
// the text after the first value ignored); false when the text holds no value
// or its first value is not a number.
bool freeFormatReal(std::string_view text, float& value);
// Why the first value of a text is not the number typed when a comma between
// two digits ends it (1,5 read as 1): "1,5 holds a decimal comma: ...; write
// 1.5"; empty when no such comma ends it.
std::string decimalCommaFault(std::string_view text);

// Reads values one after another from a channel, running over line ends.
struct FreeFormatInput {
  std::string line;      // current line
  std::size_t pos = 0;   // next character of it
  bool have_line = false;
  bool comma_pending = false;  // the last value was ended by a comma
  int line_number = 0;   // lines read so far
};

// Next value word; false at end of file. A value missing between two commas
// gives an empty token.
bool nextFreeToken(Channels& ch, int unit, FreeFormatInput& in, std::string& token);
// Drop the rest of the current line: the next record starts on a new line.
void skipRestOfLine(FreeFormatInput& in);
