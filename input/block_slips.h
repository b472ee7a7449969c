// Slips of a block that the getters would take as values: a number that runs
// into the next key (KS = 5DI = 0.25), a number split by a comma, a sign, a
// bracket or a non-breaking space (0,08  0.8+01), a key with no value, a key
// word that stands without "=", more values than a key takes, a table row with
// more cells than the table has headings. They are found on the lines as
// typed, whose separators the block text no longer holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input/number_breaks.h"
#include "input/reader.h"

// The keys of a block and how many values each takes: one, a list, or one per soil layer.
struct BlockKeyShape {
  std::vector<std::string_view> keys;     // every key of the block
  std::vector<std::string_view> lists;    // keys that take a list of values (a gauge's T, D and I)
  std::vector<std::string_view> layered;  // keys with one value per soil layer (KS = 10, 4)
  int layers = 1;                         // soil layers of the block: 2 with a THI other than 0
};

struct BlockSlip {
  bool stop = false;  // false: a warning, and the run goes on
  std::string text;   // in the block's own words: "SL = 0.8+01: ..."
};

// The slips of the block read last, in the order of its lines; none for a
// block text built without READER.
std::vector<BlockSlip> blockSlips(const BlockText& block, const BlockKeyShape& shape);
