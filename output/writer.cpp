// WRITER — element output: the element's row of the element table, its block in
// the output file (label, contributing area, soil water, peak, soil reports,
// water balance) and its hydrograph table (called by the driver after each element).
#include "output/writer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "format/format.h"
#include "output/labels.h"

namespace {

// Ten characters wide, like a fmt10 cell, so the line keeps its columns.
constexpr const char* NO_DEPTH = "      ****";  // a depth cell whose divisor is not positive

// Volume rate to depth rate over the contributing area [(depth units/h) / (length^3/s)]; 0 without one.
float depthRateFactor(const ElementResult& res, const GlobalSettings& glob) {
  // With a depth factor of 1000 and a contributing area of 3600 the result is 1000, so a flow of
  // 0.01 reads as 10 per hour. Callers use 0 as the sign that no depth rate exists.
  return res.contrib_area > 0.0f ? glob.depth_per_length * 3600.0f / res.contrib_area : 0.0f;
}

// Value k of the element's outflow [length^3/s], added to 0 (a -0 reads as 0).
float outflowAt(ArrayStore& store, Services& svc, const ElementResult& res, int k) {
  float q = 0.0f;
  // A handle of 0 or less means the element has no outflow series; the store is then not asked and
  // the flow is 0.
  if (res.outflow_series > 0) {
    float v = 0.0f;
    CLKGET(store, svc, res.outflow_series, k, v);
    q += v;
  }
  return q;
}

// Value k of the element's sediment discharge [mass/s], 0 where it has none.
float sedimentAt(const SedimentReport& s, int k) {
  const std::size_t u = static_cast<std::size_t>(k);
  return s.carried && u < s.discharge.size() ? s.discharge[u] : 0.0f;
}

// The soil's events, waiting in the writer for the next element block.
void keepSoilReports(WriterState& w, const SoilReport& soil, const GlobalSettings& glob) {
  // Values are converted to depth units and minutes here, so soilReports can print them as they
  // are. The flags are only raised here and are cleared on printing: a report from an element with
  // print option 0 waits for the next printed block, unless a later report of the same kind
  // overwrites it.
  const float dpl = glob.depth_per_length;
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

void recordRow(WriterState& w, const ElementResult& res, const SoilReport& soil, const ElementContext& elem,
               float rate_factor) {
  const WaterTotals& et = res.totals;
  ElementRow& row = elementRow(w, elem.element_index);
  row.contrib_area = res.contrib_area;
  row.kind = w.element_kind;
  row.two_layer = soil.two_layer;
  row.initial_theta = soil.initial_theta;
  row.lower_infil = soil.lower_infil;
  row.id = elem.element_id;
  row.area = et.area;
  row.inflow_vol = res.inflow;
  row.rain_vol = et.rain - et.intercepted;
  row.outflow_vol = et.outflow;
  row.peak_rate = res.peak_q * rate_factor;
  row.infil_vol = et.infiltration;
  row.sed_yield = res.sediment.carried ? static_cast<float>(res.sediment.total.outlet) : 0.0f;
}

void soilLines(const WriterState& w, Services& svc, const SoilReport& s) {
  if (!s.water_lines) return;
  WRITE1(w, svc, std::string(43, ' ') + "theta   rel.sat.");
  // The three captions are padded to one width, so both figures stand under the heading written
  // above.
  auto pair = [&](const char* caption, float theta, float relsat) {
    std::string l = caption;
    putF(l, theta, 6, 4);
    putX(l, 3);
    putF(l, relsat, 6, 4);
    WRITE1(w, svc, rtrim(l));
  };
  pair("  surface initial water content =         ", s.init_theta, s.init_relsat);
  pair("  estimated wilting point water content = ", s.wp_theta, s.wp_relsat);
  pair("  estimated field capacity =              ", s.fc_theta, s.fc_relsat);
}

void peakLine(const WriterState& w, Services& svc, const ElementResult& res, float rate_factor) {
  std::string l = " Peak flow = " + num(res.peak_q, res.peak_q) + " " + w.labels.discharge + " ";
  // The depth rate in brackets needs a contributing area; without one only the discharge is shown.
  if (res.contrib_area > 0.0f) {
    const float rate = res.peak_q * rate_factor;
    l += '(';
    l += num(rate, rate);
    l += ' ';
    l += w.labels.rate;
    l += ')';
  }
  std::string t;
  putTime(w, t, res.peak_time / 60.0f);
  // putTime fills 10 columns, so the leading blanks are trimmed to let the time read as part of
  // the sentence.
  l += " at " + std::string(ltrim(t)) + " min ";
  WRITE1(w, svc, l);
}

// Prints what keepSoilReports left waiting and lowers each flag afterwards, so that a report
// appears in one block only.
void soilReports(WriterState& w, Services& svc) {
  PendingReports& p = w.pending;
  if (p.sat_pending) {
    std::string l = "           Upper soil saturated with ";
    putF(l, p.sat_depth, 6, 1);
    l += " " + w.labels.depth + ". at ";
    putF(l, p.sat_time, 6, 1);
    l += " min. ";
    WRITE1(w, svc, l);
    BLANK1(w, svc);
    p.sat_pending = false;
  }
  if (p.lower_pending) {
    std::string l;
    putF(l, p.lower_depth, 6, 2);
    l += " " + w.labels.depth + " Infiltration into lower layer of ";
    l += kind_names[std::clamp(w.element_kind, 0, 7)];
    WRITE1(w, svc, l);
    BLANK1(w, svc);
    p.lower_pending = false;
  }
}

// Water balance of the element: five volume lines with their depths and the error line.
void waterBalance(const WriterState& w, Services& svc, const ElementResult& res, const GlobalSettings& glob) {
  const WaterTotals& et = res.totals;
  const float dpl = glob.depth_per_length;
  const float a = et.area, rep_area = res.contrib_area, inflow = res.inflow;
  const float rainv = et.rain - et.intercepted, inf = et.infiltration, sto = et.storage, out = et.outflow;
  // An element without an area of its own spreads infiltration and storage over the contributing
  // area instead, which keeps their depth cells filled.
  const float ae = a == 0.0f ? rep_area : a;
  const float vmax = std::max({sto, inf, rainv, inflow});
  // With no own area no rainfall depth exists; the depth cells then take their
  // precision from the contributing area.
  const float dref = a > 0.0f ? vmax / a * dpl : (rep_area > 0.0f ? vmax / rep_area * dpl : 0.0f);
  // Each line shares vmax and dref, so decimals agree down both columns. The divisor differs by
  // line: rain falls on the element's own area, while inflow and outflow belong to the
  // contributing area. A divisor that is not positive gives the asterisk cell.
  auto line = [&](const char* caption, float v, float divisor, const char* tail) {
    std::string l = caption;
    l += fmt10(v, vmax);
    l += " " + w.labels.volume + " ";
    l += divisor > 0.0f ? fmt10(v / divisor * dpl, dref) : NO_DEPTH;
    l += " " + w.labels.depth;
    l += tail;
    WRITE1(w, svc, l);
  };
  const std::string marker(1, w.contrib_marker);
  line("   Rain: ", rainv, a, "");
  line(" Inflow: ", inflow, rep_area, marker.c_str());
  line(" Infilt: ", inf, ae, "   ");
  line(" Stored: ", sto, ae, "");
  line("    Out: ", out, rep_area, marker.c_str());
  const float vin = inflow + rainv;
  // What remains of the water in after infiltration, storage and outflow, as a percentage of it.
  // Inflow 20 and rain 80 against 50, 10 and 39 leave 1, so 1.00 is written. Almost no water in
  // gives 0 and avoids a division by nearly nothing.
  const float e = vin > 0.0001f ? 100.0f * (inflow + rainv - inf - sto - out) / vin : 0.0f;
  std::string l = "  Error: ";
  putF(l, e, 10, 2);
  l += " %";
  // The footnote explains the star on the inflow and outflow lines, so it appears only when that
  // star is in use.
  if (w.contrib_marker == '*') l += "                 [*: based on contributing area]";
  WRITE1(w, svc, l);
  BLANK1(w, svc);
}

// Trapezoid integral of the outflow series on the time grid against that of
// the outlet discharges of every sub-step.
void hydrographCheck(WriterState& w, const ElementResult& res, const GlobalSettings& glob, const RunConfig& cfg,
                     ArrayStore& store, Services& svc) {
  const float out = res.totals.outflow_points;
  // Only the Courant note in the summary reads the flag, so other runs skip the work. One mismatch
  // is enough for the whole run, and later elements are then not integrated.
  if (!cfg.use_courant || w.hydro_mismatch || !(out > 0.0f)) return;
  const int nlast = glob.nlast;
  float inner = 0.0f;
  for (int i = 2; i <= nlast - 1; ++i) inner += outflowAt(store, svc, res, i);
  // End values count once and inner ones twice, times half the step: 0, 2, 4, 0 at 60 s give 30 *
  // 12 = 360. Against 365 the difference is about 1.4 percent, above the 1 percent limit, so the
  // flag is set.
  const float s =
      glob.dt_s / 2.0f * (outflowAt(store, svc, res, 1) + 2.0f * inner + outflowAt(store, svc, res, nlast));
  if (std::fabs(s - out) / out > 0.01f) w.hydro_mismatch = true;
}

// A caption in double quotes ending in column `end` of the line.
void quoted(std::string& l, const std::string& caption, std::size_t end) {
  std::string q = "\"" + caption + "\"";
  // Sizes are unsigned, so the test must come before the subtraction. A caption too long for its
  // place is added without padding and runs past the end column.
  if (l.size() + q.size() < end) l.append(end - l.size() - q.size(), ' ');
  l += q;
}

void tableHeader(const WriterState& w, Services& svc, const RunConfig& cfg, int option) {
  const UnitLabels& u = w.labels;
  const bool sed = cfg.simulate_sediment;
  if (option == 2) {
    std::string h1 = "  Elapsed Time      Rainfall      Outflow      Outflow      Total Sediment";
    // The cut at 54 characters ends the heading after the second Outflow, leaving out the sediment
    // caption.
    WRITE1(w, svc, sed ? h1 : h1.substr(0, 54));
    std::string h2 = "           min         " + u.rate + std::string(8, ' ') + u.rate + std::string(6, ' ') + u.discharge;
    if (sed) h2 += std::string(16, ' ') + u.sed_rate;
    WRITE1(w, svc, h2);
    BLANK1(w, svc);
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
      // Captions end in columns 10, 25, 40 and so on. This matches the data rows, where a
      // 10-column value is followed by a comma and four blanks.
      quoted(l, caps[k], static_cast<std::size_t>(10 + 15 * k));
    }
    WRITE2(w, svc, l);
  }
}

void tableRows(const WriterState& w, const ElementResult& res, const GlobalSettings& glob, const RunConfig& cfg,
               ArrayStore& store, Services& svc, float rate_factor, int option) {
  const bool sed = cfg.simulate_sediment;
  const int nlast = glob.nlast;
  const bool written = option == 2 || option == 3;
  if (!written) return;  // other print options compute no rows that would be written
  const float rain_peak_rate = rate_factor * res.rain_peak;
  std::string l;
  for (int i = 1; i <= nlast; ++i) {
    const float q = outflowAt(store, svc, res, i);
    std::string time;
    putTime(w, time, static_cast<float>(i - 1) * w.dt_min);
    float p = 0.0f;
    if (res.rain_series > 0 && rate_factor != 0.0f) {
      float v = 0.0f;
      CLKGET(store, svc, res.rain_series, i, v);
      p = v * rate_factor;
    }
    const std::string rain = fmt10(p, rain_peak_rate);
    const std::string depth = rate_factor > 0.0f ? fmt10(q * rate_factor, res.peak_q * rate_factor) : "**********";
    const std::string discharge = fmt10(q, res.peak_q);
    // the outlet's sediment discharge; 0 for a plane that carries none
    const std::string sediment = sed ? fmt10(sedimentAt(res.sediment, i), res.sediment.peak) : std::string();
    l.clear();
    if (option == 2) {
      l += "    " + time + "    " + rain + "   " + depth + "   " + discharge;
      if (sed) l += "          " + sediment;
      WRITE1(w, svc, l);
    } else {
      l += time + ",    " + rain + ",    " + depth + ",    " + discharge;
      if (sed) l += ",    " + sediment;
      WRITE2(w, svc, l);
    }
  }
}

}  // namespace

