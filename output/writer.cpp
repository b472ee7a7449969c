// WRITER — element output: the element's row of the element table, its block in
// the output file (label, contributing area, soil water, peak, soil reports,
// water balance) and its hydrograph table (called by the driver after each element).
#include "output/writer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "input/array_store.h"
#include "format/format.h"
#include "output/labels.h"
#include "shell/run_context.h"

namespace {

constexpr const char* NO_DEPTH = "      ****";  // a depth cell whose divisor is not positive

std::string fmt10(float x, float r) {
  std::string t;
  int n = 0;
  FMT10(x, r, t, n);
  return t;
}

// Value k of the element's outflow, summed over its outflow series.
float outflowAt(Run& run, int k) {
  const ElementReport& r = run.writer.report;
  float q = 0.0f;
  for (int h : r.out_handles) {
    if (h <= 0) continue;
    float v = 0.0f;
    CLKGET(run.store, run.svc, h, k, v);
    q += v;
  }
  return q;
}

// The plane's result and its soil's report, as the writer keeps them: the
// element's report, and the soil's events waiting for the next element block.
void takeResults(Run& run, const ElementResult& res, const SoilReport& soil) {
  WriterState& w = run.writer;
  const float dpl = run.glob.depth_per_length;
  ElementReport& r = w.report;
  r.rep_label = padded(res.label, 20);
  r.peak_q = res.peak_q;
  r.peak_time = res.peak_time;
  r.inflow_vol = res.inflow;
  r.rep_area = res.contrib_area;
  r.rate_factor = res.contrib_area > 0.0f ? dpl * 3600.0f / res.contrib_area : 0.0f;
  r.out_handles.fill(0);
  r.out_handles[0] = res.outflow_series;
  r.rain_handle = res.rain_series;
  r.rain_peak_rate = r.rate_factor * res.rain_peak;
  if (soil.saturated) {
    w.pending.sat_depth = dpl * soil.saturated_depth;
    w.pending.sat_time = soil.saturated_time / 60.0f;
    w.pending.sat_pending = true;
  }
  if (soil.lower) {
    w.pending.lower_depth = dpl * soil.lower_depth;
    w.pending.lower_pending = true;
  }
}

void recordRow(Run& run, const ElementResult& res, const SoilReport& soil) {
  const WaterTotals& et = res.totals;
  const ElementReport& r = run.writer.report;
  ElementRow& row = elementRow(run, run.elem.element_index);
  row.contrib_area = r.rep_area;
  row.kind = run.writer.element_kind;
  row.two_layer = soil.two_layer;
  row.initial_theta = soil.initial_theta;
  row.lower_infil = soil.lower_infil;
  if (run.cfg.tabular_summary) {
    row.id = run.elem.element_id;
    row.area = et.area;
    row.inflow_vol = r.inflow_vol;
    row.rain_vol = et.rain - et.intercepted;
    row.outflow_vol = et.outflow;
    row.peak_rate = r.peak_q * r.rate_factor;
    row.infil_vol = et.infiltration;
  }
}

void soilLines(Run& run, const SoilReport& s) {
  if (!s.water_lines) return;
  WRITE1(run, std::string(43, ' ') + "theta   rel.sat.");
  auto pair = [&](const char* caption, float theta, float relsat) {
    std::string l = caption;
    putF(l, theta, 6, 4);
    putX(l, 3);
    putF(l, relsat, 6, 4);
    WRITE1(run, rtrim(l));
  };
  pair("  surface initial water content =         ", s.init_theta, s.init_relsat);
  pair("  estimated wilting point water content = ", s.wp_theta, s.wp_relsat);
  pair("  estimated field capacity =              ", s.fc_theta, s.fc_relsat);
}

void peakLine(Run& run) {
  const WriterState& w = run.writer;
  const ElementReport& r = w.report;
  std::string l = " Peak flow = " + num(r.peak_q, r.peak_q) + " " + w.labels.discharge + " ";
  if (r.rep_area > 0.0f) {
    const float rate = r.peak_q * r.rate_factor;
    l += '(';
    l += num(rate, rate);
    l += ' ';
    l += w.labels.rate;
    l += ')';
  }
  std::string t;
  putTime(run, t, r.peak_time / 60.0f);
  l += " at " + std::string(ltrim(t)) + " min ";
  WRITE1(run, l);
}

void soilReports(Run& run) {
  WriterState& w = run.writer;
  PendingReports& p = w.pending;
  if (p.sat_pending) {
    std::string l = "           Upper soil saturated with ";
    putF(l, p.sat_depth, 6, 1);
    l += " " + w.labels.depth + ". at ";
    putF(l, p.sat_time, 6, 1);
    l += " min. ";
    WRITE1(run, l);
    BLANK1(run);
    p.sat_pending = false;
  }
  if (p.lower_pending) {
    std::string l;
    putF(l, p.lower_depth, 6, 2);
    l += " " + w.labels.depth + " Infiltration into lower layer of ";
    l += kind_names[std::clamp(w.element_kind, 0, 7)];
    WRITE1(run, l);
    BLANK1(run);
    p.lower_pending = false;
  }
}

// Water balance of the element: five volume lines with their depths and the error line.
void waterBalance(Run& run, const WaterTotals& et) {
  WriterState& w = run.writer;
  const ElementReport& r = w.report;
  const float dpl = run.glob.depth_per_length;
  const float a = et.area;
  const float rainv = et.rain - et.intercepted, inf = et.infiltration, sto = et.storage, out = et.outflow;
  const float ae = a == 0.0f ? r.rep_area : a;
  const float vmax = std::max({sto, inf, rainv, r.inflow_vol});
  // With no own area no rainfall depth exists; the depth cells then take their
  // precision from the contributing area.
  const float dref = a > 0.0f ? vmax / a * dpl : (r.rep_area > 0.0f ? vmax / r.rep_area * dpl : 0.0f);
  auto line = [&](const char* caption, float v, float divisor, const char* tail) {
    std::string l = caption;
    l += fmt10(v, vmax);
    l += " " + w.labels.volume + " ";
    l += divisor > 0.0f ? fmt10(v / divisor * dpl, dref) : NO_DEPTH;
    l += " " + w.labels.depth;
    l += tail;
    WRITE1(run, l);
  };
  const std::string marker(1, w.contrib_marker);
  line("   Rain: ", rainv, a, "");
  line(" Inflow: ", r.inflow_vol, r.rep_area, marker.c_str());
  line(" Infilt: ", inf, ae, "   ");
  line(" Stored: ", sto, ae, "");
  line("    Out: ", out, r.rep_area, marker.c_str());
  const float vin = r.inflow_vol + rainv;
  const float e = vin > 0.0001f ? 100.0f * (r.inflow_vol + rainv - inf - sto - out) / vin : 0.0f;
  std::string l = "  Error: ";
  putF(l, e, 10, 2);
  l += " %";
  if (w.contrib_marker == '*') l += "                 [*: based on contributing area]";
  WRITE1(run, l);
  BLANK1(run);
}

// Trapezoid integral of the outflow series on the time grid against that of
// the outlet discharges of every sub-step.
void hydrographCheck(Run& run, const WaterTotals& et) {
  WriterState& w = run.writer;
  const float out = et.outflow_points;
  if (!run.cfg.use_courant || w.hydro_mismatch || !(out > 0.0f)) return;
  const int nlast = run.glob.nlast;
  float inner = 0.0f;
  for (int i = 2; i <= nlast - 1; ++i) inner += outflowAt(run, i);
  const float s = run.glob.dt_s / 2.0f * (outflowAt(run, 1) + 2.0f * inner + outflowAt(run, nlast));
  if (std::fabs(s - out) / out > 0.01f) w.hydro_mismatch = true;
}

// A caption in double quotes ending in column `end` of the line.
void quoted(std::string& l, const std::string& caption, std::size_t end) {
  std::string q = "\"" + caption + "\"";
  if (l.size() + q.size() < end) l.append(end - l.size() - q.size(), ' ');
  l += q;
}

void tableHeader(Run& run, int option) {
  const WriterState& w = run.writer;
  const UnitLabels& u = w.labels;
  const bool sed = run.cfg.simulate_sediment;
  if (option == 2) {
    std::string h1 = "  Elapsed Time      Rainfall      Outflow      Outflow      Total Sediment";
    WRITE1(run, sed ? h1 : h1.substr(0, 54));
    std::string h2 = "           min         " + u.rate + std::string(8, ' ') + u.rate + std::string(6, ' ') + u.discharge;
    if (sed) h2 += std::string(16, ' ') + u.sed_rate;
    WRITE1(run, h2);
    BLANK1(run);
    return;
  }
  const std::string c1[5] = {"Time", "Rainfall", "Outflow", "Outflow", "Total Sed"};
  const std::string c2[5] = {"(min)", "(" + u.rate + ")", "(" + u.rate + ")", "(" + u.discharge + ")",
                             "(" + u.sed_rate + ")"};
  for (const std::string* caps : {c1, c2}) {
    std::string l;
    const int n = sed ? 5 : 4;
    for (int k = 0; k < n; ++k) {
      if (k > 0) l += ",";
      quoted(l, caps[k], static_cast<std::size_t>(10 + 15 * k));
    }
    WRITE2(run, l);
  }
}

void tableRows(Run& run, int option) {
  const WriterState& w = run.writer;
  const ElementReport& r = w.report;
  const bool sed = run.cfg.simulate_sediment;
  const int nlast = run.glob.nlast;
  const bool written = option == 2 || option == 3;
  if (!written) return;  // other print options compute no rows that would be written
  std::string l;
  for (int i = 1; i <= nlast; ++i) {
    const float q = outflowAt(run, i);
    std::string time;
    putTime(run, time, static_cast<float>(i - 1) * w.dt_min);
    float p = 0.0f;
    if (r.rain_handle > 0 && r.rate_factor != 0.0f) {
      float v = 0.0f;
      CLKGET(run.store, run.svc, r.rain_handle, i, v);
      p = v * r.rate_factor;
    }
    const std::string rain = fmt10(p, r.rain_peak_rate);
    const std::string depth = r.rate_factor > 0.0f ? fmt10(q * r.rate_factor, r.peak_q * r.rate_factor) : "**********";
    const std::string discharge = fmt10(q, r.peak_q);
    l.clear();
    if (option == 2) {
      l += "    " + time + "    " + rain + "   " + depth + "   " + discharge;
      if (sed) l += "          " + fmt10(0.0f, 0.0f);
      WRITE1(run, l);
    } else {
      l += time + ",    " + rain + ",    " + depth + ",    " + discharge;
      if (sed) l += ",    " + fmt10(0.0f, 0.0f);
      WRITE2(run, l);
    }
  }
}

}  // namespace

