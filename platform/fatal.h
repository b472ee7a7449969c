// The fatal path of the system and its warnings (called throughout the system).
// ERRXIT and STOP end the run: they write their message, then throw RunStop
// (platform/stop.h), which the program's top level turns into exit status 1.
#pragma once

#include <string_view>

#include "platform/services.h"

// Fatal-error record (two empty lines, " error - " id, " " message) to the output
// file when it is open and to the console; then the run ends with status 1.
[[noreturn]] void ERRXIT(Services& svc, std::string_view id, std::string_view message);
// A direct stop: one message line to the console, then the run ends with status 1.
[[noreturn]] void STOP(Services& svc, std::string_view message);
// A warning: one console line " warning - " text; the run goes on.
void WARN(Services& svc, std::string_view text);
// Progress hook with the element label; writes nothing.
void PROGSS(Services& svc, std::string_view label);
