// The run's time grid (called by S2MAIN): its steps, and the warning of a step
// that leaves part of the duration unrun.
#include "shell/time_grid.h"

#include <cmath>
#include <cstdio>

namespace {

// A time in minutes as a run file would give it: six significant digits, no
// trailing zeros (59.5, 6.66667).
std::string minutes(double m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", m);
  return buf;
}

}  // namespace

TimeGridSteps timeGridSteps(float duration_min, float dt_min) {
  const double q = static_cast<double>(duration_min) / static_cast<double>(dt_min);
  const double whole = std::round(q);
  if (whole >= 1.0 && std::fabs(q - whole) <= STEP_FIT * whole) return {whole, true};
  return {std::trunc(q), false};
}

int timeGridPoints(float duration_min, float dt_min) {
  return static_cast<int>(timeGridSteps(duration_min, dt_min).steps) + 1;
}

std::string timeGridWarning(std::string_view duration_text, std::string_view dt_text, float duration_min,
                            float dt_min) {
  const TimeGridSteps g = timeGridSteps(duration_min, dt_min);
  if (g.divides) return {};
  const double d = static_cast<double>(duration_min);
  const double fewer = g.steps;        // longer steps: as many as fit, stretched to the duration
  const double more = g.steps + 1.0;   // shorter steps: one more
  return "sor.fil, lines 7 and 8: the time step " + std::string(dt_text) + " min does not divide the duration " +
         std::string(duration_text) + " min: the run ends at " +
         minutes(g.steps * static_cast<double>(dt_min)) + " min and the rain after it is not counted; " +
         minutes(fewer) + (fewer == 1.0 ? " step of " : " steps of ") + minutes(d / fewer) + " min or " +
         minutes(more) + " of " + minutes(d / more) + " min divide it";
}
