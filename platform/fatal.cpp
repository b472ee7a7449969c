// ERRXIT, STOP, WARN, PROGSS (called throughout the system).
#include "platform/fatal.h"

#include <string>

#include "platform/stop.h"

void ERRXIT(Services& svc, std::string_view id, std::string_view message) {
  std::string l1 = " error - ";
  l1.append(id);
  std::string l2 = " ";
  l2.append(message);
  // Before the output file is open the console copy is the only one.
  if (isOpen(svc.files, OUT_UNIT)) {
    writeLine(svc.files, OUT_UNIT, "");
    writeLine(svc.files, OUT_UNIT, "");
    writeLine(svc.files, OUT_UNIT, l1);
    writeLine(svc.files, OUT_UNIT, l2);
  }
  consoleLine(svc.console, "");
  consoleLine(svc.console, "");
  consoleLine(svc.console, l1);
  consoleLine(svc.console, l2);
  throw RunStop(l1 + "\n" + l2);
}

void STOP(Services& svc, std::string_view message) {
  consoleLine(svc.console, message);
  throw RunStop(std::string(message));
}

void WARN(Services& svc, std::string_view text) {
  std::string l = " warning - ";
  l.append(text);
  consoleLine(svc.console, l);
}

void PROGSS(Services& /*svc*/, std::string_view /*label*/) {}