void WRITER(Run& run, int channel) {
  WriterState& w = run.writer;
  w.opt3_unit = channel;
  const ElementResult& res = run.plane.result;
  takeResults(run, res, run.soil.slot[1].report);
  recordRow(run, res, run.soil.slot[1].report);
  const int option = run.elem.print_option;
  if (option == 0) return;

  const ElementReport& r = w.report;
  const WaterTotals& et = res.totals;
  if (et.area < r.rep_area) w.contrib_marker = '*';
  BLANK1(run);
  std::string label = " ";
  putPadded(label, r.rep_label, 20);
  WRITE1(run, label);
  BLANK1(run);
  const float c = r.rep_area / run.glob.area_per_ha;
  WRITE1(run, " Contributing area = " + num(c, c) + " " + w.labels.area);
  BLANK1(run);
  soilLines(run, run.soil.slot[1].report);
  BLANK1(run);
  peakLine(run);
  BLANK1(run);
  soilReports(run);
  waterBalance(run, et);
  hydrographCheck(run, et);
  if (option == 1) return;
  if (option == 2 || option == 3) tableHeader(run, option);
  tableRows(run, option);
  if (isOpen(run.files, w.opt3_unit)) closeUnit(run.files, w.opt3_unit);
  BLANK1(run);
}
