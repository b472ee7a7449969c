// S2SHELL — the program: run configuration, multipliers, files, run header, driver.
#pragma once

struct Run;

constexpr const char* VERSION_TEXT = "3.2 (Dec 2003)";

// One run in the working directory of run.files; throws RunStop on a fatal fault.
void S2SHELL(Run& run);
// S2SHELL with the end of the run: every channel flushed and closed, the exit
// status returned (0 normal end, 1 after a fatal fault).
int RUN_SORVAN2(Run& run);
