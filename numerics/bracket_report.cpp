// The contradiction stop of a bracket (called by the callers of ITER when it
// returns ITER_CONTRADICTION).
#include <algorithm>
#include <string>

#include "format/format.h"
#include "numerics/iter.h"
#include "platform/fatal.h"

void reportBracketContradiction(Services& svc, std::string_view label, float xl, float xh) {
  writeLine(svc.files, OUT_UNIT, " Lower bound higher than upper bound in call to ITER");
  // A6, widened for the node labels of three digits ("Plan100")
  writeLine(svc.files, OUT_UNIT, " from " + padded(label, std::max(6, static_cast<int>(label.size()))));
  std::string l = "  xlow = ";
  putG(l, xl, 13, 4);
  l += ",  xhigh = ";
  putG(l, xh, 13, 4);
  writeLine(svc.files, OUT_UNIT, l);
  STOP(svc, " Limits contradiction in ITER.  see outfile for details");
}
