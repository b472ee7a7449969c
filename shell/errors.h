// The fatal path of the system and the small services of the shell.
#pragma once

#include <string_view>

struct Run;

// Fatal-error record (two empty lines, " error - " id, " " message) to the output
// file when it is open and to the console; then the run ends with status 1.
[[noreturn]] void ERRXIT(Run& run, std::string_view id, std::string_view message);
// A direct stop: one message line to the console, then the run ends with status 1.
[[noreturn]] void STOP(Run& run, std::string_view message);
// A warning: one console line " warning - " text; the run goes on.
void WARN(Run& run, std::string_view text);
// True exactly when the answer begins with Y or y.
bool CHAR2LOG(std::string_view answer);
// Progress hook with the element label; writes nothing.
void PROGSS(Run& run, std::string_view label);
// Two empty lines to the console once the unit system is known.
void PROGST(Run& run, int n);
