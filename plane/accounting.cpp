// Water accounting and outputs of a plane: volume sums and diagnostics rows per
// sub-step, the outflow series and what the processes read of the water per
// time step, totals and the writer's report at the end of the event (called by
// the time loop).
#include <algorithm>
#include <cmath>
#include <string>

#include "input/array_store.h"
#include "format/format.h"
#include "plane/plane_call.h"
#include "soil/infilt.h"
#include "plane/plane_parts.h"

namespace {

// A node interval whose soil took more (or less) than its surface gave it by
// more than this fraction, or this depth [length], takes its interval again.
constexpr double SETTLE_TOLERANCE = 1.0e-6;
constexpr double SETTLE_DEPTH = 1.0e-12;

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A node series, eight G12.4 values to a line, every line starting with the label.
void nodeRows(PlaneParts& parts, const char* label, const NodeArray& v, int n) {
  std::string l;
  for (int i = 1; i <= n; ++i) {
    if ((i - 1) % 8 == 0) {
      if (i > 1) writeLine(parts.svc.files, DIAG_UNIT, l);
      l = label;
    }
    putG(l, v[at(i)], 12, 4);
  }
  writeLine(parts.svc.files, DIAG_UNIT, l);
}

void diagnosticsRows(PlaneParts& parts, const PlaneCall& pc, int j, float now, float infil) {
  const PlaneState& p = parts.plane;
  nodeRows(parts, "  h2", p.h_new, p.mic_nodes);
  nodeRows(parts, "  q2", p.q_new, p.mic_nodes);
  if (pc.relief > 0.0f) nodeRows(parts, " tw ", p.top_frac, p.mic_nodes);
  writeLine(parts.svc.files, DIAG_UNIT,
            "    step  t(min)  sums(L^2): RF       Infil        Excess        OutQ         Stor         Bal");
  std::string l = " ba:";
  putI(l, j - 1, 4);
  for (float v : {now / 60.0f, pc.rain_sum * pc.length, infil, static_cast<float>(pc.excess_sum),
                  static_cast<float>(pc.out_sum), pc.storage, pc.balance})
    putG(l, v, 13, 5);
  writeLine(parts.svc.files, DIAG_UNIT, l);
}

// What has left through the outlet so far: the scheme's weighted outflow less
// what the weight let out ahead of the discharge that carries it [length^3].
float outflowSoFar(const PlaneCall& pc) { return static_cast<float>(wide(pc.width) * (pc.out_sum - pc.ahead)); }

}  // namespace

// The intervals' time at their rate and rain taken alone, once the sub-steps
// no longer share them: each interval continues from the common time.
void splitRateTime(PlaneCall& pc, int n) {
  for (int i = 2; i <= n; ++i) pc.rate_time[at(i)] = pc.rate_time_all;
  pc.rate_split = true;
}

// What the soil's rates ask of each interval in a sub-step of dts [s].
void askedPerSubStep(PlaneCall& pc, const PlaneState& p, float rain_rate, double dts) {
  for (int i = 2; i <= p.mic_nodes; ++i) pc.ask_step[at(i)] = dts * wide(rain_rate - p.net_rate[at(i)]);
  pc.ask_dt = dts;
  pc.ask_set = true;
}

void subStepAccounting(PlaneParts& parts, PlaneCall& pc, int j, float rain_rate, float now, float in_flux, bool rising,
                       bool rate_scaled) {
  PlaneState& p = parts.plane;
  const int n = p.mic_nodes;
  const double dts = wide(p.dt_sub), dx = wide(p.dx);
  pc.inflow_sum += wide(in_flux) * dts;
  float s = (p.h_new[1] + p.h_new[at(n)]) / 2.0f;
  for (int i = 2; i <= n - 1; ++i) s += p.h_new[at(i)];
  if (!pc.ask_set || pc.ask_dt != dts) askedPerSubStep(pc, p, rain_rate, dts);
  double given_all = 0.0, excess = 0.0;
  for (int i = 2; i <= n; ++i) {
    const std::size_t u = at(i);
    // what the surface gave the interval's soil: the rain less the net
    // inflow the routing applied to it
    const double given = dts * wide(rain_rate - p.net_applied[u]);
    given_all += given;
    excess += dts * wide(p.net_applied[u]) * dx;
    // what the soil's rate asked for
    pc.asked[u] += pc.ask_step[u];
    pc.given[u] += given;
  }
  // how the routing applies the soil's rate: on a rilled surface, once
  // scaled, only the wetted part takes the net inflow and the rest takes its rain
  const bool on_wetted = netOnWettedPart(pc, rate_scaled, rising);
  if (on_wetted && !pc.rate_split) splitRateTime(pc, n);
  if (pc.rate_split) {
    for (int i = 2; i <= n; ++i) {
      const std::size_t u = at(i);
      const double scale = on_wetted ? wide(p.wet_frac[u]) : 1.0;
      pc.rate_time[u] += dts * scale;
      pc.rain_only[u] += dts * (1.0 - scale) * wide(rain_rate);
    }
  } else {
    pc.rate_time_all += dts;
  }
  pc.given_sum += given_all;
  pc.excess_sum += excess;
  pc.storage = s * p.dx;
  // The outflow through the outlet node. Its continuity lets out the box
  // scheme's time-weighted discharge, theta of it at the sub-step's end; summed
  // over the sub-steps that is the trapezoid of the outlet's discharges (the
  // printed hydrograph) plus (theta - 1/2) dt q of the latest sub-step: water
  // the weight has let out ahead of the discharge that carries it, still on
  // the plane. What left is the sum less that.
  const double out = dts * wide(p.face_flux[at(n)]);
  const double ahead = (wide(p.theta) - 0.5) * dts * wide(p.q_new[at(n)]);
  pc.out_sum += out;
  pc.out_points += dts * (wide(p.q_old[at(n)]) + wide(p.q_new[at(n)])) / 2.0;
  pc.step_out += out * wide(pc.width);
  pc.ahead = ahead;
  pc.balance = static_cast<float>(pc.excess_sum + pc.inflow_sum - pc.out_sum - wide(pc.storage));
  if (parts.elem.diagnostics_on) diagnosticsRows(parts, pc, j, now, static_cast<float>(dx * pc.given_sum));
  if (p.q_new[at(n)] > pc.q_peak) {
    pc.q_peak = p.q_new[at(n)];
    pc.t_peak = now;
  }
}

