// INTERP — rainfall at an element (called by PLANE during its set-up).
#include "rain/rain_gauges.h"

#include "shell/run_context.h"

void INTERP(Run& run, float /*x*/, float /*y*/, BreakArray& times, BreakArray& depths, int& count, float& saturation,
            int /*gauge*/) {
  times[1] = 0.0f;
  depths[1] = 0.0f;
  times[2] = run.cfg.duration_min * 60.0f;
  depths[2] = 0.0f;
  count = 2;
  saturation = -1.0f;
}
