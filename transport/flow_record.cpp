// The split steps of a flow record: the Courant limit of the explicit faces.
#include "transport/flow_record.h"

#include <algorithm>

int splitSteps(const FlowRecord& f, float dt, float& delta) {
  const int m = f.nodes - 1;
  float lambda = dt;
  for (int k = 1; k <= m; ++k) {
    // what the cell passes on through nodes whose face value is explicit
    // (not the upper edge nor the outlet); a film passes it on implicitly, so
    // a cell holds at least a film's water whenever it passes water explicitly
    const float down = k < m ? std::max(f.flux[k + 1], 0.0f) : 0.0f;
    const float up = k > 1 ? std::max(-f.flux[k], 0.0f) : 0.0f;
    const float out = down + up;
    if (out > 0.0f) {
      const float held = std::max(std::min(f.vol_old[k], f.vol_new[k]), f.film);
      lambda = std::min(lambda, COURANT_MAX * held / out);
    }
  }
  delta = dt;
  if (lambda >= dt) return 1;
  const float ratio = dt / lambda;
  if (!(ratio < static_cast<float>(MAX_SPLIT_STEPS))) return 0;
  const int count = static_cast<int>(ratio) + 1;
  delta = dt / static_cast<float>(count);
  return count;
}

void countSplitSteps(FlowRecord& f) {
  f.split_steps = 0;
  f.split_len = 0.0f;
  f.too_fast = false;
  if (f.nodes < 2 || !(f.dt > 0.0f)) return;
  f.split_steps = splitSteps(f, f.dt, f.split_len);
  f.too_fast = f.split_steps == 0;
}
