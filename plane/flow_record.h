// The flow record the plane publishes after the sweep of each routing
// sub-step, for the quantities its water carries (transport/flow_record.h).
#pragma once

#include <span>

#include "transport/flow_record.h"

// What the sweep leaves for the record: views of the plane's node arrays
// (indexed 1..N, entry 0 unused) and the sub-step's rain.
struct SweepFlow {
  std::span<const float> h_old;        // node: flow depth at the start of the sub-step [length]
  std::span<const float> h_new;        // node: flow depth at its end [length]
  std::span<const float> face_flux;    // node: water flux through it over the sub-step [length^2/s]
  std::span<const float> net_applied;  // node i: net lateral inflow the routing applied to the interval
                                       // ending at node i [length/s]
  std::span<const float> wet_frac;     // node i: wetted fraction of the interval ending at node i [-]
  std::span<const float> top_frac;     // node: the water's top width over the rill spacing at the
                                       // sub-step's end (1 without rills; empty: 1 everywhere) [-]
  float dt = 0.0f;              // length of the sub-step [s]
  float dx = 0.0f;              // node spacing [length]
  float per_metre = 1.0f;       // the run's length units in a metre (lengthPerMetre)
  float rain_rate = 0.0f;       // rain rate [length/s]
  bool rain_on_wetted = false;  // the routing applied the net inflow to the wetted part of a rilled
                                // surface only, so only that part's rain falls on the water
};

// The flow of the sub-step as the cells of a plane of nodes nodes see it:
// their water at the start and end of the sub-step, the fluxes through the
// nodes, the rain falling on the water and the water soaking in from it, and
// the split steps. With fewer than 2 nodes (nothing transported on the plane)
// the record holds only the sub-step's length and the inflow flux[1] (inline:
// a plane without transport pays nothing more for it).
void publishCells(FlowRecord& f, const SweepFlow& in, int nodes);  // the record of nodes >= 2
inline void publishFlow(FlowRecord& f, const SweepFlow& in, int nodes) {
  if (nodes >= 2) {
    publishCells(f, in, nodes);
    return;
  }
  f.nodes = nodes;
  f.dt = in.dt;
  f.flux[1] = in.face_flux[1];
  f.split_steps = 0;
  f.too_fast = false;
}
