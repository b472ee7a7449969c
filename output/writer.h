// WRITER (element output) and WRTSUM (event summary).
#pragma once

#include <array>

struct Run;

// Write the block of the element just run; channel is the print-option-3 file's.
void WRITER(Run& run, int channel);
// Write the event summary at the end of the parameter file.
void WRTSUM(Run& run, std::array<float, 11>& event_totals, std::array<float, 5>& dt_record);
