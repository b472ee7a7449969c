// ERRXIT, STOP, WARN, CHAR2LOG, PROGSS, PROGST (called throughout the system).
#include "shell/errors.h"

#include <string>

#include "platform/stop.h"
#include "shell/run_context.h"

void ERRXIT(Run& run, std::string_view id, std::string_view message) {
  std::string l1 = " error - ";
  l1.append(id);
  std::string l2 = " ";
  l2.append(message);
  // Before the output file is open the console copy is the only one.
  if (isOpen(run.files, OUT_UNIT)) {
    writeLine(run.files, OUT_UNIT, "");
    writeLine(run.files, OUT_UNIT, "");
    writeLine(run.files, OUT_UNIT, l1);
    writeLine(run.files, OUT_UNIT, l2);
  }
  consoleLine(run.console, "");
  consoleLine(run.console, "");
  consoleLine(run.console, l1);
  consoleLine(run.console, l2);
  throw RunStop(l1 + "\n" + l2);
}

void STOP(Run& run, std::string_view message) {
  consoleLine(run.console, message);
  throw RunStop(std::string(message));
}

void WARN(Run& run, std::string_view text) {
  std::string l = " warning - ";
  l.append(text);
  consoleLine(run.console, l);
}

bool CHAR2LOG(std::string_view answer) { return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y'); }

void PROGSS(Run& /*run*/, std::string_view /*label*/) {}

void PROGST(Run& run, int /*n*/) {
  consoleLine(run.console, "");
  consoleLine(run.console, "");
}
