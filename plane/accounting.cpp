// Water accounting and outputs of a plane: volume sums and diagnostics rows per
// sub-step, outflow series, outlet concentration and microbial row per time step,
// totals and the writer's report at the end of the event (called by the time loop).
#include <algorithm>
#include <string>

#include "input/array_store.h"
#include "microbes/transport.h"
#include "output/format.h"
#include "output/writer_state.h"
#include "plane/plane_call.h"
#include "shell/run_context.h"

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A node series, eight G12.4 values to a line, every line starting with the label.
void nodeRows(Run& run, const char* label, const NodeArray& v, int n) {
  std::string l;
  for (int i = 1; i <= n; ++i) {
    if ((i - 1) % 8 == 0) {
      if (i > 1) writeLine(run.files, DIAG_UNIT, l);
      l = label;
    }
    putG(l, v[at(i)], 12, 4);
  }
  writeLine(run.files, DIAG_UNIT, l);
}

void diagnosticsRows(Run& run, const PlaneCall& pc, int j, float now, float infil) {
  const PlaneState& p = run.plane;
  nodeRows(run, "  h2", p.h_new, p.mic_nodes);
  nodeRows(run, "  q2", p.q_new, p.mic_nodes);
  if (pc.relief > 0.0f) nodeRows(run, " tw ", p.top_frac, p.mic_nodes);
  writeLine(run.files, DIAG_UNIT,
            "    step  t(min)  sums(L^2): RF       Infil        Excess        OutQ         Stor         Bal");
  std::string l = " ba:";
  putI(l, j - 1, 4);
  for (float v : {now / 60.0f, pc.rain_sum * pc.length, infil, pc.excess_sum, p.element_totals[10], pc.storage,
                  pc.balance})
    putG(l, v, 13, 5);
  writeLine(run.files, DIAG_UNIT, l);
}

}  // namespace

void subStepAccounting(Run& run, PlaneCall& pc, int j, float rain_rate, float now) {
  PlaneState& p = run.plane;
  const int n = p.mic_nodes;
  const float dts = p.dt_sub, dx = p.dx;
  pc.inflow_sum += (p.q_old[1] + p.q_new[1]) / 2.0f * dts;
  float s = (p.h_new[1] + p.h_new[at(n)]) / 2.0f;
  float& infil = p.element_totals[6];
  for (int i = 2; i <= n; ++i) {
    const std::size_t u = at(i);
    if (i < n) s += p.h_new[u];
    float f;
    if (p.h_new[u] == 0.0f) {
      f = rain_rate + 0.5f * ((p.h_new[u - 1] - p.h_old[u] - p.h_old[u - 1]) / dts -
                              (p.q_new[u - 1] + p.q_old[u - 1] - p.q_old[u]) / dx);
    } else {
      f = rain_rate - p.net_rate[u];
    }
    infil += f * dts;
    pc.excess_sum += dts * p.net_rate[u] * dx;
  }
  pc.storage = s * dx;
  const float infil_width = dx * infil;
  p.element_totals[10] += dts * (p.q_old[at(n)] + p.q_new[at(n)]) / 2.0f;
  pc.balance = pc.excess_sum + pc.inflow_sum - p.element_totals[10] - pc.storage;
  if (run.elem.diagnostics_on) diagnosticsRows(run, pc, j, now, infil_width);
  pc.load_total += pc.c_out * pc.q_out * dts;
  if (p.q_new[at(n)] > pc.q_peak) {
    pc.q_peak = p.q_new[at(n)];
    pc.t_peak = now;
  }
}

void stepEndOutputs(Run& run, PlaneCall& pc, int j, float time, float c_up, std::vector<float>& own_conc) {
  PlaneState& p = run.plane;
  const int n = p.mic_nodes;
  pc.q_out = pc.width * p.q_new[at(n)];
  CLKPUT(run, pc.ro_handle, j, pc.q_out);
  if (at(j) < own_conc.size()) own_conc[at(j)] = pc.c_out;
  const float runoff_volume = pc.width * p.element_totals[10];
  const float runoff_depth = runoff_volume * 1000.0f / pc.contrib_area;
  writeMicrobialRow(run, time / 60.0f, runoff_volume, runoff_depth, c_up / 1000000.0f, pc.c_out / 1000000.0f,
                    pc.load_total);
}

void eventEndTotals(Run& run, PlaneCall& pc, float q_up) {
  PlaneState& p = run.plane;
  const int n = p.mic_nodes;
  pc.up_volume = run.glob.dt / 2.0f * (2.0f * pc.up_volume + q_up);
  p.element_totals[10] = pc.width * p.element_totals[10];
  float inner = 0.0f;
  for (int i = 2; i <= n - 1; ++i) inner += p.h_new[at(i)];
  p.element_totals[9] = p.dx / 2.0f * (2.0f * inner + p.h_new[1] + p.h_new[at(n)]) * pc.width;
  p.element_totals[6] = std::max(pc.width * p.element_totals[6] * p.dx, 0.0f);
  const int handles[1] = {pc.ro_handle};
  WRTREP(run, run.elem.element_id, 1, pc.label, pc.q_peak * pc.width, pc.t_peak, pc.up_volume, pc.contrib_area,
         handles, 0, pc.ra_handle, pc.rain_peak);
}
