// Runs of the program on several thread counts, compared with the run on one
// thread: every file of the run's folder, the console and the exit status.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/shell/run_fixture.h"
#include "tests/support/test_support.h"

namespace testing_support {

// Every file of the run's folder, the console and the exit status.
inline std::map<std::string, std::string> runOn(const RunFiles& f, int threads) {
  TempDir dir;
  f.write(dir);
  const ProgramResult r = runProgram(dir.path, "", 120, {"--threads", std::to_string(threads)});
  std::map<std::string, std::string> got;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    got[e.path().filename().string()] = readFile(e.path());
  got["console"] = r.out;
  if (std::getenv("KEEP")) {  // the folders of the runs, to look at
    const std::string keep = "/tmp/keep_" + std::to_string(threads);
    std::filesystem::remove_all(keep);
    std::filesystem::copy(dir.path, keep);
  }
  got["exit status"] = std::to_string(r.exit_status) + " signal " + std::to_string(r.signal);
  return got;
}

inline void expectSameOnEveryThreadCount(const RunFiles& f, const std::string& what,
                                         const std::vector<int>& thread_counts = {4, 8}) {
  const std::map<std::string, std::string> one = runOn(f, 1);
  for (int threads : thread_counts) {
    const std::map<std::string, std::string> many = runOn(f, threads);
    std::vector<std::string> names_one, names_many;
    for (const auto& [name, text] : one) names_one.push_back(name);
    for (const auto& [name, text] : many) names_many.push_back(name);
    ASSERT_EQ(names_many, names_one) << what << " on " << threads << " threads";
    for (const auto& [name, text] : one)
      EXPECT_TRUE(many.at(name) == text) << what << ": " << name << " on " << threads << " threads differs\n"
                                         << many.at(name) << "\n--- on one thread ---\n"
                                         << text;
  }
}

}  // namespace testing_support
