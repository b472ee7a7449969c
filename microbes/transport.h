// Microbial transport of a plane: GRID (grid and parameters, once per plane),
// FCTRANSPORT (one routing sub-step) and the rows of the microbial output file.
#pragma once

#include "plane/plane_state.h"

struct Run;

// Set up the transport grid of a plane of n nodes spaced dx and convert the
// element's microbial parameters (called once per plane, after dx is known).
void GRID(Run& run, float dx, int n);
// Advance the concentrations over the sub-step just routed; c_out receives the
// outlet concentration [MCU/length^3], 0 without transport.
void FCTRANSPORT(Run& run, float time, float rain_rate, const NodeArray& infil_rate, float c_up, float& c_out);
// One row of the microbial output file: time [min], cumulative runoff volume
// [length^3] and depth, inflow and outlet concentrations [MCU/ml], load [MCU].
void writeMicrobialRow(Run& run, float time_min, float runoff_volume, float runoff_depth, float c_in_ml,
                       float c_out_ml, float load_total);