void WRITER(WriterState& w, const ElementResult& result, const SoilReport& soil, const ElementContext& elem,
            const GlobalSettings& glob, const RunConfig& cfg, ArrayStore& store, Services& svc, int channel) {
  w.opt3_unit = channel;
  w.element_kind = result.kind;
  const float rate_factor = depthRateFactor(result, glob);
  keepSoilReports(w, soil, glob);
  recordRow(w, result, soil, elem, rate_factor);
  const int option = elem.print_option;
  if (option == 0) return;

  const WaterTotals& et = result.totals;
  if (et.area < result.contrib_area) w.contrib_marker = '*';
  BLANK1(w, svc);
  std::string label = " ";
  putPadded(label, result.label, 20);
  WRITE1(w, svc, label);
  BLANK1(w, svc);
  const float c = result.contrib_area / glob.area_per_ha;
  WRITE1(w, svc, " Contributing area = " + num(c, c) + " " + w.labels.area);
  BLANK1(w, svc);
  soilLines(w, svc, soil);
  BLANK1(w, svc);
  peakLine(w, svc, result, rate_factor);
  BLANK1(w, svc);
  soilReports(w, svc);
  waterBalance(w, svc, result, glob);
  if (cfg.simulate_sediment && result.sediment.carried) sedimentBudget(w, svc, result, glob);
  hydrographCheck(w, result, glob, cfg, store, svc);
  if (option == 1) return;
  if (option == 2 || option == 3) tableHeader(w, svc, cfg, option);
  tableRows(w, result, glob, cfg, store, svc, rate_factor, option);
  if (isOpen(svc.files, w.opt3_unit)) closeUnit(svc.files, w.opt3_unit);
  BLANK1(w, svc);
}
