// INFL0 and INFILT (called by PLANE: INFL0 during set-up, INFILT once per sub-interval).
#include "soil/infilt.h"

#include "shell/run_context.h"

void INFL0(Run& /*run*/, int /*id*/, int /*k*/, int /*n*/, std::string_view /*text*/, bool /*diag*/,
           float /*sat_in*/) {}

void INFILT(Run& run, NodeArray& /*wet_frac*/, float /*rain_rate*/, const NodeArray& /*mean_depth*/,
            const NodeArray& /*net_rate*/, float /*dt*/, NodeArray& infil_rate, int /*k*/) {
  for (int j = 2; j <= run.plane.mic_nodes; ++j) infil_rate[static_cast<std::size_t>(j)] = 0.0f;
}
