// The console: banner, prompts and answers, progress and the copy of fatal messages.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

struct Console {
  std::istream* in;   // answers typed by the user (standard input)
  std::ostream* out;  // lines for the user (standard output)
  Console();
};

void consoleLine(Console& con, std::string_view text);
// A prompt stays on its line: the answer is typed after it.
void consolePrompt(Console& con, std::string_view text);
// One answer line. The console running dry is a fatal fault (a batch job
// that expected to be asked nothing must not wait forever).
std::string consoleRead(Console& con);
// Flush the console; false when a console line could not be written (standard
// output on a full disk or /dev/full), which is then said on standard error.
bool consoleFlush(Console& con);
