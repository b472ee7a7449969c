// PLANE — one plane element for the whole event: set-up, time loop, water
// accounting and the report to the writer (called by the driver for every element block).
#include <memory>

#include "plane/plane_call.h"
#include "plane/plane_state.h"
#include "plane/plane_parts.h"

OutletHandoff PLANE(PlaneParts& parts) {
  // The call's record holds the breakpoint arrays: keep it off the stack.
  auto pc = std::make_unique<PlaneCall>();
  planeSetup(parts, *pc);
  OutletHandoff outlet = planeRouting(parts, *pc);
  parts.plane.result.soil = parts.soil.report();
  return outlet;
}
