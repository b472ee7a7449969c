// FCTRANSPORT — microbial transport over one routing sub-step (called by PLANE at the end of every sub-step).
#include "microbes/transport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "microbes/pelor.h"
#include "shell/errors.h"
#include "shell/run_context.h"

namespace {

constexpr float DEPTH_FLOOR = 1.0e-6f;      // the solver sees dry nodes this deep [length]
constexpr float DISPERSION_FLOOR = 1.0e-12f;  // dispersion of still water [length^3/s]
constexpr float GRAIN_DENSITY = 2.65f;        // density of the soil grains [g/cm^3]

}  // namespace

void FCTRANSPORT(Run& run, float time, float rain_rate, const NodeArray& infil_rate, float c_up, float& c_out) {
  TransportState& t = run.transport;
  const int n = t.mic_nodes;
  if ((run.mic.mic_mode != 2 && run.mic.mic_mode != 3) || n < 2) {
    c_out = 0.0f;
    t.split_steps = 0;
    return;
  }
  const PlaneState& p = run.plane;
  t.porosity = run.soil.soil_porosity;
  t.bulk_density = (1.0f - t.porosity) * GRAIN_DENSITY * 1000000.0f;  // grams per cubic metre of soil
  const float rain_src = -t.a11 * rain_rate;
  for (int i = 1; i <= n; ++i) {
    t.q_tr[i] = p.q_new[i];
    t.h_tr_old[i] = std::max(p.h_old[i], DEPTH_FLOOR);
    t.h_tr_new[i] = std::max(p.h_new[i], DEPTH_FLOOR);
    // dispersion grows with the speed of the flow, whichever way it runs
    t.disp_coef[i] = t.a1 * std::fabs(t.q_tr[i]) + DISPERSION_FLOOR;
    t.rain_src[i] = rain_src;
    t.infil_rate[i] = infil_rate[i];
  }

  if (p.dt_sub > 0.0f) {
    PELOR(run, c_up, p.dt_sub, time, rain_rate);
  } else {
    // a sub-step without duration moves nothing
    for (int i = 1; i <= n; ++i) {
      cWork(t, i) = t.c_old[i];
      t.c_new[i] = t.h_tr_new[i] > DEPTH_WET ? t.c_old[i] : 0.0f;
    }
    t.split_steps = 0;
    t.out_flux = 0.0f;
  }

  for (int i = 1; i <= n; ++i) {
    if (!std::isfinite(t.c_new[i]))
      ERRXIT(run, "FCTRANSPORT",
             "microbial concentration out of range at node " + std::to_string(i) + " of element " +
                 std::to_string(run.elem.element_id) + "; check its microbial parameters");
    // a thin film reports 0 but keeps the rain's concentration it carries
    t.c_old[i] = cWork(t, i);
    t.q_tr_old[i] = t.q_tr[i];
  }
  c_out = t.c_new[n];
}
