// WRITER — element output (called by the driver after each element).
#include "output/writer.h"

#include "shell/run_context.h"

void WRITER(Run& run, int channel) { run.writer.opt3_unit = channel; }
