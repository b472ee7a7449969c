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
  t.dispersivity = P(1);
  t.transfer = P(2) / 36.0f;
  t.attach_rate = P(3) / 3600.0f;
  t.detach_rate = P(4) / 3600.0f;
  t.carried_share = 1.0f - P(5);
  t.release_coef = P(6);
  t.release_shape = P(7);
  t.source_amount = P(8) * t.units.cm2_per_area;      // per cm^2 to per square length unit
  t.release_factor = P(9);
  t.att_initial = P(10);
  t.rain_conc = P(11) * t.units.ml_per_volume;  // per ml to per cubic length unit
  t.soil_depth = P(12);
  t.source_decay = P(13) / 3600.0f;    // rates per hour to per second
  t.water_decay = P(14) / 3600.0f;
  t.detach_rate2 = P(15) / 3600.0f;
  t.soil_decay = P(16) / 3600.0f;
}

}  // namespace

MicrobialUnits microbialUnits(int unit_system) {
  if (unit_system == 1) return MicrobialUnits{};
  // a foot is 30.48 cm
  return MicrobialUnits{.ml_per_volume = 28316.846592f,
                        .cm2_per_area = 929.0304f,
                        .cmh_per_rate = 109728.0f,
                        .per_metre = lengthPerMetre(unit_system)};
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
  for (int k = 1; k <= n - 1; ++k) t.s_att[static_cast<std::size_t>(k)] = t.att_initial;
}
