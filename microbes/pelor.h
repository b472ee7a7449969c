// PELOR — one routing sub-step of the microbial transport on a plane (called by FCTRANSPORT).
#pragma once

#include "microbes/transport_state.h"

constexpr float RAIN_MIN = 1.0e-10f;  // weaker rain releases nothing from the surface source [length/s]

// What PELOR reports.
enum class PelorStatus { done, too_many_split_steps };

// Advance the microbes over the sub-step of f (f.split_steps of at least 1)
// ending at time [s], with the inflow concentration c_in [MCU/length^3] and
// the rain rate [length/s]: c_old to the concentration each cell's water
// holds, c_new to what it reports. Adds what entered and left the water to
// t.budget.
PelorStatus PELOR(TransportState& t, const FlowRecord& f, float c_in, float time, float rain_rate);
