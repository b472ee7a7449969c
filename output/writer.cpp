// WRITER and WRTSUM (called by the driver after each element and at the end of the run).
#include "output/writer.h"

#include "shell/run_context.h"

void WRITER(Run& run, int channel) { run.writer.opt3_unit = channel; }

void WRTSUM(Run& /*run*/, std::array<float, 11>& /*event_totals*/, std::array<float, 5>& /*dt_record*/) {}
