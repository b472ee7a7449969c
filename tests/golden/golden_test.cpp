// Reference outputs: every file a set of small runs writes, and its console
// transcript and exit status, compared byte for byte with tests/golden/expected/.
//
// The runs are the bundled example, the seed events of the fuzzer and the
// cases of tests/golden/cases/ (one folder of input files each; a file
// console.in, when there, is typed on the console and not copied). Each runs the
// real program in a fresh directory, once with --threads 1 (the elements one
// after another) and with --threads 4 and 8 (independent cascades at once),
// against the same references. With SORVAN2_GOLDEN_UPDATE=1 in the
// environment the test writes what the runs gave as the new references instead
// (tests/golden/regenerate.sh does that and shows the diff).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_harness.h"
#include "tests/support/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr int CASE_SECONDS = 120;           // bound of one run (sanitizer builds included)
const char* const CONSOLE_IN = "console.in";  // console answers of a case, not an input file
const char* const CONSOLE_OUT = "console.txt";  // reference of the console transcript
const char* const EXIT_STATUS = "exit_status";  // reference of the exit status

struct GoldenCase {
  std::string name;     // folder of its references under expected/
  fs::path inputs;      // a folder of input files, or a fuzz seed event
  bool event = false;   // inputs is a seed event of the fuzzer
  int threads = 1;      // --threads of the run
};

// The case's name in the test log.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name << " on " << c.threads << " threads"; }

std::vector<fs::path> entriesOf(const fs::path& dir) {
  std::vector<fs::path> v;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string()[0] != '.') v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<GoldenCase> allCases() {
  std::vector<GoldenCase> v{{"example", SORVAN2_EXAMPLES, false}};
  for (const fs::path& p : entriesOf(fs::path(SORVAN2_GOLDEN_DIR) / "cases"))
    if (fs::is_directory(p)) v.push_back({p.filename().string(), p, false});
  for (const fs::path& p : entriesOf(fs::path(SORVAN2_FUZZ_DIR) / "corpus_event"))
    v.push_back({"seed_" + p.filename().string(), p, true});
  const std::size_t cases = v.size();
  for (int threads : {4, 8})
    for (std::size_t k = 0; k < cases; ++k) {
      GoldenCase c = v[k];
      c.threads = threads;
      v.push_back(c);
    }
  return v;
}

// Every file a run writes, by name, with the console and the status: the files
// that were not there before, the run file and the multiplier file it rewrites,
// and any input it changed.
std::map<std::string, std::string> runCase(const GoldenCase& c) {
  TempDir dir;
  std::string console_in;
  std::map<std::string, std::string> before;
  if (c.event) {
    const std::string bytes = readFile(c.inputs);
    fuzz_harness::writeEvent(dir.path,
                             fuzz_harness::unpackEvent(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  } else {
    for (const fs::path& p : entriesOf(c.inputs)) {
      if (p.filename() == CONSOLE_IN)
        console_in = readFile(p);
      else if (fs::is_regular_file(p))
        fs::copy_file(p, dir / p.filename().string());
    }
  }
  for (const fs::path& p : entriesOf(dir.path)) before[p.filename().string()] = readFile(p);
  const ProgramResult r = runProgram(dir.path, console_in, CASE_SECONDS, {"--threads", std::to_string(c.threads)});
  EXPECT_FALSE(r.timed_out) << c.name;
  std::map<std::string, std::string> files;
  for (const fs::path& p : entriesOf(dir.path)) {
    const std::string name = p.filename().string(), text = readFile(p);
    auto was = before.find(name);
    if (was == before.end() || was->second != text || name == "sor.fil" || name == "mult.fil") files[name] = text;
  }
  files[CONSOLE_OUT] = r.out;
  files[EXIT_STATUS] = std::to_string(r.signal != 0 ? -r.signal : r.exit_status) + "\n";
  return files;
}

// Where two texts first differ, as a line number and the two lines.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const int line = 1 + static_cast<int>(std::count(want.begin(), want.begin() + static_cast<long>(at), '\n'));
  auto lineAround = [at](const std::string& s) {
    const std::size_t b = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = (b == std::string::npos || at == 0) ? 0 : b + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + "\n  reference: \"" + lineAround(want) + "\"\n  this run:  \"" +
         lineAround(got) + "\"";
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, EveryFileMatchesItsReference) {
  const GoldenCase& c = GetParam();
  const std::map<std::string, std::string> got = runCase(c);
  const fs::path ref_dir = fs::path(SORVAN2_GOLDEN_DIR) / "expected" / c.name;
  const char* update = std::getenv("SORVAN2_GOLDEN_UPDATE");
  if (update && std::string(update) == "1") {
    if (c.threads != 1) return;  // the references are the one-thread run's
    fs::remove_all(ref_dir);
    fs::create_directories(ref_dir);
    for (const auto& [name, text] : got) writeFile(ref_dir / name, text);
    return;
  }
  ASSERT_TRUE(fs::is_directory(ref_dir)) << "no references for " << c.name
                                         << ": run tests/golden/regenerate.sh and read the diff";
  std::map<std::string, std::string> want;
  for (const fs::path& p : entriesOf(ref_dir)) want[p.filename().string()] = readFile(p);
  for (const auto& [name, text] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      ADD_FAILURE() << c.name << ": the run no longer writes " << name;
      continue;
    }
    if (it->second != text) ADD_FAILURE() << c.name << "/" << name << " differs at " << firstDifference(text, it->second);
  }
  for (const auto& [name, text] : got)
    if (!want.count(name)) ADD_FAILURE() << c.name << ": the run writes " << name << ", which has no reference";
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                           std::string n = param.param.name;
                           if (param.param.threads != 1) n += "_on_" + std::to_string(param.param.threads) + "_threads";
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
