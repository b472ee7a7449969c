// Test helpers (used by every test program).
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

// Gives tests scratch directories, whole-file reading and writing, and two ways to run the
// program. runProgram starts the executable as a child process with its console redirected to
// files in the run directory, polls it until it ends or times out, then collects the output.
// InProcessRun instead builds a Run inside the test process and connects its console to string
// streams.
TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sorvan2-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
  char* p = ::mkdtemp(tmpl.data());
  if (!p) throw std::runtime_error("mkdtemp failed");
  path = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing from the destructor.
  std::filesystem::remove_all(path, ec);
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> readLines(const std::filesystem::path& p) { return splitLines(readFile(p)); }

// A final line end adds no empty line, but inner ones count: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return lines;
}

ProgramResult runProgram(const std::filesystem::path& dir, const std::string& input, int timeout_s,
                         const std::vector<std::string>& args) {
  ProgramOptions o;
  o.input = input;
  o.timeout_s = timeout_s;
  o.args = args;
  return runProgram(dir, o);
}

ProgramResult runProgram(const std::filesystem::path& dir, const ProgramOptions& options) {
  const std::string& input = options.input;
  const std::vector<std::string>& args = options.args;
  const int timeout_s = options.timeout_s;
  ProgramResult r;
  std::vector<char*> argv{const_cast<char*>(SORVAN2_EXE)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child opens these paths after chdir, so dir should be absolute: a relative "run" would be
  // looked up as run/run.
  std::filesystem::path in_file = dir / ".console-in";
  std::filesystem::path out_file = dir / ".console-out";
  writeFile(in_file, input);
  pid_t pid = ::fork();
  // The child leaves by _exit, which skips the exit handlers and stdio buffers copied from the
  // test program. Status 126 means the setup failed, 127 that execv did.
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int in = ::open(in_file.c_str(), O_RDONLY);
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Set in the child only, so the test process keeps its own limit; execv preserves it.
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(SORVAN2_EXE, argv.data());
    ::_exit(127);
  }
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  bool signalled = false;
  for (;;) {
    // WNOHANG returns 0 while the child runs, leaving the loop free to check the signal condition
    // and the timeout.
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (options.signal != 0 && !signalled && options.signal_when && options.signal_when()) {
      ::kill(pid, options.signal);
      signalled = true;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeout_s)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After a timeout the status only reflects the kill above, so exit_status stays -1 and signal 0.
  if (!r.timed_out) {
    if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  }
  r.out = readFile(out_file);
  std::filesystem::remove(in_file);
  std::filesystem::remove(out_file);
  return r;
}

InProcessRun::InProcessRun(const std::filesystem::path& dir, const std::string& input)
    : run(std::make_unique<Run>()), in(new std::istringstream(input)), out(new std::ostringstream) {
  run->files.dir = dir;
  run->console.in = in;
  run->console.out = out;
}

InProcessRun::~InProcessRun() {
  // The run's console points at both streams, so the run must be destroyed before they are
  // deleted.
  run.reset();
  delete in;
  delete out;
}

std::string InProcessRun::console() const { return out->str(); }

}  // namespace testing_support
