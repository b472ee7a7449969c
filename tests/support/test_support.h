// Test helpers: temporary run directories, files, runs of the real program.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/run_context.h"

namespace testing_support {

// A fresh directory under the system's temporary directory, removed at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

void writeFile(const std::filesystem::path& p, const std::string& text);
std::string readFile(const std::filesystem::path& p);
// The lines of a file, or of a text, without their line ends.
std::vector<std::string> readLines(const std::filesystem::path& p);
std::vector<std::string> splitLines(const std::string& text);

struct ProgramResult {
  int exit_status = -1;  // the program's exit status; -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, 0 when none
  bool timed_out = false;
  std::string out;       // what it wrote to the console
};

// Run the sorvan2 executable in dir with the given console input and command-line
// arguments; a run that takes longer than timeout_s seconds is killed and
// reported as timed out.
ProgramResult runProgram(const std::filesystem::path& dir, const std::string& input = "", int timeout_s = 60,
                         const std::vector<std::string>& args = {});

// A run of the executable under a file-size limit, or sent a signal once a
// condition on its files holds.
struct ProgramOptions {
  std::string input;                   // typed on the console
  int timeout_s = 60;
  std::vector<std::string> args;       // command-line arguments
  long long file_size_limit = -1;      // bytes any file it writes may hold (the console's too); -1: none
  int signal = 0;                      // sent once, as soon as signal_when() holds
  std::function<bool()> signal_when;   // looked at every few milliseconds while it runs
};
ProgramResult runProgram(const std::filesystem::path& dir, const ProgramOptions& options);

// A run context whose files live in dir, with its console on strings.
struct InProcessRun {
  std::unique_ptr<Run> run;
  std::istringstream* in;
  std::ostringstream* out;
  InProcessRun(const std::filesystem::path& dir, const std::string& input = "");
  ~InProcessRun();
  std::string console() const;
};

}  // namespace testing_support
