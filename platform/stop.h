// Ending a run. A fatal fault anywhere throws RunStop after its message has
// been written; the program's top level (RUN_SORVAN2) catches it, flushes and
// closes every channel and returns the exit status. Throwing instead of
// exiting lets tests and the fuzzers run whole events inside one process.
#pragma once

#include <stdexcept>
#include <string>

struct RunStop : std::runtime_error {
  int status;  // process exit status: 1 after a fatal fault
  explicit RunStop(const std::string& what, int exit_status = 1)
      : std::runtime_error(what), status(exit_status) {}
};
