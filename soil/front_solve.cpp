// The front solves of the infiltration step (called by INFILT's capacity-limited
// interval and by the compound profile): the start and bracket of the
// interval's increment, and the increment at which the integrated
// three-parameter equation (ERRVF) vanishes.
//
// The unknown is the increment over the interval, not the depth it ends at:
// at fine steps the increment lies far below the float resolution of the
// depth, and a solve for the end depth kept none of its digits (its relative
// tolerance alone exceeded the increment).
#include <cmath>

#include "numerics/iter.h"
#include "soil/infilt_steps.h"
#include "soil/node_work.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"

FrontBracket frontBracket(KeptValue<4>& favdi, float apu, float k, float f2l, float dt, bool short_time, float widen,
                          Services& svc) {
  FrontBracket b;
  if (short_time) {
    const float u = f2l / apu;
    // exp(-u) + u - 1 without the cancellation of its terms at small u
    const float sx = std::expm1(-u) + u;
    b.y = dt * k / apu + sx;
    b.ysq = b.y + std::sqrt(2.0f * b.y);
    b.start = apu * b.ysq - f2l;
    b.upper = 1.5f * apu * b.ysq - f2l;
  } else {
    const float df = FAVDI(favdi, apu, k, f2l, dt, svc);
    b.start = df;
    // FAVDI's difference of two large values loses its digits when the
    // increment is tiny: the infiltrability at the start, which the interval
    // never exceeds, bounds the increment as well (widened too, as the root
    // lies just under it then)
    b.upper = widen * std::fmax(df, k * FGEX(f2l, apu, SOIL_GAMMA) * dt);
  }
  // the capacity is never below the conductivity: a bound under the lower
  // one is round-off of FAVDI's difference of two large values
  b.lower = k * dt;
  b.upper = std::fmax(b.upper, b.lower);
  return b;
}

float solveFront(SoilState& st, NodeWork& w, const FrontBracket& fb, int& status, Services& svc) {
  // The unknown is the increment in units of a scale of its own size, so that
  // the solver's relative step and residual tolerances apply to the increment
  // (its absolute residual tolerance would swallow a small one whole).
  const float scale = fb.lower > 0.0f ? fb.lower : (fb.upper > 0.0f ? fb.upper : 1.0f);
  float y = fb.start / scale;
  const FrontResidual errvf(st, w, svc);
  ITER(
      [&](float x, float& fx, float& dfx) {
        errvf(x * scale, fx, dfx);
        fx /= scale;
      },
      y, fb.lower / scale, fb.upper / scale, status);
  return y * scale;
}
