// Ending a run. A fatal fault anywhere throws RunStop; the program's top level
// (RUN_SORVAN2) catches it, writes its message when nobody has yet, flushes
// and closes every channel and returns the exit status. Throwing instead of
// exiting lets tests and the fuzzers run whole events inside one process.
#pragma once

#include <stdexcept>
#include <string>

// Exit status of a run ended by a signal: 128 plus the signal's number (130 SIGINT, 143 SIGTERM).
constexpr int SIGNAL_STATUS_BASE = 128;

struct RunStop : std::runtime_error {
  int status;  // process exit status: 1 after a fatal fault, 130 or 143 after SIGINT or SIGTERM
  bool shown;  // the message is on the console already (STOP and ERRXIT write it before they throw)
  explicit RunStop(const std::string& what, int exit_status = 1, bool message_shown = true)
      : std::runtime_error(what), status(exit_status), shown(message_shown) {}
};
