// The flow record of a routing sub-step: the box scheme's water in each
// interval, the fluxes the routing passed, the rain on the water and what
// soaks in from it.
#include "plane/flow_record.h"

#include <algorithm>
#include <cstddef>

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void publishCells(FlowRecord& f, const SweepFlow& in, int nodes) {
  f.nodes = nodes;
  f.dt = in.dt;
  const float dx = in.dx;
  f.dx = dx;
  f.film = DEPTH_WET * in.per_metre * dx;
  // every cell holds a still layer beside its flow: a cell the flow leaves dry
  // keeps a concentration, and the layer, being the same at both ends of the
  // sub-step, leaves the flow's continuity as it is (it is thin enough that
  // the water reaching a dry cell is not diluted by it)
  const float still = DEPTH_FLOOR * in.per_metre * dx;
  float gain_all = 0.0f;
  for (int k = 1; k <= nodes - 1; ++k) {
    const std::size_t a = at(k), b = at(k + 1);
    // the water the box scheme stores in the interval (k, k+1)
    f.vol_old[a] = dx * (in.h_old[a] + in.h_old[b]) / 2.0f + still;
    f.vol_new[a] = dx * (in.h_new[a] + in.h_new[b]) / 2.0f + still;
    // once the routing applies the net inflow to the wetted part of a rilled
    // surface, only that part's rain falls on the water (the rest soaks in
    // where it falls)
    const float gain = (in.rain_on_wetted ? in.wet_frac[b] : 1.0f) * in.rain_rate * dx;
    f.gain[a] = gain;
    // the share of the interval its water covers: the mean top width of the
    // rills' water at its nodes (all of it where no top widths are given)
    f.wet[a] = in.top_frac.size() > b ? std::clamp((in.top_frac[a] + in.top_frac[b]) / 2.0f, 0.0f, 1.0f) : 1.0f;
    // what the water gives the soil; a net inflow beyond the rain (where the
    // routing advanced a front) is water that brings no mass
    f.loss[a] = std::max(gain - in.net_applied[b] * dx, 0.0f);
    gain_all += gain;
  }
  f.gain_all = gain_all;
  for (int i = 1; i <= nodes; ++i) f.flux[at(i)] = in.face_flux[at(i)];
  countSplitSteps(f);
}
