// Plausibility of a gauge's rain rates (called by RAIN once a gauge's points are read).
#include "rain/rain_rates.h"

#include <cstdio>
#include <string>

#include "platform/fatal.h"

namespace {

// About the most rain ever measured in a minute (31 mm), as a rate [mm/h]; the
// same in inches per hour.
constexpr float RATE_MAX_MM_H = 2000.0f;
constexpr float RATE_MAX_IN_H = 80.0f;
constexpr float SECONDS_PER_HOUR = 3600.0f;

}  // namespace

void warnImplausibleRates(const RainGauges& g, int ig, const BlockText& block, bool depth_form,
                          const GlobalSettings& glob, Services& svc) {
  const std::size_t u = static_cast<std::size_t>(ig);
  const int first = g.gauge_first[u];
  const int last = first + g.gauge_npts[u] - 1;
  const bool metric = glob.unit_system == 1;
  const float depth_per_length = glob.depth_per_length;
  const float limit = metric ? RATE_MAX_MM_H : RATE_MAX_IN_H;
  for (int k = first + 1; k <= last; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const float dt = g.pt_time[i] - g.pt_time[i - 1];
    if (!(dt > 0.0f)) continue;
    const float rate = (g.pt_depth[i] - g.pt_depth[i - 1]) / dt * depth_per_length * SECONDS_PER_HOUR;
    if (!(rate > limit)) continue;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.4g", static_cast<double>(rate));
    // the value that sets the interval's rate: the intensity at its start, the depth at its end
    const int row = k - first + (depth_form ? 1 : 0);
    WARN(svc, block.source + ", gauge " + block.name + ": " + keyText(block, depth_form ? "D" : "I", row) +
                  " gives a rain rate of " + shown + (metric ? " mm/h" : " in/h") + ", above " +
                  (metric ? "2000 mm/h" : "80 in/h") + ", about the most rain ever measured in a minute: " +
                  (depth_form ? "D is a cumulative depth" : "I is an intensity in depth units per hour") +
                  "; the run goes on with it");
    return;
  }
}
