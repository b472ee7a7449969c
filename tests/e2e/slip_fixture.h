// What the tests of slips in the input files share: the time a run may take,
// the global block of their parameter files, the plane block around keys,
// and a change made to the run's files before the program runs.
#pragma once

#include <functional>
#include <string>

#include "tests/shell/run_fixture.h"

namespace slip_fixture {

constexpr int TIME_BOUND_S = 60;

inline const std::string GLOBAL = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND GLOBAL\n";

inline std::string plane(const std::string& keys) { return "BEGIN PLANE\n  " + keys + "\nEND PLANE\n"; }

using Change = std::function<void(testing_support::RunFiles&, const testing_support::TempDir&)>;

}  // namespace slip_fixture
