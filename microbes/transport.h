// Microbial transport of a plane: GRID (grid and parameters, once per plane),
// FCTRANSPORT (one routing sub-step) and the rows of the microbial output file.
#pragma once

#include "plane/plane_state.h"

struct Run;

// Set up the transport grid of a plane of n nodes spaced dx and convert the
// element's microbial parameters (called once per plane, after dx is known).
// Modes other than 2 and 3 have no transport. Fewer than 2 or more than
// MAX_NODES nodes, or a spacing that is not positive, end the run (ERRXIT "GRID").
void GRID(Run& run, float dx, int n);
// Advance the concentrations over the sub-step just routed. time: end of the
// sub-step [s]; rain_rate [length/s]; infil_rate(i): infiltration of the
// interval ending at node i [length/s]; c_up: inflow concentration
// [MCU/length^3]. Reads h_old, h_new, q_new and dt_sub of run.plane. c_out
// receives the concentration of the outlet node after the sub-step
// [MCU/length^3]: 0 without transport, and 0 while the outlet is a film at most
// 1e-5 deep. run.transport.out_flux then holds the microbes that left through
// the outlet during the sub-step, per unit width [MCU/length].
void FCTRANSPORT(Run& run, float time, float rain_rate, const NodeArray& infil_rate, float c_up, float& c_out);
// One row of the microbial output file: time [min], cumulative runoff volume
// [length^3] and depth, inflow and outlet concentrations [MCU/ml], load [MCU].
void writeMicrobialRow(Run& run, float time_min, float runoff_volume, float runoff_depth, float c_in_ml,
                       float c_out_ml, float load_total);
