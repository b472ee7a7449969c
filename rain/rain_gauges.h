// RainGauges: the gauge table read from the rainfall file, from which INTERP
// builds each element's rainfall breakpoints.
#pragma once

#include <vector>

#include "plane/plane_state.h"

struct Run;

constexpr int MAX_GAUGES = 100;          // gauges of a rainfall file
constexpr int MAX_RAIN_POINTS = 100000;  // points of all gauges together

struct RainGauges {
};

// Read the rainfall file on unit (66), or set up one dry gauge when unit is -1.
void RAIN(Run& run, int unit);
// Rainfall of an element at (x, y), or of the named gauge when gauge > 0:
// breakpoint times [s] and cumulative depths [length] in entries 1..count, and
// the initial saturation that comes with the rain (-1 when not given).
void INTERP(Run& run, float x, float y, BreakArray& times, BreakArray& depths, int& count, float& saturation,
            int gauge);
