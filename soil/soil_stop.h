// Stops of the infiltration model that have no message of their own: a state
// that would make a division by zero or the logarithm of a non-positive number.
#pragma once

#include <string_view>

#include "platform/services.h"

struct SoilState;

// One console line " element nnn: <what>" (" soil: <what>" before INFL0 has
// named the element), then the run ends with status 1.
[[noreturn]] void soilStop(const SoilState& st, std::string_view what, Services& svc);
