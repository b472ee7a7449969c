// WRTSUM — event summary: connectivity check, element count, event volumes and
// balance error (of each outlet and of all of them when several elements drain
// nowhere), time-step notes, total area and the tabular summary (called by the
// driver at the end of the parameter file).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "format/format.h"
#include "output/labels.h"
#include "output/writer.h"

namespace {

constexpr double SEDIMENT_YIELD_LEAST = 1.0e-7;  // the least total yield the summary reports [mass]

// The volume rows of the summary, in their order: label and total.
struct VolumeRow {
  const char* label;
  // A pointer to member lets one loop read the same nine volumes from whichever EventTotals it is
  // given: the whole event, one outlet or the sum of outlets.
  float EventTotals::*volume;
};
// Row order is print order: four volumes in, then five volumes out or stored. volumeSummary adds
// up the same nine members by name for its balance, so a row added here must also enter one of
// those two sums, or the error line will ignore it. The labels are padded to 21 characters, which
// keeps the figures in one column.
const VolumeRow VOLUME_ROWS[9] = {{"             Rainfall", &EventTotals::rainfall},
                                  {"             Baseflow", &EventTotals::baseflow},
                                  {"            Injection", &EventTotals::injection},
                                  {" Initial pond storage", &EventTotals::initial_pond},
                                  {"   Plane infiltration", &EventTotals::plane_infiltration},
                                  {" Channel infiltration", &EventTotals::channel_infiltration},
                                  {"         Interception", &EventTotals::interception},
                                  {"              Storage", &EventTotals::storage},
                                  {"              Outflow", &EventTotals::outflow}};

// The elements whose outflow no later element took, besides the last one, each
// said on a line of its own (a forgotten UP shows here).
std::vector<int> unconnectedElements(const WriterState& w, Services& svc, const ArrayStore& store,
                                     const ElementContext& elem) {
  int count = 0;
  std::vector<int> list;
  // CLKLST is asked with the last element's id and fills count and list; the ids returned here
  // later tell outletSummaries which table rows are outlets.
  CLKLST(store, elem.element_id, count, list);
  for (int k = 0; k < count; ++k) {
    // The last element is where the catchment drains, so nobody taking its outflow is normal and
    // earns no error line.
    if (list[static_cast<std::size_t>(k)] == elem.element_id) continue;
    // The cut at 40 characters drops the caption's trailing blank, so the id, right-aligned in 6
    // columns, ends in column 46.
    std::string l = std::string(" Input error - unconnected element: ID = ").substr(0, 40);
    putI(l, list[static_cast<std::size_t>(k)], 6);
    WRITES(w, svc, l);
    BLANKS(w, svc);
  }
  return list;
}

// Prints the rows above zero as depth and volume, then the balance error. It works from the totals
// handed to it alone, so outletSummaries can call it once for each outlet and once more for the
// sum.
void volumeSummary(const WriterState& w, Services& svc, const EventTotals& totals, const GlobalSettings& glob) {
  const UnitLabels& u = w.labels;
  const float dpl = glob.depth_per_length;
  const float area = totals.area;
  const float vin = totals.rainfall + totals.baseflow + totals.injection + totals.initial_pond;
  const float vout = totals.plane_infiltration + totals.channel_infiltration + totals.interception + totals.storage +
                     totals.outflow;
  // The larger side of the balance is the reference for the whole volume column, so its rows get
  // their decimals from the same magnitude; dref does this for the depth column.
  const float vmax = std::max(vin, vout);
  const float dref = area > 0.0f ? vin / area * dpl : 0.0f;
  bool first = true;
  for (const VolumeRow& row : VOLUME_ROWS) {
    const float v = totals.*row.volume;
    // A volume that is zero, negative or not a number prints no row. The flag first is cleared
    // only after a printed row, so the units stand on the first row shown even when there is no
    // rainfall.
    if (!(v > 0.0f)) continue;
    std::string l = row.label;
    l += "  ";
    // Volume over area is a length, and dpl turns it into depth units: with a factor of 1000, 500
    // on an area of 10000 gives 0.05, shown as 50. Without an area, ten asterisks fill the cell at
    // the same width.
    l += area > 0.0f ? fmt10(v / area * dpl, dref) : "**********";
    // Both branches add 8 characters with a two-letter depth unit, so the volumes of later rows
    // stay under the first.
    l += first ? " " + u.depth + "     " : "        ";
    l += fmt10(v, vmax);
    if (first) l += " " + u.volume;
    first = false;
    WRITES(w, svc, l);
  }
  // The error is relative to the volume in, so without one the line is left out.
  if (vin > 0.0f) {
    const float p = std::fabs(vin - vout) * 100.0f / vin;
    int ierr = 0;
    // Below 1 percent ierr stays 0 and the text says so. From 1 up it is rounded: 200 in and 193
    // out give 3.5, written as 4 percent. Large values are capped before the cast, and 999 is the
    // highest figure, which fits the three columns putI gets below.
    if (p >= 1.0f) ierr = p < 1000.0f ? static_cast<int>(std::round(p)) : 1000;
    if (ierr >= 1000) ierr = 999;
    std::string l = " Error (Volume in - Volume out - Storage)";
    if (ierr == 0) {
      l += " < 1 percent";
    } else {
      l += " = ";
      putI(l, ierr, ierr < 10 ? 1 : (ierr < 100 ? 2 : 3));
      // Exclamation marks grade the rounded error: none below 5, one from 5, two from 10, three
      // from 100.
      l += ierr < 5 ? " percent" : (ierr < 10 ? " percent!" : (ierr < 100 ? " percent!!" : " percent!!!"));
    }
    BLANKS(w, svc);
    WRITES(w, svc, l);
  }
  BLANKS(w, svc);
}

// A catchment of several outlets (the unconnected elements and the last one):
// the volumes of each outlet on its contributing area, in file order, then of
// all of them on the whole area.
void outletSummaries(const WriterState& w, Services& svc, const EventTotals& event_totals,
                     const std::vector<int>& unconnected, const ElementContext& elem, const GlobalSettings& glob) {
  double outflow = 0.0;  // of all outlets [length^3]
  // Table rows are 1-based and in run order, so the row at element_index is the last element. It
  // counts as an outlet even if it is missing from the unconnected list.
  for (int r = 1; r <= elem.element_index; ++r) {
    const ElementRow& e = elementRow(w, r);
    const bool outlet = r == elem.element_index ||
                        std::find(unconnected.begin(), unconnected.end(), e.id) != unconnected.end();
    if (!outlet) continue;
    const float a = e.contrib_area / glob.area_per_ha;
    std::string l = " Outlet ID =";
    putI(l, e.id, 6);
    l += ", contributing area = " + num(a, a) + " " + w.labels.area;
    WRITES(w, svc, l);
    BLANKS(w, svc);
    // Only area and outflow are set; the other volumes keep their defaults. In volumeSummary a
    // volume that is not above zero prints no row, and with no volume in there is no error line.
    EventTotals outlet_totals;
    outlet_totals.area = e.contrib_area;
    outlet_totals.outflow = e.outflow_vol;
    volumeSummary(w, svc, outlet_totals, glob);
    outflow += static_cast<double>(e.outflow_vol);
  }
  WRITES(w, svc, " All outlets:");
  BLANKS(w, svc);
  // The copy keeps the event's inputs, losses and area and replaces just the outflow, so this last
  // balance compares the whole catchment's input with what left through its outlets together.
  EventTotals all = event_totals;
  all.outflow = static_cast<float>(outflow);
  volumeSummary(w, svc, all, glob);
}

void timeStepNotes(const WriterState& w, Services& svc, std::array<float, 5>& dt_record, const GlobalSettings& glob,
                   const RunConfig& cfg) {
  // With the Courant control on, the distribution is not printed and dt_record is left as it came.
  // The mismatch flag is set by hydrographCheck in WRITER, so the elements must have been written
  // before this is called.
  if (cfg.use_courant) {
    WRITES(w, svc, " Time step was adjusted to meet Courant condition");
    BLANKS(w, svc);
    if (w.hydro_mismatch) {
      WRITES(w, svc, " Time step is too large: element hydrographs are not well-represented!");
      BLANKS(w, svc);
    }
    return;
  }
  // Bubble sort of entries 1 to 4, smallest first; entry 0 is not touched. For example 60, 15, 30,
  // 20 becomes 15, 20, 30, 60.
  for (int pass = 0; pass < 4; ++pass)
    for (int k = 1; k <= 3; ++k)
      if (dt_record[static_cast<std::size_t>(k + 1)] < dt_record[static_cast<std::size_t>(k)])
        std::swap(dt_record[static_cast<std::size_t>(k)], dt_record[static_cast<std::size_t>(k + 1)]);
  const float dt = glob.dt_s;
  // After the sort entry 1 is the smallest step, so the line appears only when some quarter of the
  // event needed a step shorter than the run's.
  if (dt_record[1] < dt) {
    std::string l = " Time step distribution (100,75,50%) = ";
    for (int k = 1; k <= 3; ++k) {
      // The reference writes the minutes back into the caller's array, and only for the three
      // entries printed: 15, 20 and 30 s become 0.25, 0.333 and 0.5, while entry 4 stays in
      // seconds. A second call on the same array would divide again.
      float& v = dt_record[static_cast<std::size_t>(k)];
      v = v / 60.0f;
      l += num(v, dt);
      l += k < 3 ? ", " : " min";
    }
    WRITES(w, svc, l);
    BLANKS(w, svc);
  }
}

// The elements whose outflow leaves the system: every unconnected element and the last one, in file order.
std::vector<int> outletRows(const WriterState& w, const std::vector<int>& unconnected, const ElementContext& elem) {
  std::vector<int> rows;
  for (int r = 1; r <= elem.element_index; ++r)
    if (r == elem.element_index ||
        std::find(unconnected.begin(), unconnected.end(), elementRow(w, r).id) != unconnected.end())
      rows.push_back(r);
  return rows;
}

// Sediment yield of every outlet and of all of them [mass].
double totalYield(const WriterState& w, const std::vector<int>& outlets) {
  double total = 0.0;
  for (int r : outlets) total += static_cast<double>(elementRow(w, r).sed_yield);
  return total;
}

// The yield of each outlet on its contributing area, then of all of them on the whole area.
void sedimentSummary(const WriterState& w, Services& svc, const std::vector<int>& outlets, float area,
                     const GlobalSettings& glob) {
  WRITES(w, svc, " Sediment Yield Summary:");
  BLANKS(w, svc);
  std::string h = "   Outlet";
  // captions right-aligned over the 3 blanks and the 10-column field of each cell
  putA(h, "Area " + w.labels.area, 13);
  putA(h, "Yield " + w.labels.mass, 13);
  putA(h, "Yield " + w.labels.yield, 13);
  WRITES(w, svc, h);
  float most_area = area / glob.area_per_ha, most_yield = 0.0f, most_per_area = 0.0f;
  for (int r : outlets) {
    const ElementRow& e = elementRow(w, r);
    most_yield = std::max(most_yield, e.sed_yield);
    most_per_area = std::max(most_per_area, yieldPerArea(e.sed_yield, e.contrib_area, glob));
  }
  const double total = totalYield(w, outlets);
  most_yield = std::max(most_yield, static_cast<float>(total));
  most_per_area = std::max(most_per_area, yieldPerArea(total, area, glob));
  auto row = [&](std::string l, float a, double yield) {
    l += "   " + fmt10(a / glob.area_per_ha, most_area);
    l += "   " + fmt10(static_cast<float>(yield), most_yield);
    l += "   " + fmt10(yieldPerArea(yield, a, glob), most_per_area);
    WRITES(w, svc, l);
  };
  for (int r : outlets) {
    const ElementRow& e = elementRow(w, r);
    std::string l;
    putI(l, e.id, 9);
    row(l, e.contrib_area, static_cast<double>(e.sed_yield));
  }
  row("      All", area, total);
  BLANKS(w, svc);
}

// Layout of one table column. The heading lines and the data rows are built from the same list of
// these, so a column added to the list appears in both.
struct Column {
  std::string head[3];  // heading cells of 9 characters
  int b = 0;            // base width: the characters of the heading shown
  int w = 0;            // data width
  int s = 1;            // blanks ahead of the heading (and, sediment, the data)
  int d = 0;            // decimals
  bool sediment = false;
};

// Width and skip of a column from the data width it needs.
void fit(Column& c, int start, int need) {
  // When start equals the heading width b, heading and data end in the same column. With a start
  // of 8 and a need of 10, w is 10 and s is 3: 3 blanks and 8 heading characters fill 11 columns,
  // as do 1 blank and 10 data columns.
  c.w = std::max(start, need);
  c.s = need > start ? need - start + 1 : 1;
}

// Works in two passes over the element rows: the first finds the largest values, which set the
// column widths, and the second prints. Apart from the blank lines at the start, the table goes to
// the output file and not to the console.
void tabularSummary(const WriterState& w, Services& svc, const ElementContext& elem, const GlobalSettings& glob,
                    const RunConfig& cfg) {
  const UnitLabels& u = w.labels;
  const bool metric = glob.unit_system == 1;
  const bool sed = cfg.simulate_sediment;
  const int da = metric ? 2 : 1, dv = metric ? 3 : 2;
  const int rows = elem.element_index;
  BLANKS(w, svc);
  BLANKS(w, svc);
  WRITE1(w, svc, std::string(20, ' ') + " Tabular Summary of Element Hydrologic Components");
  WRITE1(w, svc, "");

  float max_area = 0.0f, max_contrib = 0.0f, max_rain = 0.0f, max_out = 0.0f, max_infil = 0.0f, max_sed = 0.0f;
  bool two_layer = false;
  for (int r = 1; r <= rows; ++r) {
    // The writer state is const here, so this is the lookup that returns an empty row for a
    // missing one and does not grow the table.
    const ElementRow& e = elementRow(w, r);
    if (e.area > max_area) max_area = e.area;
    if (e.contrib_area > max_contrib) max_contrib = e.contrib_area;
    if (e.rain_vol > max_rain) max_rain = e.rain_vol;
    if (e.outflow_vol > max_out) max_out = e.outflow_vol;
    if (e.infil_vol > max_infil) max_infil = e.infil_vol;
    if (sed && e.sed_yield > max_sed) max_sed = e.sed_yield;
    // One element with a lower layer is enough to add the subsoil column; the other elements then
    // show 0 in it.
    two_layer = two_layer || e.two_layer;
  }
  const std::string blank9(9, ' ');
  std::vector<Column> cols(8);
  cols[0] = {{"Element  ", " Area    ", "  " + u.area_sq + "   "}, 7, 0, 1, da, false};
  cols[1] = {{"Cumulated", "  Area   ", "  " + u.area_sq + "   "}, 9, 0, 1, da, false};
  cols[2] = {{" Inflow  ", blank9, " " + u.volume + "   "}, 8, 0, 1, dv, false};
  cols[3] = {{"Rainfall ", blank9, " " + u.volume + "   "}, 8, 0, 1, dv, false};
  cols[4] = {{"Outflow  ", blank9, " " + u.volume + "   "}, 8, 0, 1, dv, false};
  cols[5] = {{" Peak    ", " Flow    ", " " + u.rate + "   "}, 6, 0, 1, dv, false};
  cols[6] = {{" Total   ", " Infil   ", " " + u.volume + "   "}, 7, 0, 1, dv, false};
  cols[7] = {{"Initial  ", " Water   ", "Content  "}, 7, 0, 1, 4, false};
  // A width is the integer digits of the column's reference maximum, plus the decimals, plus one
  // for the point: 6 digits with 3 decimals need 10. The peak flow gets room for three integer
  // digits whatever the data. Entries follow the order of cols.
  const int need[8] = {FINTGS(max_area) + da + 1, FINTGS(max_contrib) + da + 1, FINTGS(max_out) + dv + 1,
                       FINTGS(max_rain) + dv + 1, FINTGS(max_out) + dv + 1,      dv + 4,
                       FINTGS(max_infil) + dv + 1, 6};
  for (int c = 0; c < 8; ++c) fit(cols[static_cast<std::size_t>(c)], cols[static_cast<std::size_t>(c)].b, need[c]);
  if (two_layer) cols.push_back({{"Subsoil  ", " Infil.  ", "   " + u.depth + "    "}, 7, 7, 1, 2, false});
  if (sed) {
    Column c{{"Sediment ", " Yield   ", "   " + u.mass + "    "}, 8, 0, 1, 2, true};
    fit(c, 9, FINTGS(max_sed) + dv + 2);
    cols.push_back(c);
  }

  // Each caption has 14 characters, the width of the id, blank and kind name that open a data row.
  const char* const captions[3] = {"   ID  Element", "        Type  ", "              "};
  for (int h = 0; h < 3; ++h) {
    std::string l = captions[h];
    for (const Column& c : cols) {
      putX(l, c.s);
      l += c.head[h].substr(0, static_cast<std::size_t>(c.b));
    }
    WRITE1(w, svc, l);
  }
  for (int r = 1; r <= rows; ++r) {
    const ElementRow& e = elementRow(w, r);
    std::string l;
    putI(l, e.id, 5);
    l += " ";
    // The clamp keeps an unexpected kind code inside the table of eight names.
    l += kind_names[std::clamp(e.kind, 0, 7)];
    const float lower = e.two_layer ? glob.depth_per_length * e.lower_infil : 0.0f;  // written without sign
    const float values[10] = {e.area,      e.contrib_area, e.inflow_vol,    e.rain_vol, e.outflow_vol,
                              e.peak_rate, e.infil_vol,    e.initial_theta, 0.0f,       0.0f};
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const Column& col = cols[c];
      // The first eight columns take their value by position, so cols, need and values must keep
      // one order. The optional columns behind them are told apart by the sediment flag, because
      // their position depends on which of them exist.
      float v = c < 8 ? values[c] : (col.sediment ? e.sed_yield : lower);
      putX(l, col.sediment ? col.s : 1);
      putF(l, v, col.w, col.d);
    }
    WRITE1(w, svc, l);
  }
}

}  // namespace

