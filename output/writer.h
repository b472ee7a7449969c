// WRITER (element output) and WRTSUM (event summary).
#pragma once

#include <array>

#include "output/event_totals.h"

struct Run;

// Write the block of the element just run; channel is the print-option-3 file's.
void WRITER(Run& run, int channel);
// Write the event summary at the end of the parameter file.
void WRTSUM(Run& run, const EventTotals& event_totals, std::array<float, 5>& dt_record);
