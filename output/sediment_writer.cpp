// The sediment lines of the writer: an element's sediment budget after its
// water balance (called by WRITER for a plane that carries sediment).
#include <algorithm>
#include <cmath>
#include <string>

#include "format/format.h"
#include "output/labels.h"
#include "output/writer.h"

namespace {

// A caption right-aligned in 13 columns, over the 3 blanks and the 10-column field below it.
void caption(std::string& l, std::string_view text) { putA(l, text, 13); }

void classTable(const WriterState& w, Services& svc, const ElementResult& res, const GlobalSettings& glob) {
  const SedimentReport& s = res.sediment;
  const bool metric = glob.unit_system == 1;
  std::string h = "  Class";
  caption(h, "Size mm");
  caption(h, "Fraction");
  caption(h, metric ? "Settl. m/s" : "Settl.ft/s");
  caption(h, "Yield " + w.labels.mass);
  caption(h, "Yield " + w.labels.yield);
  WRITE1(w, svc, h);
  float largest = 0.0f, largest_area = 0.0f;
  for (const ClassReport& c : s.classes) {
    largest = std::max(largest, printableFloat(c.budget.outlet));
    largest_area = std::max(largest_area, yieldPerArea(c.budget.outlet, res.contrib_area, glob));
  }
  for (std::size_t k = 0; k < s.classes.size(); ++k) {
    const ClassReport& c = s.classes[k];
    std::string l;
    putI(l, static_cast<long long>(k) + 1, 7);
    const float yield = printableFloat(c.budget.outlet);
    const float per_area = yieldPerArea(c.budget.outlet, res.contrib_area, glob);
    for (const std::string& cell : {fmt10(c.grain.size_mm, c.grain.size_mm), fmt10(c.grain.fraction, 1.0f),
                                    fmt10(c.settling, c.settling), fmt10(yield, largest),
                                    fmt10(per_area, largest_area)})
      l += "   " + cell;
    WRITE1(w, svc, l);
  }
  BLANK1(w, svc);
}

}  // namespace

float yieldPerArea(double mass, float area, const GlobalSettings& glob) {
  if (!(area > 0.0f)) return 0.0f;
  const double per_ton = glob.unit_system == 1 ? 1000.0 : 2000.0;  // kg per tonne, lb per short ton
  return printableFloat(mass / static_cast<double>(area) * static_cast<double>(glob.area_per_ha) / per_ton);
}

void sedimentBudget(const WriterState& w, Services& svc, const ElementResult& res, const GlobalSettings& glob) {
  const SedimentBudget& t = res.sediment.total;
  const float own = res.totals.area, drained = res.contrib_area;
  struct Row {
    const char* caption;
    double mass;
    float area;  // the area its yield is per: the plane's own or the contributing one
  };
  const Row rows[6] = {{"        Splash: ", t.splash, own},     {"  Flow erosion: ", t.erosion, own},
                       {"    Deposition: ", t.deposition, own}, {"       Arrived: ", t.arrived, drained},
                       {"           Out: ", t.outlet, drained}, {"        Stored: ", t.stored, own}};
  double largest = 0.0;
  for (const Row& r : rows) largest = std::max(largest, std::fabs(r.mass));
  float largest_area = 0.0f;
  for (const Row& r : rows) largest_area = std::max(largest_area, std::fabs(yieldPerArea(r.mass, r.area, glob)));
  WRITE1(w, svc, " Sediment budget:");
  for (const Row& r : rows) {
    std::string l = r.caption;
    l += fmt10(printableFloat(r.mass), printableFloat(largest));
    l += ' ';
    l += w.labels.mass;
    l += "   ";
    l += fmt10(yieldPerArea(r.mass, r.area, glob), largest_area);
    l += ' ';
    l += w.labels.yield;
    WRITE1(w, svc, l);
  }
  const double error = t.splash + t.erosion + t.arrived - t.deposition - t.outlet - t.stored;
  std::string l = "         Error: ";
  float percent = largest > 0.0 ? printableFloat(100.0 * error / largest) : 0.0f;
  // the budget closes to rounding: a last-bit remainder prints as 0, not as -0.0000
  if (std::fabs(percent) < 0.00005f) percent = 0.0f;
  putF(l, percent, 10, 4);
  l += " % of the largest term";
  WRITE1(w, svc, l);
  BLANK1(w, svc);
  classTable(w, svc, res, glob);
}
