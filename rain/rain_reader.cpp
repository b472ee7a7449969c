// RAIN — rainfall file reader (called by the driver before the first element).
#include "rain/rain_gauges.h"

#include "shell/run_context.h"

void RAIN(Run& /*run*/, int /*unit*/) {}
