// Key words of a block (called by the shell's scan of the parameter file and by RAIN).
#include "input/block_keys.h"

#include <algorithm>
#include <map>

namespace {

// Words that are no key told one by one in a block; the rest are counted.
constexpr std::size_t MAX_UNKNOWN_NOTES = 10;
// Values of a key given more than once that its warning shows.
constexpr std::size_t MAX_VALUES_SHOWN = 3;

// A word of the block text: its place, the separators before and after it, and
// whether it stands where a key stands.
struct Word {
  std::size_t begin = 0, end = 0;
  char before = '*';  // "*" first word of its line, "=" a value, "," any other
  char after = 0;     // the next separator, 0 at the end of the block text
  bool key = false;
};

bool isNumber(std::string_view word) {
  double v = 0.0;
  int status = 0;
  STREAL8(word, v, status);
  return status == 0;
}

// A key stands before "=", or as a heading of a table: on a line without "="
// whose words are no numbers (the rows under it hold the numbers). The other
// words are values, also those that go on a list after "=" (SR = 0.1, low).
std::vector<Word> wordsOf(const std::string& t) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < t.size()) {
    Word w;
    w.before = t[i];
    w.begin = i + 1;
    w.end = t.find_first_of("*,=", w.begin);
    if (w.end == std::string::npos) w.end = t.size();
    w.after = w.end < t.size() ? t[w.end] : '\0';
    words.push_back(w);
    i = w.end;
  }
  for (std::size_t line = 0; line < words.size();) {
    std::size_t next = line + 1;
    while (next < words.size() && words[next].before != '*') ++next;
    bool heading = true;
    for (std::size_t k = line; k < next; ++k) {
      const Word& w = words[k];
      if (w.after == '=' || w.before == '=' || isNumber(std::string_view(t).substr(w.begin, w.end - w.begin)))
        heading = false;
    }
    for (std::size_t k = line; k < next; ++k) words[k].key = words[k].after == '=' || heading;
    line = next;
  }
  return words;
}

// The longest key the word begins with; empty when none.
std::string_view ownerOf(std::string_view word, const std::vector<std::string_view>& keys) {
  std::string_view best;
  for (std::string_view k : keys)
    if (word.substr(0, k.size()) == k && k.size() > best.size()) best = k;
  return best;
}

// Letters changed, dropped, added or two neighbours swapped.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string joined(const std::vector<std::string_view>& keys) {
  std::string s;
  for (std::string_view k : keys) s += (s.empty() ? "" : ", ") + std::string(k);
  return s;
}

}  // namespace

std::string_view nearestKey(std::string_view word, const std::vector<std::string_view>& keys) {
  std::string_view best;
  std::size_t best_d = 0;
  bool best_first = false;
  for (std::string_view k : keys) {
    const std::size_t d = distance(word, k);
    const bool first = !word.empty() && word[0] == k[0];
    // keys have one to three letters: only one step away is near
    if (d > 1) continue;
    if (best.empty() || d < best_d || (d == best_d && first && !best_first)) {
      best = k;
      best_d = d;
      best_first = first;
    }
  }
  return best;
}

std::vector<std::string> keyWarnings(const BlockText& block, const std::vector<std::string_view>& keys,
                                     std::string_view kind, std::size_t told_keys) {
  const std::vector<std::string_view> named(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(
                                                                           std::min(told_keys, keys.size())));
  const std::string& t = block.text;
  const std::string& typed = block.typed.size() == t.size() ? block.typed : t;
  auto word = [&](const Word& w) { return std::string_view(t).substr(w.begin, w.end - w.begin); };
  auto asTyped = [&](const Word& w) { return std::string(typed, w.begin, w.end - w.begin); };
  const std::vector<Word> words = wordsOf(t);
  // "KS = 8" for a key with its value, the word alone for a table heading
  auto shown = [&](std::size_t k) {
    const Word& w = words[k];
    std::string s = asTyped(w);
    if (w.after == '=' && k + 1 < words.size()) s += " = " + asTyped(words[k + 1]);
    return s;
  };

  std::vector<std::string> notes;
  std::map<std::string_view, std::vector<std::size_t>> given;  // key -> its words
  std::vector<std::size_t> key_words;
  std::size_t unknown = 0;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const Word& w = words[k];
    if (!w.key) continue;
    key_words.push_back(k);
    std::string_view owner = ownerOf(word(w), keys);
    if (!owner.empty()) {
      given[owner].push_back(k);
      continue;
    }
    if (++unknown > MAX_UNKNOWN_NOTES) continue;
    std::string note = asTyped(w) + " is not a key of a " + std::string(kind) + " and is ignored";
    std::string_view near = nearestKey(word(w), named);
    note += near.empty() ? " (the keys of a " + std::string(kind) + ": " + joined(named) + ")"
                         : "; did you mean " + std::string(near) + "?";
    notes.push_back(note);
  }
  if (unknown > MAX_UNKNOWN_NOTES)
    notes.push_back("and " + std::to_string(unknown - MAX_UNKNOWN_NOTES) + " more words that are no key of a " +
                    std::string(kind) + " are ignored");
  for (std::string_view key : keys) {
    const auto it = given.find(key);
    if (it != given.end() && it->second.size() > 1) {
      const std::vector<std::size_t>& at = it->second;
      std::string note = std::string(key) + " is given " + (at.size() == 2 ? "twice" : std::to_string(at.size()) + " times");
      const std::size_t told = std::min(at.size(), MAX_VALUES_SHOWN);
      for (std::size_t n = 0; n < told; ++n)
        note += (n == 0 ? ", " : (n + 1 == at.size() ? " and " : ", ")) + shown(at[n]);
      if (told < at.size()) note += " ...";
      notes.push_back(note + ": the run reads the first");
    }
    // The getters take the first key word that begins with the key, even one
    // that belongs to a longer key.
    for (std::size_t k : key_words) {
      if (word(words[k]).substr(0, key.size()) != key) continue;
      std::string_view owner = ownerOf(word(words[k]), keys);
      if (owner != key)
        notes.push_back(std::string(key) + " is read from " + shown(k) + ", the first word that begins with " +
                        std::string(key) + ": give " + std::string(key) + " before " + asTyped(words[k]));
      break;
    }
  }
  return notes;
}
