// soilStop — guard stops of the infiltration model (called by its routines).
#include "soil/soil_stop.h"

#include <string>

#include "platform/fatal.h"
#include "shell/run_context.h"

void soilStop(Run& run, std::string_view what) {
  std::string line = " ";
  line += run.soil.elem_label.empty() ? std::string("soil") : run.soil.elem_label;
  line += ": ";
  line += what;
  STOP(run.svc, line);
}