void WRTSUM(const WriterState& w, const EventTotals& event_totals, std::array<float, 5>& dt_record,
            const ElementContext& elem, const GlobalSettings& glob, const RunConfig& cfg, const ArrayStore& store,
            Services& svc) {
  BLANKS(w, svc);
  const std::vector<int> unconnected = unconnectedElements(w, svc, store, elem);
  const int done = elem.elements_done, nele = glob.nele;
  if (nele > 0 && nele != done) {
    std::string l = " Number of elements processed [";
    putI(l, done, 4);
    l += "] does not equal NELE [";
    putI(l, nele, 4);
    l += "] in input file. ";
    WRITE1(w, svc, l);
  } else {
    std::string l;
    putI(l, done, 4);
    l += " elements Processed";
    WRITE1(w, svc, l);
    WRITE1(w, svc, "");
  }
  WRITES(w, svc, " Event Volume Summary:");
  BLANKS(w, svc);
  if (unconnected.empty())
    volumeSummary(w, svc, event_totals, glob);
  else
    outletSummaries(w, svc, event_totals, unconnected, elem, glob);
  timeStepNotes(w, svc, dt_record, glob, cfg);
  const float t = event_totals.area / glob.area_per_ha;
  WRITES(w, svc, " Total watershed area = " + num(t, t) + " " + w.labels.area);
  BLANKS(w, svc);
  // A run whose elements yield sediment reports it; the summary of a sediment
  // run without any ends here.
  if (cfg.simulate_sediment && event_totals.area > 0.0f) {
    const std::vector<int> outlets = outletRows(w, unconnected, elem);
    if (!(totalYield(w, outlets) >= SEDIMENT_YIELD_LEAST)) return;
    sedimentSummary(w, svc, outlets, event_totals.area, glob);
  }
  if (!cfg.tabular_summary) return;
  tabularSummary(w, svc, elem, glob, cfg);
}
