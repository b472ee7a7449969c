// Services for the tests of a part below the shell: file channels in a
// directory of the test's own and a console on strings, without a whole run.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/services.h"

namespace testing_support {

struct TestServices {
  Channels files;
  std::istringstream in;
  std::ostringstream out;
  Console console;
  Services svc{files, console};

  // Files named by the part resolve in dir (empty: the process's directory);
  // input is what the console gives when asked.
  explicit TestServices(const std::filesystem::path& dir = {}, const std::string& input = "") : in(input) {
    files.dir = dir;
    console.in = &in;
    console.out = &out;
  }
  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;
  // What the part wrote to the console.
  std::string consoleText() const { return out.str(); }
};

}  // namespace testing_support
