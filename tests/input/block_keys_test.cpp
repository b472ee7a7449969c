// Key words of a block against the keys its readers look up.
#include <gtest/gtest.h>

#include "input/block_keys.h"
#include "tests/input/one_block.h"

using namespace testing_support;

namespace {

// The order matters to the tests: the warning for a word with no near key prints the keys in this
// order.
const std::vector<std::string_view> KEYS = {"ID", "L", "W", "SL", "LAM", "MA", "KS", "G", "THI", "PR", "FI"};

// The warnings about the one block of a file holding the given lines.
std::vector<std::string> warningsOf(const std::string& lines) { return keyWarnings(oneBlock(lines), KEYS, "plane block"); }

}  // namespace

// A word counts as a use of a key when it begins with that key, so LENGTH is L and SLOPE is SL.
// The same rule makes LAM = 24 answer a lookup of L when it stands before L = 50.
TEST(BlockKeys, FindingsInTheBlocksOwnWords) {
  struct Case {
    const char* what;
    const char* lines;
    std::vector<std::string> warnings;
  };
  // KD is one letter away from both ID and KS; KS is suggested although ID comes earlier in KEYS,
  // because it shares the first letter.
  const Case cases[] = {
      {"known keys, longer words, values, numbers and table rows", " ID = 2  LENGTH = 50  Width = 20\n KS G\n 8 110\n"
                                                                   " FI = hydro.csv PR = 3\n", {}},
      {"words that go on a value list or stand in a table row are values", " SL = 0.1, low\n W\n 20\n lots 1\n", {}},
      {"a key no block uses", " ID = 2 KD = 5\n", {"KD is not a key of a plane block and is ignored; did you mean KS?"}},
      {"the near key with the word's first letter wins", " kd = 5\n",
       {"kd is not a key of a plane block and is ignored; did you mean KS?"}},
      {"no key near", " ZZQX = 1\n",
       {"ZZQX is not a key of a plane block and is ignored (the keys of a plane block: ID, L, W, SL, LAM, MA, KS, "
        "G, THI, PR, FI)"}},
      {"a key given twice", " KS = 8  SL = 0.1\n KS = 12\n", {"KS is given twice, KS = 8 and KS = 12: the run reads the first"}},
      {"three times, in key and table form", " SL = 0.1 SLOPE = 0.2\n SL\n 0.3\n",
       {"SL is given 3 times, SL = 0.1, SLOPE = 0.2 and SL: the run reads the first"}},
      {"a longer key's word ahead of its key", " LAM = 24  L = 50\n",
       {"L is read from LAM = 24, the first word that begins with L: give L before LAM"}},
      {"a longer key's word after its key is no fault", " L = 50  LAM = 24\n", {}},
  };
  // Whole lists are compared, so an extra warning fails a case just as a missing one does.
  for (const Case& c : cases) EXPECT_EQ(warningsOf(c.lines), c.warnings) << c.what;
}

TEST(BlockKeys, ABlockOfGarbageGetsTenWarningsAndACount) {
  std::string garbage;
  // The number makes each word different, so none of them can be reported as a key given twice.
  for (int k = 0; k < 500; ++k) garbage += " QZ" + std::to_string(k) + "\n";
  const std::vector<std::string> w = warningsOf(garbage);
  // Ten warnings are written out and one last line counts the other 500 - 10 = 490 words.
  ASSERT_EQ(w.size(), 11u);
  EXPECT_EQ(w.back(), "and 490 more words that are no key of a plane block are ignored");
}

// A missing letter, a swap of neighbours and one wrong letter still find a key; an empty result
// means that no key is near enough to suggest.
TEST(BlockKeys, NearestKey) {
  EXPECT_EQ(nearestKey("TH", KEYS), "THI");
  EXPECT_EQ(nearestKey("TIH", KEYS), "THI") << "two letters swapped";
  EXPECT_EQ(nearestKey("MN", KEYS), "MA");
  EXPECT_EQ(nearestKey("QQ", KEYS), "");
}
