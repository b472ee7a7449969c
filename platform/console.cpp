// Console lines and answers (called by the shell, the driver, ERRXIT and the summary).
#include "platform/console.h"

#include <iostream>

#include "platform/stop.h"

// Exchanges lines with the user through two stream pointers, set to standard input and output,
// which a caller may point elsewhere. Prompts are flushed at once, ordinary lines wait for a
// flush, and exhausted input ends the run.
Console::Console() : in(&std::cin), out(&std::cout) {}

void consoleLine(Console& con, std::string_view text) {
  con.out->write(text.data(), static_cast<std::streamsize>(text.size()));
  con.out->put('\n');
}

void consolePrompt(Console& con, std::string_view text) {
  con.out->write(text.data(), static_cast<std::streamsize>(text.size()));
  con.out->flush();
}

std::string consoleRead(Console& con) {
  std::string line;
  if (!std::getline(*con.in, line)) {
    consoleLine(con, "");
    consoleLine(con, " error - console input ended while an answer was expected");
    con.out->flush();
    throw RunStop("console input ended");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool consoleFlush(Console& con) {
  con.out->flush();
  // A stream's error state persists, so this also catches a line that failed before the flush.
  if (*con.out) return true;
  std::cerr << "sorvan2: cannot write the console: its messages are lost\n";
  return false;
}
