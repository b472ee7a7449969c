// Entries of the infiltration model: INFL0 (soil input and initial state of an
// element) and INFILT (one interval of infiltration for every node interval).
#pragma once

#include <string_view>

#include "common/arrays.h"

struct Run;

// Read the soil keys of the current block and set the initial state of slot k
// for n nodes; sat_in is the initial saturation given with the rain (< 0: none).
void INFL0(Run& run, int id, int k, int n, std::string_view text, bool diag, float sat_in);
// Advance slot k over an interval of dt seconds; infil_rate(2..N) receives the
// infiltration rate of each node interval [length/s]. net_rate holds the run-on
// supply per unit area; wet_frac may be set to 1.
void INFILT(Run& run, NodeArray& wet_frac, float rain_rate, const NodeArray& mean_depth, const NodeArray& net_rate,
            float dt, NodeArray& infil_rate, int k);
// Take the latest interval of node interval j (2..N) of the slot of that
// interval again, with its supply limited to cap [length/s]: the soil takes no
// more than its surface gave it. infil_rate(j) receives the new rate.
void INFILT_RETAKE(Run& run, int j, float cap, NodeArray& infil_rate);
