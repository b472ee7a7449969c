// The microbial budget of an element: its sums in MCU and the lines that end
// its block in the microbial output file (called by PLANE at the end of the event).
#include <string>

#include "microbes/transport.h"
#include "format/format.h"
#include "platform/channels.h"

namespace {

constexpr int LABEL_WIDTH = 40;  // columns of a budget line's label, its indent included

void budgetLine(Channels& files, const char* label, double value) {
  std::string line = "   ";
  putPadded(line, label, LABEL_WIDTH - 3);
  putG(line, printableFloat(value), 14, 6);
  writeLine(files, MIC_OUT_UNIT, line);
}

}  // namespace

MicrobialBudget elementBudget(const TransportState& t, float width) {
  double stored = 0.0;  // per unit width [MCU/length]
  // the water of the latest split step is the latest sub-step's at its end
  const TransportArray& water = heldWater(t.kernel);
  for (int k = 1; k <= t.mic_nodes - 1; ++k)
    stored += static_cast<double>(water[static_cast<std::size_t>(k)]) *
              static_cast<double>(t.microbes.c_old[static_cast<std::size_t>(k)]);
  const double w = static_cast<double>(width);
  const MicrobialBudget& s = t.budget;
  MicrobialBudget b;
  b.released = w * s.released;
  b.arrived = w * s.arrived;
  b.rain = w * s.rain;
  b.outlet = w * s.outlet;
  b.decayed = w * s.decayed;
  b.carried = w * s.carried;
  b.exchanged = w * s.exchanged;
  b.discarded = w * s.discarded;
  b.stored = w * stored;
  return b;
}

double keptFraction(const MicrobialBudget& b) {
  const double received = b.arrived + b.rain + b.released;
  return received > 0.0 ? 1.0 - b.outlet / received : 0.0;
}

void writeMicrobialBudget(Services& svc, const MicrobialBudget& b) {
  Channels& files = svc.files;
  writeLine(files, MIC_OUT_UNIT, " Microbial budget (MCU)");
  budgetLine(files, "released by the source", b.released);
  budgetLine(files, "arrived from upstream", b.arrived);
  budgetLine(files, "brought by the rain", b.rain);
  budgetLine(files, "left at the outlet", b.outlet);
  budgetLine(files, "decayed in the water", b.decayed);
  budgetLine(files, "carried into the soil by infiltration", b.carried);
  budgetLine(files, "exchanged with the soil compartments", b.exchanged);
  budgetLine(files, "dropped without transport", b.discarded);
  budgetLine(files, "left on the plane", b.stored);
  budgetLine(files, "fraction received that did not leave", keptFraction(b));
}
