// Microbial transport of a plane: GRID (cells and parameters, once per plane),
// FCTRANSPORT (one routing sub-step), the header and rows of the microbial
// output file and the element's microbial budget.
#pragma once

#include <span>

#include "microbes/microbial_record.h"
#include "microbes/transport_state.h"
#include "platform/services.h"

// What one call of FCTRANSPORT reads besides the flow record: the rain, the
// inflow's microbes and the soil below.
struct MicrobialStepIn {
  float time = 0.0f;       // end of the sub-step [s]
  float rain_rate = 0.0f;  // rain rate [length/s]
  float c_up = 0.0f;       // inflow concentration at the upper edge [MCU/length^3]
  float porosity = 0.0f;   // porosity of the upper soil layer [-]
  int element_id = 0;      // the element, as messages name it
};

// Set up the transport cells of a plane of n nodes spaced dx [length] and
// convert the element's microbial parameters of mic to the run's length unit,
// which units gives (called once per plane, after dx is known). Modes other
// than 2 and 3 have no transport. Fewer than 2 or more than MAX_NODES nodes,
// or a spacing that is not positive, end the run (ERRXIT "GRID").
void GRID(TransportState& t, const MicrobialRecord& mic, float dx, int n, Services& svc,
          const MicrobialUnits& units = MicrobialUnits{});
// Advance the microbes of t over the sub-step of flow (the record the plane
// published after its sweep). c_out receives the concentration of the last
// cell after the sub-step [MCU/length^3]: 0 without transport, and 0 while
// that cell is a film at most DEPTH_WET deep. t.out_flux then holds the
// microbes that left through the outlet during the sub-step, per unit width
// [MCU/length], and t.budget what entered and left the water so far. A plane
// without transport drops what arrives from upstream (budget: discarded).
void FCTRANSPORT(TransportState& t, const FlowRecord& flow, const MicrobialStepIn& in, float& c_out, Services& svc);
// The node count of the flow record the microbes of t need: 0 for a plane
// without transport, whose record holds only the inflow.
inline int transportNodes(const TransportState& t) { return t.mic_nodes; }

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