void settleInfiltration(PlaneParts& parts, PlaneCall& pc) {
  PlaneState& p = parts.plane;
  const int n = p.mic_nodes;
  double taken = 0.0;
  for (int i = 2; i <= n; ++i) {
    const std::size_t u = at(i);
    const double asked = pc.asked[u], given = pc.given[u];
    const double rate_time = pc.rate_split ? pc.rate_time[u] : pc.rate_time_all;
    double rain_only = pc.rain_only[u];
    pc.asked[u] = pc.given[u] = pc.rate_time[u] = pc.rain_only[u] = 0.0;
    if (std::fabs(given - asked) > SETTLE_TOLERANCE * std::max(std::fabs(given), std::fabs(asked)) + SETTLE_DEPTH) {
      // The surface could not give what the soil's rate asked for (the
      // interval ran dry): the soil takes the interval again at the rate that
      // takes just what was given. On a rilled surface the part between the
      // rills takes its rain first; where the interval gave less than that,
      // it takes only what was given, and the rill part nothing.
      rain_only = std::clamp(given, 0.0, rain_only);
      const double rate = rate_time > 0.0 ? std::max((given - rain_only) / rate_time, 0.0) : 0.0;
      const SoilRetakeIn retake{.node = i,
                                .cap = static_cast<float>(rate),
                                .diagnostics = parts.elem.diagnostics_on,
                                .last_step = p.current_step >= p.last_step};
      parts.soil.retake(retake, p.infil_rate, parts.svc);
    }
    // what the soil took, at its rate as the routing applies it
    taken += rain_only + wide(p.infil_rate[u]) * rate_time;
  }
  pc.infil_sum += taken;
  pc.rate_time_all = 0.0;
  pc.rate_split = false;
  pc.ask_set = false;  // the next sub-interval's rates are the soil's anew
}

ProcessStepEnd stepEndOutputs(PlaneParts& parts, PlaneCall& pc, int j, float time, bool completed) {
  ProcessStepEnd end{.j = j, .completed = completed, .time = time, .width = pc.width, .ahead = pc.ahead};
  if (!completed) return end;
  PlaneState& p = parts.plane;
  const int n = p.mic_nodes;
  pc.q_out = pc.width * p.q_new[at(n)];
  CLKPUT(parts.store, parts.svc, pc.ro_handle, j, pc.q_out);
  end.discharge = pc.q_out;
  end.runoff_volume = outflowSoFar(pc);
  end.runoff_depth = end.runoff_volume * 1000.0f / pc.contrib_area;
  return end;
}

void eventEndTotals(PlaneParts& parts, PlaneCall& pc) {
  PlaneState& p = parts.plane;
  const int n = p.mic_nodes;
  WaterTotals& t = p.result.totals;
  t.outflow = outflowSoFar(pc);
  t.outflow_points = static_cast<float>(wide(pc.width) * pc.out_points);
  float inner = 0.0f;
  for (int i = 2; i <= n - 1; ++i) inner += p.h_new[at(i)];
  const float depths = p.dx / 2.0f * (2.0f * inner + p.h_new[1] + p.h_new[at(n)]) * pc.width;
  // The depths' water, and what the time weights let out ahead of the
  // discharges that carry it: the outlet's (still here), the plane above's
  // (already here). Nothing where no discharge passes at the end.
  const double ahead = wide(pc.width) * pc.ahead - pc.up_ahead;
  t.storage = ahead != 0.0 ? static_cast<float>(wide(depths) + ahead) : depths;
  t.infiltration = static_cast<float>(std::max(wide(pc.width) * pc.infil_sum * wide(p.dx), 0.0));
  ElementResult& r = p.result;
  r.label = pc.label;
  r.peak_q = pc.q_peak * pc.width;
  r.peak_time = pc.t_peak;
  r.inflow = static_cast<float>(pc.up_volume - pc.up_ahead);
  r.contrib_area = pc.contrib_area;
  r.outflow_series = pc.ro_handle;
  r.rain_series = pc.ra_handle;
  r.rain_peak = pc.rain_peak;
}
