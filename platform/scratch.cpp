// Scratch file of the array store (called by CLKPUT and CLKGET).
#include "platform/scratch.h"

#include "platform/stop.h"

namespace {

// Stores numbered floats in 4096-value pages, 16 of them in memory. Both scratchPut and scratchGet
// go through page, which finds the page or evicts the least recently used one, saving it first if
// it was changed. The temporary file is created only at the first such save, so small sets of
// records never touch the disk.
void fail() { throw RunStop(" error - cannot write the scratch file of the array store"); }

void writeBack(ScratchFile& sf, ScratchFile::Page& p) {
  if (!p.dirty) return;
  if (!sf.fp) {
    sf.fp = std::tmpfile();
    if (!sf.fp) fail();
  }
  // Pages between the end of the file and this one are written as zeros first,
  // so that every page before file_pages exists in the file.
  static const std::vector<float> zeros(ScratchFile::PAGE, 0.0f);
  // With 2 pages in the file and page 5 to save, pages 2, 3 and 4 are written as zeros, then page
  // 5, and file_pages becomes 6.
  while (sf.file_pages < p.number) {
    if (std::fseek(sf.fp, static_cast<long>(sf.file_pages * ScratchFile::PAGE * sizeof(float)), SEEK_SET) != 0 ||
        std::fwrite(zeros.data(), sizeof(float), ScratchFile::PAGE, sf.fp) != ScratchFile::PAGE)
      fail();
    ++sf.file_pages;
  }
  if (std::fseek(sf.fp, static_cast<long>(p.number * ScratchFile::PAGE * sizeof(float)), SEEK_SET) != 0 ||
      std::fwrite(p.data.data(), sizeof(float), ScratchFile::PAGE, sf.fp) != ScratchFile::PAGE)
    fail();
  if (p.number >= sf.file_pages) sf.file_pages = p.number + 1;
  p.dirty = false;
}

ScratchFile::Page& page(ScratchFile& sf, std::int64_t number) {
  ScratchFile::Page* hit = &sf.cache[static_cast<std::size_t>(sf.last)];
  if (hit->number == number) {
    hit->used = ++sf.clock;
    return *hit;
  }
  int victim = 0;
  for (int s = 0; s < ScratchFile::PAGES; ++s) {
    ScratchFile::Page& p = sf.cache[static_cast<std::size_t>(s)];
    if (p.number == number) {
      p.used = ++sf.clock;
      sf.last = s;
      return p;
    }
    // Empty slots have used 0 and the clock gives 1 at the first access, so they are filled before
    // a page is evicted.
    if (p.used < sf.cache[static_cast<std::size_t>(victim)].used) victim = s;
  }
  ScratchFile::Page& p = sf.cache[static_cast<std::size_t>(victim)];
  writeBack(sf, p);
  p.data.assign(ScratchFile::PAGE, 0.0f);
  p.number = number;
  p.used = ++sf.clock;
  sf.last = victim;
  // A page at or past file_pages was never saved, so it keeps the zeros just assigned.
  if (number < sf.file_pages) {
    if (std::fseek(sf.fp, static_cast<long>(number * ScratchFile::PAGE * sizeof(float)), SEEK_SET) != 0 ||
        std::fread(p.data.data(), sizeof(float), ScratchFile::PAGE, sf.fp) != ScratchFile::PAGE)
      throw RunStop(" error - cannot read the scratch file of the array store");
  }
  return p;
}

}  // namespace

ScratchFile::~ScratchFile() {
  if (fp) std::fclose(fp);
}

void scratchReset(ScratchFile& sf) {
  if (sf.fp) std::fclose(sf.fp);
  sf.fp = nullptr;
  sf.file_pages = 0;
  sf.clock = 0;
  sf.last = 0;
  for (auto& p : sf.cache) {
    // Old values may stay in data: number -1 matches no record, and page zeroes the slot before
    // reuse.
    p.number = -1;
    p.dirty = false;
    p.used = 0;
  }
}

void scratchPut(ScratchFile& sf, std::int64_t record, float value) {
  // Records must be 1 or more: record 4097 gives r 4096, which is page 1, offset 0.
  std::int64_t r = record - 1;
  ScratchFile::Page& p = page(sf, r / ScratchFile::PAGE);
  p.data[static_cast<std::size_t>(r % ScratchFile::PAGE)] = value;
  p.dirty = true;
}

float scratchGet(ScratchFile& sf, std::int64_t record) {
  std::int64_t r = record - 1;
  ScratchFile::Page& p = page(sf, r / ScratchFile::PAGE);
  return p.data[static_cast<std::size_t>(r % ScratchFile::PAGE)];
}
