// Elements at once: a run on 4 or 8 threads writes every file, console line and
// exit status that the run on one thread writes, byte for byte, for seeded
// catchments of interleaved cascades and for faults in the middle of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/shell/run_fixture.h"
#include "tests/shell/thread_runs.h"
#include "tests/support/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// One plane of a generated catchment, in file order.
struct PlaneSpec {
  int id = 0;
  int up = 0;  // 0: none
  std::string keys;  // further keys of its block
  std::string mic;   // its microbial record after the ID
};

// Cascades of 1 to 5 planes whose blocks are interleaved in the file (each
// plane still after the one it drains), with IDs that are not block numbers,
// print options 0 to 4 (option 3 to one of two files), one- and two-layer soils,
// rills, canopies and microbial modes 1 to 3.
std::vector<PlaneSpec> catchment(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int cascades = 2 + pick(5);
  std::vector<int> left(static_cast<std::size_t>(cascades)), last(static_cast<std::size_t>(cascades), 0);
  int total = 0;
  for (int& n : left) total += (n = 1 + pick(5));
  std::vector<int> ids(static_cast<std::size_t>(total));
  for (int k = 0; k < total; ++k) ids[static_cast<std::size_t>(k)] = 7 * k + 3;
  std::shuffle(ids.begin(), ids.end(), rng);

  std::vector<PlaneSpec> planes;
  while (static_cast<int>(planes.size()) < total) {
    const std::size_t c = static_cast<std::size_t>(pick(cascades));
    if (left[c] == 0) continue;
    --left[c];
    PlaneSpec p;
    p.id = ids[planes.size()];
    p.up = last[c];
    last[c] = p.id;
    const int pr = pick(5);
    std::string k = " L = " + std::to_string(20 + pick(60)) + " W = 10 SL = 0.0" + std::to_string(2 + pick(7)) +
                    " MA = 0.0" + std::to_string(2 + pick(6));
    if (pr > 0) k += " PR = " + std::to_string(pr);
    if (pr == 3) k += pick(2) ? " FI = h1.csv" : " FI = h2.csv";
    switch (pick(3)) {
      case 1: k += "\n KS = " + std::to_string(2 + pick(20)) + " G = 100 DI = 0.25 PO = 0.45 SA = 0.2"; break;
      case 2: k += "\n KS = 12, 3 G = 90, 150 DI = 0.3, 0.2 PO = 0.45, 0.40 THI = 60 SA = 0.3"; break;
      default: break;
    }
    if (pick(4) == 0) k += "\n RE = 20 SPA = 0.5";
    if (pick(4) == 0) k += "\n IN = 2 CA = 0.6";
    p.keys = k;
    const int mode = 1 + pick(3);
    p.mic = std::to_string(mode) + " " + std::to_string(6 + pick(16)) +
            "  0.5 0.1 0.5 0.1 0.2 0 0.6 " + (pick(2) ? "2e5" : "0") + " 0.5 0 0 0.01 0.01 0.02 0 0";
    planes.push_back(p);
  }
  return planes;
}

// The block's keys with KEY = value in place of the key's own value (added when absent).
std::string withKey(std::string keys, const std::string& key, const std::string& value) {
  const std::regex given(" " + key + " = \\S+");
  if (std::regex_search(keys, given)) return std::regex_replace(keys, given, " " + key + " = " + value);
  return keys + " " + key + " = " + value;
}

RunFiles filesOf(const std::vector<PlaneSpec>& planes) {
  RunFiles f;
  f.sor[6] = "60";
  f.sor[8] = "y";
  f.par = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND GLOBAL\n";
  f.mic = "Microbial parameters\n";
  for (const PlaneSpec& p : planes) {
    f.par += "BEGIN PLANE\n ID = " + std::to_string(p.id) + p.keys;
    if (p.up != 0) f.par += " UP = " + std::to_string(p.up);
    f.par += "\nEND PLANE\n";
    f.mic += std::to_string(p.id) + " " + p.mic + "\n";
  }
  f.rain = "BEGIN GAUGE1\n  N = 4\n  TIME  DEPTH\n  0 0\n  10 8\n  25 20\n  40 22\nEND GAUGE1\n";
  return f;
}

}  // namespace

TEST(ElementThreads, InterleavedCascadesWriteWhatOneThreadWrites) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const std::vector<PlaneSpec> planes = catchment(seed);
    expectSameOnEveryThreadCount(filesOf(planes), "seed " + std::to_string(seed));
  }
}

// A fault in the middle of the file: the same message and status as on one
// thread, and nothing of the elements after it in any file.
TEST(ElementThreads, AFaultStopsTheRunWhereOneThreadStops) {
  struct Fault {
    const char* what;
    void (*apply)(std::vector<PlaneSpec>&, std::size_t k);
  };
  const Fault faults[] = {
      {"a slope of 0", [](std::vector<PlaneSpec>& p, std::size_t k) { p[k].keys = withKey(p[k].keys, "SL", "0"); }},
      {"UP names a later plane",
       [](std::vector<PlaneSpec>& p, std::size_t k) { p[k].up = p.back().id; }},
      {"UP names a plane another plane took",
       [](std::vector<PlaneSpec>& p, std::size_t k) {
         for (std::size_t j = k; j-- > 0;)
           if (p[j].up != 0) {
             p[k].up = p[j].up;
             return;
           }
         p[k].up = p[k].id;
       }},
      {"UP names the plane itself", [](std::vector<PlaneSpec>& p, std::size_t k) { p[k].up = p[k].id; }},
      {"PR is no number", [](std::vector<PlaneSpec>& p, std::size_t k) { p[k].keys = withKey(p[k].keys, "PR", "x"); }},
      {"PR = 3 without FI",
       [](std::vector<PlaneSpec>& p, std::size_t k) {
         p[k].keys = std::regex_replace(withKey(p[k].keys, "PR", "3"), std::regex(" FI = \\S+"), "");
       }},
      {"a microbial value that is no number",
       [](std::vector<PlaneSpec>& p, std::size_t k) { p[k].mic = "1 2x 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"; }},
  };
  for (const Fault& fault : faults) {
    for (unsigned seed : {3u, 8u}) {
      std::vector<PlaneSpec> planes = catchment(seed);
      const std::size_t k = planes.size() / 2;
      fault.apply(planes, k);
      RunFiles f = filesOf(planes);
      const std::string what = std::string(fault.what) + ", seed " + std::to_string(seed);
      const std::map<std::string, std::string> one = runOn(f, 1);
      EXPECT_EQ(one.at("exit status"), "1 signal 0") << what << "\n" << one.at("console");
      expectSameOnEveryThreadCount(f, what);
    }
  }
  // Words between two blocks, and a microbial file that ends before the last block.
  std::vector<PlaneSpec> planes = catchment(5);
  RunFiles f = filesOf(planes);
  const std::size_t at = f.par.find("BEGIN PLANE", f.par.find("BEGIN PLANE") + 1);
  RunFiles words = f;
  words.par.insert(at, "stray words\n");
  expectSameOnEveryThreadCount(words, "words between blocks");
  RunFiles short_mic = f;
  short_mic.mic.erase(short_mic.mic.rfind('\n', short_mic.mic.size() - 2) + 1);
  expectSameOnEveryThreadCount(short_mic, "a microbial file short of one record");
}
