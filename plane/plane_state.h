// PlaneState: node grid and flow state of the plane being simulated (read by the
// infiltration step; its processes see the flow record it publishes), and the per-element results
// the writer reads (what it hands the plane below is its OutletHandoff). Node
// arrays are indexed 1..mic_nodes (entry 0 unused).
#pragma once

#include <array>

#include "common/arrays.h"
#include "plane/element_result.h"

struct PlaneState {
  int mic_nodes = 0;       // node count N (from the microbial record, cut to 200)
  float dx = 0.0f;         // node spacing [length]
  float dt_sub = 0.0f;     // current routing sub-step [s]
  float theta = 0.8f;      // time weight of the box scheme
  NodeArray h_old{}, h_new{};  // flow depth (flow area per unit width) at the start and end of the sub-step [length]
  NodeArray q_old{}, q_new{};  // discharge per unit width [length^2/s]
  NodeArray alpha{}, expo{};   // coefficient and exponent of the discharge law
  NodeArray net_rate{};    // interval ending at node i: run-on supply, then net lateral inflow [length/s]
  NodeArray net_applied{}; // net lateral inflow the routing applied to the interval ending at node i in the
                           // latest sub-step: net_rate, or less where the interval ran dry [length/s]
  NodeArray face_flux{};   // flux through node i over the latest sub-step: the time-weighted discharges, the
                           // upstream inflow at node 1, less where a node ran dry [length^2/s]
  NodeArray infil_rate{};  // infiltration rate of the interval ending at node i [length/s]
  NodeArray mean_depth{};  // mean depth of the interval ending at node i [length]
  NodeArray wet_frac{};    // wetted fraction of the interval's surface
  NodeArray top_frac{};    // wetted top width of the rill at node i over the rill spacing
  float spacing = 1.0f;       // rill spacing [length]
  float bottom_width = 1.0f;  // rill bottom width [length]
  float h_full = 0.0f;        // depth of a full rill (flow area per unit width) [length]
  float wp_full = 1.0f;       // wetted perimeter of a full rill [length]
  float top_rate = 0.0f;      // growth of top width per unit depth
  float wp_rate = 0.0f;       // growth of wetted perimeter per unit depth
  float q_ub = 0.0f;          // upstream inflow per rill at the upper edge [length^3/s]
  long long substeps = 0;     // routing sub-steps completed by the plane (for the benchmarks)
  long long substeps_run = 0; // routing sub-steps completed by all planes of the run
  int last_step = 0;          // nlast, for the infiltration step
  int current_step = 0;       // time index of the step being computed
  ElementResult result;    // what the plane hands to the writer
};
