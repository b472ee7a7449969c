// PLANE — one plane element for the whole event (called by the driver).
#include "plane/plane_state.h"

#include "shell/run_context.h"

void PLANE(Run& run) { run.plane.element_totals.fill(0.0f); }
