// FCTRANSPORT — microbial transport over one routing sub-step, on the flow record the plane publishes (called by
// PLANE at the end of every sub-step).
#include "microbes/transport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "microbes/pelor.h"
#include "format/format.h"
#include "platform/fatal.h"

namespace {

constexpr float GRAIN_DENSITY = 2.65f;        // density of the soil grains [g/cm^3]

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool finite(const MicrobialBudget& b) {
  return std::isfinite(b.released + b.arrived + b.rain + b.outlet + b.decayed + b.carried + b.exchanged +
                       b.discarded);
}

}  // namespace

void FCTRANSPORT(TransportState& t, const FlowRecord& flow, const MicrobialStepIn& in, float& c_out, Services& svc) {
  const int n = t.mic_nodes;
  c_out = 0.0f;
  t.split_steps = 0;
  t.out_flux = 0.0f;
  if (n < 2) {
    // no transport: the microbes that arrive from upstream are dropped
    const double dropped = static_cast<double>(flow.flux[1]) * static_cast<double>(in.c_up) *
                           static_cast<double>(flow.dt);
    t.budget.arrived += dropped;
    t.budget.discarded += dropped;
    return;
  }
  t.porosity = in.porosity;
  t.bulk_density = (1.0f - t.porosity) * GRAIN_DENSITY * t.units.ml_per_volume;  // grams per cubic length unit of soil

  const int m = n - 1;
  if (flow.dt > 0.0f) {
    if (PELOR(t, flow, in.c_up, in.time, in.rain_rate) == PelorStatus::too_many_split_steps)
      ERRXIT(svc, "PELOR",
             "the microbial transport of element " + std::to_string(in.element_id) + " needs more than " +
                 std::to_string(MAX_SPLIT_STEPS) + " split steps in a routing step of" + fmtG(flow.dt, 13, 4) + " s");
  } else {
    // a sub-step without duration moves nothing
    const std::span<Species> species(&t.microbes, 1);
    holdSubStep(t.kernel, flow, species);
    endSubStep(flow, species);
  }

  // a film reports 0 but keeps the concentration its water has (c_old)
  for (int k = 1; k <= m; ++k) {
    if (!std::isfinite(t.microbes.c_old[at(k)]))
      ERRXIT(svc, "FCTRANSPORT",
             "microbial concentration out of range between nodes " + std::to_string(k) + " and " +
                 std::to_string(k + 1) + " of element " + std::to_string(in.element_id) +
                 "; check its microbial parameters");
  }
  if (!finite(t.budget))
    ERRXIT(svc, "FCTRANSPORT",
           "the microbial budget of element " + std::to_string(in.element_id) +
               " is out of range; check its microbial parameters");
  c_out = t.microbes.c_new[at(m)];
}
