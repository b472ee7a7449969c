// Array store: named time series of the run (nlast values each) under an element
// identifier (tag) and a two-character name ("RA" rainfall, "RO" outflow),
// addressed by handles 1, 2, ..., and a table of single values (the
// contributing area of each element) by identifier. Directory and value table
// grow as the run needs: a catchment may leave any number of outlets, whose
// series and areas nobody takes.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/scratch.h"
#include "platform/services.h"

constexpr int STORE_MEMORY = 1000000;      // reals of the memory area (4 MB); later series go to the scratch file
constexpr int STORE_FREE_ID = 100000000;   // id of a value slot never used
constexpr float STORE_FREE_VALUE = -1.1f;  // value of a free slot
constexpr float STORE_FREE_LIMIT = -1.0f;  // a slot holding this value or less is free

struct StoreEntry {
  std::array<char, 2> name{'*', '*'};  // "**": free
  int tag = 0;                         // element identifier
  int slot = 0;                        // where its values lie (1..); 0 once CLKDROP let them go
};

// One operation on the directory or the value table, as an element that runs
// on a store of its own logs it for the run's store (values of series are not logged).
struct StoreOp {
  enum Kind : char { new_series, release, put_value, take_value };
  Kind kind = new_series;
  int tag = 0;                   // element identifier (the id of a value)
  std::array<char, 2> name{};    // series name
  float value = 0.0f;            // value put
};

struct ArrayStore {
  int nlast = 0;      // values per series (points of the time grid)
  int in_memory = 0;  // M: slots 1..M keep their values in memory, the others in the scratch file
  std::vector<StoreEntry> dir;  // entries 1..; the entry number is the handle (entry 0 unused)
  // A handle's values lie in its entry's slot: slot h for handle h until CLKDROP
  // lets slots go, which new entries then take again, lowest first.
  int slots = 0;                // slots handed out so far
  std::vector<int> free_slots;  // slots let go, highest first
  // Values of slots 1..min(M, slots): value k of slot h at (h-1)*nlast + k - 1.
  std::vector<float> memory;
  // Values of slots above M: value k of slot h is record (h-M-1)*nlast + k.
  ScratchFile scratch;
  std::vector<int> value_id;     // slots 1.. (slot 0 unused)
  std::vector<float> value_val;  // slots 1..; free when <= -1.0
  std::vector<StoreOp>* log = nullptr;  // when set, CLKNEW, CLKREL, STORA and GETA are logged here
};

// Handles the directory has handed out so far (free entries included).
int storeEntries(const ArrayStore& s);
// Slots of the value table so far (free slots included).
int storeValueSlots(const ArrayStore& s);

// The operations that can stop the run (an id not in the value table, a failed
// scratch access) also take the services their messages use; the directory and
// the value table never run full.
// Initialise the store for series of nlast values (called once by the driver).
void CLERK(ArrayStore& s, int nlast);
// A new series for tag and name in the lowest free entry (a new one when none is
// free); handle receives its number.
void CLKNEW(ArrayStore& s, int tag, std::string_view name, int& handle);
// Find and free the series of tag and name; status 0 found, 1 not found (handle unchanged).
void CLKREL(ArrayStore& s, int tag, std::string_view name, int& handle, int& status);
void CLKPUT(ArrayStore& s, Services& svc, int handle, int k, float value);
void CLKGET(ArrayStore& s, Services& svc, int handle, int k, float& value);
// The values of tag's series of that name are let go, as nobody reads them
// again; the entry keeps its name, so CLKLST still lists an outlet. Their room
// is cleared for the next new series, which reads 0 where it has not written.
void CLKDROP(ArrayStore& s, Services& svc, int tag, std::string_view name);
// Tags of the "RO" series other than tag (and -888), in directory order.
void CLKLST(const ArrayStore& s, int tag, int& count, std::vector<int>& list);
// A value for id in the lowest free slot (a new one when none is free).
void STORA(ArrayStore& s, int id, float value);
void GETA(ArrayStore& s, Services& svc, int id, float& value);
// The logged operations of an element, carried out on the run's store in their order.
void replayStoreOps(ArrayStore& s, Services& svc, const std::vector<StoreOp>& ops);
