// CLERK and its store operations (called by the driver, PLANE and the writers).
#include "input/array_store.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>

#include "platform/stop.h"
#include "platform/fatal.h"

namespace {

constexpr int LIST_EXCLUDED_TAG = -888;  // tag of outflow series the outlet list never reports

// Names are two characters: a shorter name is filled with blanks, a longer one cut.
std::array<char, 2> key(std::string_view name) {
  return {name.size() > 0 ? name[0] : ' ', name.size() > 1 ? name[1] : ' '};
}

bool validValue(const ArrayStore& s, int handle, int k) {
  return handle >= 1 && handle <= storeEntries(s) && k >= 1 && k <= s.nlast &&
         s.dir[static_cast<std::size_t>(handle)].slot != 0;
}

bool isFree(const StoreEntry& e) { return e.name[0] == '*' && e.name[1] == '*'; }

// Value k of a series (its handle checked by the caller): its place in the memory area, or its scratch record.
std::size_t memoryIndex(const ArrayStore& s, int slot, int k) {
  return static_cast<std::size_t>(slot - 1) * static_cast<std::size_t>(s.nlast) + static_cast<std::size_t>(k - 1);
}
std::int64_t scratchRecord(const ArrayStore& s, int slot, int k) {
  return static_cast<std::int64_t>(slot - s.in_memory - 1) * s.nlast + k;
}

// The file layer's message of a failed scratch access, on the console like every other stop.
[[noreturn]] void scratchFailed(Services& svc, const RunStop& e) { STOP(svc, e.what()); }

// Room for a series: the lowest slot let go (CLKDROP left it all 0, as a new
// slot reads), or a new one, which the memory area gives room to when it is a
// memory slot.
int takeSlot(ArrayStore& s) {
  if (!s.free_slots.empty()) {
    const int slot = s.free_slots.back();
    s.free_slots.pop_back();
    return slot;
  }
  const int slot = ++s.slots;
  if (slot <= s.in_memory) s.memory.resize(static_cast<std::size_t>(slot) * static_cast<std::size_t>(s.nlast), 0.0f);
  return slot;
}

int appendEntry(ArrayStore& s) {
  s.dir.emplace_back();
  s.dir.back().slot = takeSlot(s);
  return storeEntries(s);
}

void logOp(ArrayStore& s, StoreOp::Kind kind, int tag, std::array<char, 2> name, float value) {
  if (s.log) s.log->push_back(StoreOp{kind, tag, name, value});
}

// A slot's values back to 0, before another series takes it.
void clearSlot(ArrayStore& s, Services& svc, int slot) {
  if (slot <= s.in_memory) {
    std::fill_n(s.memory.begin() + static_cast<std::ptrdiff_t>(memoryIndex(s, slot, 1)), s.nlast, 0.0f);
    return;
  }
  try {
    for (int k = 1; k <= s.nlast; ++k) scratchPut(s.scratch, scratchRecord(s, slot, k), 0.0f);
  } catch (const RunStop& e) {
    scratchFailed(svc, e);
  }
}

}  // namespace

void CLERK(ArrayStore& s, int nlast) {
  assert(nlast >= 1);
  s.nlast = std::max(nlast, 1);
  s.in_memory = STORE_MEMORY / s.nlast;
  // Memory handles are given room as the directory hands them out.
  s.memory.clear();
  s.memory.shrink_to_fit();
  scratchReset(s.scratch);
  s.dir.assign(1, StoreEntry{});
  s.slots = 0;
  s.free_slots.clear();
  s.value_id.assign(1, STORE_FREE_ID);
  s.value_val.assign(1, STORE_FREE_VALUE);
}

int storeEntries(const ArrayStore& s) { return static_cast<int>(s.dir.size()) - 1; }

int storeValueSlots(const ArrayStore& s) { return static_cast<int>(s.value_id.size()) - 1; }

void CLKNEW(ArrayStore& s, int tag, std::string_view name, int& handle) {
  // The lowest free entry, or a new one when every entry is taken.
  int h = 1;
  while (h <= storeEntries(s) && !isFree(s.dir[static_cast<std::size_t>(h)])) ++h;
  if (h > storeEntries(s)) h = appendEntry(s);
  StoreEntry& e = s.dir[static_cast<std::size_t>(h)];
  e.name = key(name);
  e.tag = tag;
  if (e.slot == 0) e.slot = takeSlot(s);
  handle = h;
  logOp(s, StoreOp::new_series, tag, e.name, 0.0f);
}

