// GRID, FCTRANSPORT and the microbial output rows (called by PLANE).
#include "microbes/transport.h"

#include "output/format.h"
#include "shell/run_context.h"

void GRID(Run& /*run*/, float /*dx*/, int /*n*/) {}

void FCTRANSPORT(Run& /*run*/, float /*time*/, float /*rain_rate*/, const NodeArray& /*infil_rate*/, float /*c_up*/,
                 float& c_out) {
  c_out = 0.0f;
}

void writeMicrobialRow(Run& /*run*/, float /*time_min*/, float /*runoff_volume*/, float /*runoff_depth*/,
                       float /*c_in_ml*/, float /*c_out_ml*/, float /*load_total*/) {}
