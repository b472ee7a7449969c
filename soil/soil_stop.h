// Stops of the infiltration model that have no message of their own: a state
// that would make a division by zero or the logarithm of a non-positive number.
#pragma once

#include <string_view>

struct Run;

// One console line " element nnn: <what>", then the run ends with status 1.
[[noreturn]] void soilStop(Run& run, std::string_view what);
