// Array store: named time series of the run (nlast values each) under an element
// identifier and a two-character name, and a small table of single values.
#pragma once

struct Run;

struct ArrayStore {
};

// Initialise the store for series of nlast values (called once by the driver).
void CLERK(Run& run, int nlast);