void CLKREL(ArrayStore& s, int tag, std::string_view name, int& handle, int& status) {
  const std::array<char, 2> n = key(name);
  logOp(s, StoreOp::release, tag, n, 0.0f);
  for (int h = 1; h <= storeEntries(s); ++h) {
    StoreEntry& e = s.dir[static_cast<std::size_t>(h)];
    if (e.tag == tag && e.name == n) {
      // Only the entry is freed: the values stay readable until the handle is handed out again.
      e.name = {'*', '*'};
      handle = h;
      status = 0;
      return;
    }
  }
  status = 1;
}

void CLKPUT(ArrayStore& s, Services& svc, int handle, int k, float value) {
  assert(validValue(s, handle, k));
  if (!validValue(s, handle, k)) return;
  const int slot = s.dir[static_cast<std::size_t>(handle)].slot;
  if (slot <= s.in_memory) {
    s.memory[memoryIndex(s, slot, k)] = value;
  } else {
    try {
      scratchPut(s.scratch, scratchRecord(s, slot, k), value);
    } catch (const RunStop& e) {
      scratchFailed(svc, e);
    }
  }
}

void CLKGET(ArrayStore& s, Services& svc, int handle, int k, float& value) {
  assert(validValue(s, handle, k));
  if (!validValue(s, handle, k)) {
    value = 0.0f;
    return;
  }
  const int slot = s.dir[static_cast<std::size_t>(handle)].slot;
  if (slot <= s.in_memory) {
    value = s.memory[memoryIndex(s, slot, k)];
  } else {
    try {
      value = scratchGet(s.scratch, scratchRecord(s, slot, k));
    } catch (const RunStop& e) {
      scratchFailed(svc, e);
    }
  }
}

void CLKDROP(ArrayStore& s, Services& svc, int tag, std::string_view name) {
  const std::array<char, 2> n = key(name);
  for (StoreEntry& e : s.dir) {
    if (e.slot == 0 || e.tag != tag || e.name != n) continue;
    clearSlot(s, svc, e.slot);
    // highest first, so that the back is the lowest
    s.free_slots.insert(std::upper_bound(s.free_slots.begin(), s.free_slots.end(), e.slot, std::greater<int>()),
                        e.slot);
    e.slot = 0;
  }
}

void CLKLST(const ArrayStore& s, int tag, int& count, std::vector<int>& list) {
  list.clear();
  for (int h = 1; h <= storeEntries(s); ++h) {
    const StoreEntry& e = s.dir[static_cast<std::size_t>(h)];
    if (e.name[0] == 'R' && e.name[1] == 'O' && e.tag != tag && e.tag != LIST_EXCLUDED_TAG) list.push_back(e.tag);
  }
  count = static_cast<int>(list.size());
}

void STORA(ArrayStore& s, int id, float value) {
  // The lowest free slot, or a new one when every slot holds a value.
  std::size_t i = 1;
  while (i < s.value_val.size() && s.value_val[i] > STORE_FREE_LIMIT) ++i;
  if (i == s.value_val.size()) {
    s.value_id.push_back(STORE_FREE_ID);
    s.value_val.push_back(STORE_FREE_VALUE);
  }
  s.value_id[i] = id;
  s.value_val[i] = value;
  logOp(s, StoreOp::put_value, id, {}, value);
}

void GETA(ArrayStore& s, Services& svc, int id, float& value) {
  logOp(s, StoreOp::take_value, id, {}, 0.0f);
  // The id alone is matched, freed slots included: a second GETA of an id gives -1.1.
  for (std::size_t i = 1; i < s.value_id.size(); ++i) {
    if (s.value_id[i] == id) {
      value = s.value_val[i];
      s.value_val[i] = STORE_FREE_VALUE;
      return;
    }
  }
  ERRXIT(svc, "CLERK", "geta: id not found");
}

void replayStoreOps(ArrayStore& s, Services& svc, const std::vector<StoreOp>& ops) {
  for (const StoreOp& op : ops) {
    const std::string_view name(op.name.data(), op.name.size());
    int handle = 0, status = 0;
    float value = 0.0f;
    switch (op.kind) {
      case StoreOp::new_series: CLKNEW(s, op.tag, name, handle); break;
      case StoreOp::release: CLKREL(s, op.tag, name, handle, status); break;
      case StoreOp::put_value: STORA(s, op.tag, op.value); break;
      case StoreOp::take_value: GETA(s, svc, op.tag, value); break;
    }
  }
}
