// Direct-access scratch file of one real per record, used by the array store for
// series that do not fit its memory area. Records are numbered from 1. The file
// is anonymous and vanishes when the run ends, normally or after a fault.
// Records are kept in a small cache of pages so that a sweep over a series costs
// one system call per page, not per value.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

struct ScratchFile {
  static constexpr int PAGE = 4096;   // records per page
  static constexpr int PAGES = 16;    // pages held in memory
  struct Page {
    std::int64_t number = -1;  // page index in the file; -1: empty
    bool dirty = false;
    std::uint64_t used = 0;    // last access, for replacement
    std::vector<float> data;
  };
  std::FILE* fp = nullptr;
  std::int64_t file_pages = 0;  // pages written to the file so far
  std::uint64_t clock = 0;
  std::array<Page, PAGES> cache;
  int last = 0;  // cache slot of the latest access
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();
};

// Forget all records and release the file.
void scratchReset(ScratchFile& sf);
void scratchPut(ScratchFile& sf, std::int64_t record, float value);
// A record never written reads as 0.
float scratchGet(ScratchFile& sf, std::int64_t record);
