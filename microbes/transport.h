// Microbial transport of a plane: GRID (cells and parameters, once per plane),
// FCTRANSPORT (one routing sub-step), the rows of the microbial output file and
// the element's microbial budget.
#pragma once

#include "microbes/transport_state.h"
#include "plane/plane_state.h"

struct Run;
struct Channels;

// Set up the transport cells of a plane of n nodes spaced dx and convert the
// element's microbial parameters (called once per plane, after dx is known).
// Modes other than 2 and 3 have no transport. Fewer than 2 or more than
// MAX_NODES nodes, or a spacing that is not positive, end the run (ERRXIT "GRID").
void GRID(Run& run, float dx, int n);
// Advance the concentrations over the sub-step just routed. time: end of the
// sub-step [s]; rain_rate [length/s]; rain_on_wetted: the routing applied the
// net inflow to the wetted part of a rilled surface only, so only that part's
// rain falls on the water; c_up: inflow concentration [MCU/length^3]. Reads
// h_old, h_new, face_flux, net_applied, wet_frac and dt_sub of run.plane.
// c_out receives the concentration of the last cell after the sub-step
// [MCU/length^3]: 0 without transport, and 0 while that cell is a film at most
// DEPTH_WET deep. run.transport.out_flux then holds the microbes that left
// through the outlet during the sub-step, per unit width [MCU/length], and
// run.transport.budget what entered and left the water so far. A plane
// without transport drops what arrives from upstream (budget: discarded).
void FCTRANSPORT(Run& run, float time, float rain_rate, bool rain_on_wetted, float c_up, float& c_out);
// The flow of the sub-step as the transport's cells see it: their water at
// the start and end of the sub-step, the fluxes through the nodes, the rain
// falling on the water and the water soaking in from it, and the dispersion
// conductances.
void cellInputs(TransportState& t, const PlaneState& p, float rain_rate, bool rain_on_wetted);
// One row of the microbial output file: time [min], cumulative runoff volume
// [length^3] and depth, inflow and outlet concentrations [MCU/ml], load [MCU].
void writeMicrobialRow(Run& run, float time_min, float runoff_volume, float runoff_depth, float c_in_ml,
                       float c_out_ml, float load_total);

// The element's budget in MCU: the sums of t.budget times the plane's width
// [length], with the microbes its water holds at the end.
MicrobialBudget elementBudget(const TransportState& t, float width);
// The share of what the plane received (from upstream, with the rain, from
// its source) that did not leave through the outlet; 0 when it received nothing.
double keptFraction(const MicrobialBudget& b);
// The budget lines that end an element's block in the microbial output file.
void writeMicrobialBudget(Channels& files, const MicrobialBudget& b);
