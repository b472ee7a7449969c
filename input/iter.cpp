// ITER's contradiction stop (called by ITER when the bracket is reversed and falling).
#include "input/iter.h"

#include <algorithm>
#include <string>

#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "shell/run_context.h"

void iterContradiction(Run& run, std::string_view label, float xl, float xh) {
  writeLine(run.files, OUT_UNIT, " Lower bound higher than upper bound in call to ITER");
  // A6, widened for the node labels of three digits ("Plan100")
  writeLine(run.files, OUT_UNIT, " from " + padded(label, std::max(6, static_cast<int>(label.size()))));
  std::string l = "  xlow = ";
  putG(l, xl, 13, 4);
  l += ",  xhigh = ";
  putG(l, xh, 13, 4);
  writeLine(run.files, OUT_UNIT, l);
  STOP(run.svc, " Limits contradiction in ITER.  see outfile for details");
}
