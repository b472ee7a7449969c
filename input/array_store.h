// Array store: named time series of the run (nlast values each) under an element
// identifier (tag) and a two-character name ("RA" rainfall, "RO" outflow),
// addressed by handles 1..100, and a small table of single values (the
// contributing area of each element) by identifier.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/scratch.h"
#include "platform/services.h"

constexpr int STORE_ENTRIES = 100;         // directory entries (handles 1..100)
constexpr int STORE_MEMORY = 1000000;      // reals of the memory area
constexpr int STORE_VALUES = 20;           // slots of the value table
constexpr int STORE_FREE_ID = 100000000;   // id of a value slot never used
constexpr float STORE_FREE_VALUE = -1.1f;  // value of a free slot
constexpr float STORE_FREE_LIMIT = -1.0f;  // a slot holding this value or less is free

struct StoreEntry {
  std::array<char, 2> name{'*', '*'};  // "**": free
  int tag = 0;                         // element identifier
};

struct ArrayStore {
  int nlast = 0;      // values per series (points of the time grid)
  int in_memory = 0;  // M: handles 1..M keep their values in memory, the others in the scratch file
  std::array<StoreEntry, STORE_ENTRIES + 1> dir{};  // entries 1..100; the entry number is the handle
  // Values of handles 1..min(M, 100): value k of handle h at (h-1)*nlast + k - 1.
  std::vector<float> memory;
  // Values of handles above M: value k of handle h is record (h-M-1)*nlast + k.
  ScratchFile scratch;
  std::array<int, STORE_VALUES + 1> value_id{};     // slots 1..20
  std::array<float, STORE_VALUES + 1> value_val{};  // slots 1..20; free when <= -1.0
};

// The operations that can stop the run (a full directory, a bad handle, a
// failed scratch access) also take the services their messages use.
// Initialise the store for series of nlast values (called once by the driver).
void CLERK(ArrayStore& s, int nlast);
// A new series for tag and name; handle receives its number.
void CLKNEW(ArrayStore& s, Services& svc, int tag, std::string_view name, int& handle);
// Find and free the series of tag and name; status 0 found, 1 not found (handle unchanged).
void CLKREL(ArrayStore& s, int tag, std::string_view name, int& handle, int& status);
void CLKPUT(ArrayStore& s, Services& svc, int handle, int k, float value);
void CLKGET(ArrayStore& s, Services& svc, int handle, int k, float& value);
// Tags of the "RO" series other than tag (and -888), in directory order.
void CLKLST(const ArrayStore& s, int tag, int& count, std::vector<int>& list);
void STORA(ArrayStore& s, Services& svc, int id, float value);
void GETA(ArrayStore& s, Services& svc, int id, float& value);
