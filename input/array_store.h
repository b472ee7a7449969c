// Array store: named time series of the run (nlast values each) under an element
// identifier (tag) and a two-character name ("RA" rainfall, "RO" outflow),
// addressed by handles 1..100, and a small table of single values (the
// contributing area of each element) by identifier.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/scratch.h"

struct Run;

constexpr int STORE_ENTRIES = 100;       // directory entries (handles 1..100)
constexpr int STORE_MEMORY = 1000000;    // reals of the memory area
constexpr int STORE_VALUES = 20;         // slots of the value table

struct ArrayStore {
};

// Initialise the store for series of nlast values (called once by the driver).
void CLERK(Run& run, int nlast);
// A new series for tag and name; handle receives its number.
void CLKNEW(Run& run, int tag, std::string_view name, int& handle);
// Find and free the series of tag and name; status 0 found, 1 not found (handle unchanged).
void CLKREL(Run& run, int tag, std::string_view name, int& handle, int& status);
void CLKPUT(Run& run, int handle, int k, float value);
void CLKGET(Run& run, int handle, int k, float& value);
// Tags of the "RO" series other than tag (and -888), in directory order.
void CLKLST(Run& run, int tag, int& count, std::vector<int>& list);
void STORA(Run& run, int id, float value);
void GETA(Run& run, int id, float& value);
