// GRID — transport cells and microbial parameters of a plane (called by PLANE once, right after dx is known).
#include <cmath>
#include <string>

#include "common/arrays.h"
#include "microbes/pelor.h"
#include "microbes/transport.h"
#include "platform/fatal.h"

static_assert(MAX_NODES <= MAX_TRANSPORT_NODES, "the transport arrays must hold every node of a plane");

namespace {

void convertParameters(TransportState& t, const MicrobialRecord& mic) {
  const auto P = [&mic](int k) { return mic.mic_par[static_cast<std::size_t>(k - 1)]; };
  // P1 and P12 are lengths in the run's own unit; the others are read in the
  // same units whatever the unit system
  t.a1 = P(1);
  t.a2 = P(2) / 36.0f;
  t.a3 = P(3) / 3600.0f;
  t.a4 = P(4) / 3600.0f;
  t.a5 = 1.0f - P(5);
  t.a6 = P(6);
  t.a7 = P(7);
  t.a8 = P(8) * t.units.cm2_per_area;      // per cm^2 to per square length unit
  t.a9 = P(9);
  t.a10 = P(10);
  t.a11 = P(11) * t.units.ml_per_volume;  // per ml to per cubic length unit
  t.a12 = P(12);
  t.a13 = P(13) / 3600.0f;    // rates per hour to per second
  t.a14 = P(14) / 3600.0f;
  t.a15 = P(15) / 3600.0f;
  t.a16 = P(16) / 3600.0f;
}

}  // namespace

MicrobialUnits microbialUnits(int unit_system) {
  if (unit_system == 1) return MicrobialUnits{};
  // a foot is 30.48 cm
  return MicrobialUnits{
      .ml_per_volume = 28316.846592f, .cm2_per_area = 929.0304f, .cmh_per_rate = 109728.0f, .per_metre = 3.2808399f};
}

void GRID(TransportState& t, const MicrobialRecord& mic, float dx, int n, Services& svc, const MicrobialUnits& units) {
  const int mode = mic.mic_mode;
  if (mode != 2 && mode != 3) {
    // no transport; the budget still counts what arrives from upstream
    t.mic_nodes = 0;
    t.mode = mode;
    t.units = units;
    t.split_steps = 0;
    t.budget = MicrobialBudget{};
    return;
  }
  if (n < 2 || n > MAX_NODES)
    ERRXIT(svc, "GRID",
           "the transport grid needs 2 to " + std::to_string(MAX_NODES) + " nodes; the plane has " + std::to_string(n));
  if (!(dx > 0.0f) || !std::isfinite(dx)) ERRXIT(svc, "GRID", "the node spacing of the transport grid is not positive");

  t = TransportState{};
  t.units = units;
  convertParameters(t, mic);
  t.mode = mode;
  t.mic_nodes = n;
  t.dx = dx;
  t.released = 0.0f;
  // the cells hold no water and no microbes yet; s_att starts at a10
  for (int k = 1; k <= n - 1; ++k) t.s_att[static_cast<std::size_t>(k)] = t.a10;
}
