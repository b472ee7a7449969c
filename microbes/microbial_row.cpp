// writeMicrobialRow — one row of the microbial output file (called by PLANE at the end of every time step).
#include <string>

#include "microbes/transport.h"
#include "format/format.h"
#include "platform/channels.h"
#include "shell/run_context.h"

void writeMicrobialRow(Run& run, float time_min, float runoff_volume, float runoff_depth, float c_in_ml,
                       float c_out_ml, float load_total) {
  std::string line;
  line.reserve(72);
  putF(line, time_min, 6, 1);
  putF(line, runoff_volume, 12, 5);
  putF(line, runoff_depth, 12, 5);
  putG(line, c_in_ml, 14, 6);
  putG(line, c_out_ml, 14, 6);
  putG(line, load_total, 14, 6);
  writeLine(run.files, MIC_OUT_UNIT, line);
}
