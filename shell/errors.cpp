// CHAR2LOG, PROGST (called by the shell).
#include "platform/fatal.h"
#include "shell/errors.h"

#include "shell/run_context.h"

bool CHAR2LOG(std::string_view answer) { return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y'); }

void PROGST(Run& run, int /*n*/) {
  consoleLine(run.console, "");
  consoleLine(run.console, "");
}
