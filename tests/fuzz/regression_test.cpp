// Replays every input the fuzzers found a fault with (tests/fuzz/regressions/<target>/)
// through the fuzz harness, in the normal test build.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_harness.h"

namespace {

// A regression input is tiny: it must end well within this bound, also in the
// sanitizer build (the slowest of them takes 0.4 s in a release build).
constexpr double CASE_SECONDS = 60.0;

// The files of a folder of tests/fuzz, in name order.
std::vector<std::filesystem::path> casesOf(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::filesystem::path dir = std::filesystem::path(SORVAN2_FUZZ_DIR) / folder;
  if (!std::filesystem::is_directory(dir)) return files;  // a target without regressions yet
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

template <class Case>
void replayAll(const std::string& folder, Case run_case, double max_seconds = CASE_SECONDS) {
  for (const auto& p : casesOf(folder)) {
    SCOPED_TRACE(p.filename().string());
    std::string bytes = fuzz_harness::getFile(p);
    auto start = std::chrono::steady_clock::now();
    std::string fault = run_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(fault, "");
    EXPECT_LT(took.count(), max_seconds);
  }
}

std::string readerOne(const std::uint8_t* data, std::size_t size) { return fuzz_harness::readerCase(data, size); }
std::string eventOne(const std::uint8_t* data, std::size_t size) { return fuzz_harness::eventCase(data, size); }

TEST(FuzzRegression, ReaderInputs) { replayAll("regressions/fuzz_reader", readerOne); }

TEST(FuzzRegression, EventInputs) {
  EXPECT_FALSE(casesOf("regressions/fuzz_event").empty());
  replayAll("regressions/fuzz_event", eventOne);
}

// Inputs that run for seconds (minutes under the sanitizers) because the flow
// they describe needs that many sub-steps: bounded, but too slow for every
// test run. Run with --gtest_also_run_disabled_tests.
TEST(FuzzRegression, DISABLED_SlowInputs) { replayAll("regressions/slow", eventOne, 600.0); }

// An event input may carry its own microbial parameter file after "%%microbes".
TEST(FuzzRegression, EventInputCarriesItsOwnMicrobialFile) {
  const std::string seed =
      fuzz_harness::getFile(std::filesystem::path(SORVAN2_FUZZ_DIR) / "corpus_event/example_with_microbial_file");
  ASSERT_NE(seed.find(fuzz_harness::MICROBIAL_SEPARATOR), std::string::npos);
  auto run = [](const std::string& bytes) {
    std::string console;
    EXPECT_EQ(fuzz_harness::eventCase(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &console), "");
    return console;
  };
  const std::string whole = run(seed);
  EXPECT_NE(whole.find("exit status 0\n"), std::string::npos) << whole;
  // the same input with only the heading of its microbial file has no record for the first plane
  const std::string cut = seed.substr(0, seed.find('\n', seed.find(fuzz_harness::MICROBIAL_SEPARATOR) +
                                                              fuzz_harness::MICROBIAL_SEPARATOR.size()) + 1);
  const std::string bare = run(cut);
  EXPECT_NE(bare.find("microbial parameter file"), std::string::npos) << bare;
  EXPECT_NE(bare.find("exit status 1\n"), std::string::npos) << bare;
}

// The seed corpora stay sound too: they are the fuzzers' starting points.
TEST(FuzzRegression, SeedInputs) {
  replayAll("corpus_reader", readerOne);
  replayAll("corpus_event", eventOne);
}

}  // namespace
