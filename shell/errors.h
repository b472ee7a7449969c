// The small services of the shell (the fatal path is platform/fatal.h).
#pragma once

#include <string_view>

struct Run;

// True exactly when the answer begins with Y or y.
bool CHAR2LOG(std::string_view answer);
// Two empty lines to the console once the unit system is known.
void PROGST(Run& run, int n);
