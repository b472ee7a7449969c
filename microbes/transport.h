// Microbial transport of a plane: GRID (cells and parameters, once per plane),
// FCTRANSPORT (one routing sub-step), the header and rows of the microbial
// output file and the element's microbial budget.
#pragma once

#include <span>

#include "microbes/microbial_record.h"
#include "microbes/transport_state.h"
#include "platform/services.h"

// What one call of FCTRANSPORT reads: the plane's flow over the routing
// sub-step just routed, the rain, the inflow and the soil below. The node
// arrays are views of the plane's own arrays (indexed 1..N, entry 0 unused),
// which the plane fills before the call; nothing is copied.
struct TransportStepIn {
  std::span<const float> h_old;        // node: flow depth at the start of the sub-step [length]
  std::span<const float> h_new;        // node: flow depth at its end [length]
  std::span<const float> face_flux;    // node: water flux through it over the sub-step [length^2/s]
  std::span<const float> net_applied;  // node i: net lateral inflow the routing applied to the interval
                                       // ending at node i [length/s]
  std::span<const float> wet_frac;     // node i: wetted fraction of the interval ending at node i [-]
  float dt = 0.0f;              // length of the sub-step [s]
  float time = 0.0f;            // end of the sub-step [s]
  float rain_rate = 0.0f;       // rain rate [length/s]
  bool rain_on_wetted = false;  // the routing applied the net inflow to the wetted part of a rilled
                                // surface only, so only that part's rain falls on the water
  float c_up = 0.0f;            // inflow concentration at the upper edge [MCU/length^3]
  float porosity = 0.0f;        // porosity of the upper soil layer [-]
  int element_id = 0;           // the element, as messages name it
};

// Set up the transport cells of a plane of n nodes spaced dx [length] and
// convert the element's microbial parameters of mic to the run's length unit,
// which units gives (called once per plane, after dx is known). Modes other
// than 2 and 3 have no transport. Fewer than 2 or more than MAX_NODES nodes,
// or a spacing that is not positive, end the run (ERRXIT "GRID").
void GRID(TransportState& t, const MicrobialRecord& mic, float dx, int n, Services& svc,
          const MicrobialUnits& units = MicrobialUnits{});
// Advance the concentrations of t over the sub-step in describes. c_out
// receives the concentration of the last cell after the sub-step
// [MCU/length^3]: 0 without transport, and 0 while that cell is a film at most
// DEPTH_WET deep. t.out_flux then holds the microbes that left through the
// outlet during the sub-step, per unit width [MCU/length], and t.budget what
// entered and left the water so far. A plane without transport drops what
// arrives from upstream (budget: discarded).
void FCTRANSPORT(TransportState& t, const TransportStepIn& in, float& c_out, Services& svc);
// The flow of the sub-step as the transport's cells see it: their water at
// the start and end of the sub-step, the fluxes through the nodes, the rain
// falling on the water and the water soaking in from it, and the dispersion
// conductances.
void cellInputs(TransportState& t, const TransportStepIn& in);

// The lines that open an element's block in the microbial output file: a blank
// line, the element named by its record, the column captions and their units
// in the run's unit system (1 metric, else English).
void writeMicrobialHeader(Services& svc, const MicrobialRecord& mic, int unit_system);
// One row of the microbial output file: time [min], cumulative runoff volume
// [length^3] and depth [length/1000], inflow and outlet concentrations
// [MCU/ml], load [MCU].
void writeMicrobialRow(Services& svc, float time_min, float runoff_volume, float runoff_depth, float c_in_ml,
                       float c_out_ml, float load_total);

// The element's budget in MCU: the sums of t.budget times the plane's width
// [length], with the microbes its water holds at the end.
MicrobialBudget elementBudget(const TransportState& t, float width);
// The share of what the plane received (from upstream, with the rain, from
// its source) that did not leave through the outlet; 0 when it received nothing.
double keptFraction(const MicrobialBudget& b);
// The budget lines that end an element's block in the microbial output file.
void writeMicrobialBudget(Services& svc, const MicrobialBudget& b);
