// Key words of a block against the keys its readers look up: words that are no
// key, keys given twice and keys that a longer key's word stands in for. A key
// word stands before "=" or in the heading line of a table (a line without "="
// and without numbers); it belongs to the longest key it begins with, as the
// getters would find it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/reader.h"

// One warning text per finding, in the block's own words; kind names the block
// ("plane block"). For example "KD is not a key of a plane block and is ignored;
// did you mean KS?" and "KS is given twice, KS = 8 and KS = 12: the run reads the first".
// Only the first `told_keys` keys are named to the user (listed, or suggested for a
// word that is no key); the others are known and never named (the keys of a
// process the run leaves out).
std::vector<std::string> keyWarnings(const BlockText& block, const std::vector<std::string_view>& keys,
                                     std::string_view kind, std::size_t told_keys = SIZE_MAX);
// The key nearest to a word that is no key: one letter changed, dropped, added
// or two swapped, a key with the word's first letter first; empty when no key
// is that near.
std::string_view nearestKey(std::string_view word, const std::vector<std::string_view>& keys);
