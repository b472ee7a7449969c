// FlowRecord: the flow of one routing sub-step as a transported quantity sees
// it, published by the plane after its sweep and read (const) by the
// processes and the transport kernel. The cells are the flow's intervals:
// cell k = 1..N-1 lies between nodes k and k+1 and holds the water the box
// scheme stores there; node i is the face between cells i-1 and i (node 1 the
// upper edge, node N the outlet). Arrays are indexed from 1 (entry 0 unused).
#pragma once

#include <array>

constexpr int MAX_TRANSPORT_NODES = 250;  // nodes the transport arrays hold (the plane uses at most 200)
// Node and cell arrays, with room for the place N + 1 beyond the outlet.
using TransportArray = std::array<float, MAX_TRANSPORT_NODES + 2>;

constexpr float COURANT_MAX = 0.25f;      // largest share of its water a cell passes on explicitly in a split step
// Depths in metres, whatever the run's length unit (times lengthPerMetre).
constexpr float DEPTH_FLOOR = 1.0e-9f;    // depth of the still layer every cell holds beside its flow [m]
constexpr float DEPTH_WET = 1.0e-5f;      // cells at most this deep, still layer included, are thin films [m]
constexpr int MAX_SPLIT_STEPS = 1000000;  // split steps one sub-step may take

// The run's length units in a metre: 1 for metres (unit_system 1), else feet per metre.
inline float lengthPerMetre(int unit_system) { return unit_system == 1 ? 1.0f : 3.2808399f; }

struct FlowRecord {
  int nodes = 0;       // node count N; below 2 the record holds only dt and the inflow flux[1]
  float dx = 0.0f;     // cell length, the plane's node spacing [length]
  float dt = 0.0f;     // length of the sub-step [s]
  float film = 0.0f;   // water at or below which a cell is a thin film [length^2]
  TransportArray vol_old{};  // cell: water at the start of the sub-step, still layer included [length^2]
  TransportArray vol_new{};  // cell: water at its end, still layer included [length^2]
  TransportArray flux{};     // node: water flux through it, constant over the sub-step [length^2/s]
  TransportArray gain{};     // cell: rain falling on its water [length^2/s]
  TransportArray loss{};     // cell: infiltration leaving its water [length^2/s]
  TransportArray wet{};      // cell: share of its interval the water covers at the sub-step's end (below 1
                             // only on a rilled surface) [-]
  float gain_all = 0.0f;     // the gains of all cells [length^2/s]
  // Split steps that keep every cell passing on explicitly at most
  // COURANT_MAX of its water: 0 for a sub-step without duration, which moves
  // nothing, and while too_fast.
  int split_steps = 0;
  float split_len = 0.0f;  // their length [s]
  bool too_fast = false;   // more than MAX_SPLIT_STEPS would be needed
};

// Split steps of a sub-step of dt [s] on the cells of f: the count that keeps
// every cell passing on explicitly at most COURANT_MAX of the water it holds,
// or 0 when more than MAX_SPLIT_STEPS would be needed; delta receives the
// split-step length [s].
int splitSteps(const FlowRecord& f, float dt, float& delta);
// The split steps of f's sub-step into f (split_steps, split_len, too_fast).
void countSplitSteps(FlowRecord& f);
