// CLERK and its store operations (called by the driver, PLANE and the writers).
#include "input/array_store.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "platform/stop.h"
#include "platform/fatal.h"

namespace {

constexpr int LIST_EXCLUDED_TAG = -888;  // tag of outflow series the outlet list never reports

// Names are two characters: a shorter name is filled with blanks, a longer one cut.
std::array<char, 2> key(std::string_view name) {
  return {name.size() > 0 ? name[0] : ' ', name.size() > 1 ? name[1] : ' '};
}

bool validValue(const ArrayStore& s, int handle, int k) {
  return handle >= 1 && handle <= STORE_ENTRIES && k >= 1 && k <= s.nlast;
}

// The file layer's message of a failed scratch access, on the console like every other stop.
[[noreturn]] void scratchFailed(Services& svc, const RunStop& e) { STOP(svc, e.what()); }

}  // namespace

void CLERK(ArrayStore& s, int nlast) {
  assert(nlast >= 1);
  s.nlast = std::max(nlast, 1);
  s.in_memory = STORE_MEMORY / s.nlast;
  // Only the memory handles that exist are given room: min(M, 100) series.
  std::size_t room = static_cast<std::size_t>(std::min(s.in_memory, STORE_ENTRIES)) * static_cast<std::size_t>(s.nlast);
  s.memory.assign(room, 0.0f);
  scratchReset(s.scratch);
  for (StoreEntry& e : s.dir) e = StoreEntry{};
  s.value_id.fill(STORE_FREE_ID);
  s.value_val.fill(STORE_FREE_VALUE);
}

void CLKNEW(ArrayStore& s, Services& svc, int tag, std::string_view name, int& handle) {
  for (int h = 1; h <= STORE_ENTRIES; ++h) {
    StoreEntry& e = s.dir[static_cast<std::size_t>(h)];
    if (e.name[0] == '*' && e.name[1] == '*') {
      e.name = key(name);
      e.tag = tag;
      handle = h;
      return;
    }
  }
  ERRXIT(svc, "CLERK", "directory full");
}

void CLKREL(ArrayStore& s, int tag, std::string_view name, int& handle, int& status) {
  const std::array<char, 2> n = key(name);
  for (int h = 1; h <= STORE_ENTRIES; ++h) {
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
  if (handle <= s.in_memory) {
    s.memory[static_cast<std::size_t>(handle - 1) * static_cast<std::size_t>(s.nlast) +
             static_cast<std::size_t>(k - 1)] = value;
  } else {
    try {
      scratchPut(s.scratch, static_cast<std::int64_t>(handle - s.in_memory - 1) * s.nlast + k, value);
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
  if (handle <= s.in_memory) {
    value = s.memory[static_cast<std::size_t>(handle - 1) * static_cast<std::size_t>(s.nlast) +
                     static_cast<std::size_t>(k - 1)];
  } else {
    try {
      value = scratchGet(s.scratch, static_cast<std::int64_t>(handle - s.in_memory - 1) * s.nlast + k);
    } catch (const RunStop& e) {
      scratchFailed(svc, e);
    }
  }
}

void CLKLST(const ArrayStore& s, int tag, int& count, std::vector<int>& list) {
  list.clear();
  for (int h = 1; h <= STORE_ENTRIES; ++h) {
    const StoreEntry& e = s.dir[static_cast<std::size_t>(h)];
    if (e.name[0] == 'R' && e.name[1] == 'O' && e.tag != tag && e.tag != LIST_EXCLUDED_TAG) list.push_back(e.tag);
  }
  count = static_cast<int>(list.size());
}

void STORA(ArrayStore& s, Services& svc, int id, float value) {
  for (int i = 1; i <= STORE_VALUES; ++i) {
    if (s.value_val[static_cast<std::size_t>(i)] <= STORE_FREE_LIMIT) {
      s.value_id[static_cast<std::size_t>(i)] = id;
      s.value_val[static_cast<std::size_t>(i)] = value;
      return;
    }
  }
  ERRXIT(svc, "CLERK", "stora: array full");
}

void GETA(ArrayStore& s, Services& svc, int id, float& value) {
  // The id alone is matched, freed slots included: a second GETA of an id gives -1.1.
  for (int i = 1; i <= STORE_VALUES; ++i) {
    if (s.value_id[static_cast<std::size_t>(i)] == id) {
      value = s.value_val[static_cast<std::size_t>(i)];
      s.value_val[static_cast<std::size_t>(i)] = STORE_FREE_VALUE;
      return;
    }
  }
  ERRXIT(svc, "CLERK", "geta: id not found");
}
