// Redistribution of a rectangular wetted profile under a surface flux.
#pragma once

#include <string_view>

struct Run;

// Advance, over the interval run.soil.dt, a rectangular profile of slot k that
// holds water pi [length] above the initial content thi with surface content
// th0, under a surface flux r [length/s]. pi and th0 are updated; thl receives
// the lower-layer water content reached (left as given when the call computes
// none). label (7 characters) names the caller in the diagnostic lines.
void RECTR(Run& run, int k, float& pi, float& th0, float thi, float r, float& thl, std::string_view label);
