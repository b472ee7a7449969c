// soilStop — guard stops of the infiltration model (called by its routines).
#include "soil/soil_stop.h"

#include <string>

#include "platform/fatal.h"
#include "soil/soil_state.h"

void soilStop(const SoilState& st, std::string_view what, Services& svc) {
  std::string line = " ";
  line += st.elem_label.empty() ? std::string("soil") : st.elem_label;
  line += ": ";
  line += what;
  STOP(svc, line);
}
