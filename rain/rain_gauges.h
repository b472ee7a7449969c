// The rain-gauge table read from the rainfall file.
#pragma once

struct Run;

struct RainGauges {
};

// Read the rainfall file on unit (66), or set up one dry gauge when unit is -1.
void RAIN(Run& run, int unit);
