// FCTRANSPORT — microbial transport over one routing sub-step (called by PLANE at the end of every sub-step).
#include "microbes/transport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "microbes/pelor.h"
#include "format/format.h"
#include "platform/fatal.h"

namespace {

constexpr float DISPERSION_FLOOR = 1.0e-12f;  // dispersion of still water [length^3/s]
constexpr float GRAIN_DENSITY = 2.65f;        // density of the soil grains [g/cm^3]

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool finite(const MicrobialBudget& b) {
  return std::isfinite(b.released + b.arrived + b.rain + b.outlet + b.decayed + b.carried + b.exchanged +
                       b.discarded);
}

}  // namespace

void cellInputs(TransportState& t, const TransportStepIn& in) {
  const int n = t.mic_nodes;
  const float dx = t.dx;
  // every cell holds a still layer beside its flow: a cell the flow leaves dry
  // keeps a concentration, and the layer, being the same at both ends of the
  // sub-step, leaves the flow's continuity as it is (it is thin enough that
  // the water reaching a dry cell is not diluted by it)
  const float still = DEPTH_FLOOR * t.units.per_metre * dx;
  float gain_all = 0.0f;
  for (int k = 1; k <= n - 1; ++k) {
    const std::size_t a = at(k), b = at(k + 1);
    // the water the box scheme stores in the interval (k, k+1)
    t.vol_old[a] = dx * (in.h_old[a] + in.h_old[b]) / 2.0f + still;
    t.vol_new[a] = dx * (in.h_new[a] + in.h_new[b]) / 2.0f + still;
    // once the routing applies the net inflow to the wetted part of a rilled
    // surface, only that part's rain falls on the water (the rest soaks in
    // where it falls)
    const float gain = (in.rain_on_wetted ? in.wet_frac[b] : 1.0f) * in.rain_rate * dx;
    t.gain[a] = gain;
    // what the water gives the soil; a net inflow beyond the rain (where the
    // routing advanced a front) is water that brings no microbes
    t.loss[a] = std::max(gain - in.net_applied[b] * dx, 0.0f);
    gain_all += gain;
  }
  t.gain_all = gain_all;
  for (int i = 1; i <= n; ++i) t.flux[at(i)] = in.face_flux[at(i)];
  // dispersion between the centres of the cells on either side of a node; it
  // grows with the speed of the flow, whichever way it runs
  t.conduct[1] = 0.0f;
  t.conduct[at(n)] = 0.0f;
  for (int i = 2; i <= n - 1; ++i) t.conduct[at(i)] = (t.a1 * std::fabs(t.flux[at(i)]) + DISPERSION_FLOOR) / dx;
}

void FCTRANSPORT(TransportState& t, const TransportStepIn& in, float& c_out, Services& svc) {
  const int n = t.mic_nodes;
  c_out = 0.0f;
  t.split_steps = 0;
  t.out_flux = 0.0f;
  if (n < 2) {
    // no transport: the microbes that arrive from upstream are dropped
    const double dropped = static_cast<double>(in.face_flux[1]) * static_cast<double>(in.c_up) *
                           static_cast<double>(in.dt);
    t.budget.arrived += dropped;
    t.budget.discarded += dropped;
    return;
  }
  t.porosity = in.porosity;
  t.bulk_density = (1.0f - t.porosity) * GRAIN_DENSITY * t.units.ml_per_volume;  // grams per cubic length unit of soil
  cellInputs(t, in);

  const int m = n - 1;
  if (in.dt > 0.0f) {
    if (PELOR(t, in.c_up, in.dt, in.time, in.rain_rate) == PelorStatus::too_many_split_steps)
      ERRXIT(svc, "PELOR",
             "the microbial transport of element " + std::to_string(in.element_id) + " needs more than " +
                 std::to_string(MAX_SPLIT_STEPS) + " split steps in a routing step of" + fmtG(in.dt, 13, 4) + " s");
  } else {
    // a sub-step without duration moves nothing
    for (int k = 1; k <= m; ++k) {
      cWork(t, k) = t.c_old[at(k)];
      t.c_new[at(k)] = t.vol_new[at(k)] > DEPTH_WET * t.units.per_metre * t.dx ? t.c_old[at(k)] : 0.0f;
    }
  }

  for (int k = 1; k <= m; ++k) {
    if (!std::isfinite(cWork(t, k)))
      ERRXIT(svc, "FCTRANSPORT",
             "microbial concentration out of range between nodes " + std::to_string(k) + " and " +
                 std::to_string(k + 1) + " of element " + std::to_string(in.element_id) +
                 "; check its microbial parameters");
    // a film reports 0 but keeps the concentration its water has
    t.c_old[at(k)] = cWork(t, k);
  }
  if (!finite(t.budget))
    ERRXIT(svc, "FCTRANSPORT",
           "the microbial budget of element " + std::to_string(in.element_id) +
               " is out of range; check its microbial parameters");
  c_out = t.c_new[at(m)];
}
