// Slips of a block on its typed lines (called by the shell's scan of the
// parameter file and by RAIN).
#include "input/block_slips.h"

#include <algorithm>
#include <limits>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A word of a typed line and what stands after it up to the next word.
struct Token {
  std::size_t begin = 0, end = 0;
  bool eq_after = false;  // an "=" between it and the next word or the line end: it stands as a key
};

std::vector<Token> tokensOf(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '=' && !tokens.empty()) tokens.back().eq_after = true;
    const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (!ALPHA(u)) {
      ++i;
      continue;
    }
    Token t;
    t.begin = i;
    t.end = std::max(blockWordEnd(line, i), i + 1);
    tokens.push_back(t);
    i = t.end;
  }
  return tokens;
}

// A line whose first word comes after an "=": the reader takes that word as a
// value of the last word of the line before, as though the two were one line.
bool continuesLine(std::string_view line) {
  for (char c : line) {
    if (c == '=') return true;
    if (ALPHA(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) return false;
  }
  return false;
}

std::string upper(std::string_view w) {
  std::string s(w);
  UPPER(s);
  return s;
}

bool isNumber(std::string_view word) {
  double v = 0.0;
  int status = 0;
  STREAL8(word, v, status);
  return status == 0;
}

// A word that begins as a number does: a digit, or a sign or point before one.
bool numberStart(std::string_view w) {
  std::size_t i = 0;
  if (i < w.size() && (w[i] == '-' || w[i] == '+')) ++i;
  if (i < w.size() && w[i] == '.') ++i;
  return i < w.size() && isDigit(w[i]);
}

bool among(const std::vector<std::string_view>& keys, std::string_view k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

// The longest key the word begins with; empty when none.
std::string_view ownerOf(const std::string& word, const std::vector<std::string_view>& keys) {
  std::string_view best;
  for (std::string_view k : keys)
    if (std::string_view(word).substr(0, k.size()) == k && k.size() > best.size()) best = k;
  return best;
}

// What a token of a line is to the getters.
enum class Role { key, value, stray, cell };

// The lines of one block in turn, with the findings so far.
struct Scan {
  const BlockText& block;
  const BlockKeyShape& shape;
  std::vector<BlockSlip> slips;
  std::size_t heading_cells = 0;  // cells of the table heading above the current line; 0 outside a table
  int heading_line = 0;
  std::string heading;  // the heading as typed

  std::string_view line;
  int number = 0;  // line number in the file
  std::vector<Token> tokens;
  std::vector<Role> roles;
  std::vector<std::size_t> key_of;  // the key token a value belongs to
  std::vector<bool> told;           // a token some finding already names

  std::string word(std::size_t k) const {
    return std::string(line.substr(tokens[k].begin, tokens[k].end - tokens[k].begin));
  }
  std::string span(std::size_t a, std::size_t b) const {
    return std::string(line.substr(tokens[a].begin, tokens[b].end - tokens[a].begin));
  }
  std::string_view owner(std::size_t k) const { return ownerOf(upper(word(k)), shape.keys); }
  std::string onLine() const { return " (line " + std::to_string(number) + ")"; }
  void add(bool stop, std::string text) { slips.push_back({stop, std::move(text)}); }
};

// How many values the key takes; a list takes any number.
std::size_t valuesTaken(const BlockKeyShape& shape, std::string_view key) {
  if (among(shape.lists, key)) return std::numeric_limits<std::size_t>::max();
  if (among(shape.layered, key)) return static_cast<std::size_t>(std::max(shape.layers, 1));
  return 1;
}

// "a" and "b", "a, b and c".
std::string listed(const std::vector<std::string>& words) {
  std::string s;
  for (std::size_t n = 0; n < words.size(); ++n)
    s += (n == 0 ? "" : (n + 1 == words.size() ? " and " : ", ")) + words[n];
  return s;
}

// The key token k has the values v (their token numbers): none, or more than the key takes.
void checkValues(Scan& s, std::size_t k, const std::vector<std::size_t>& v, bool next_is_key) {
  const std::string_view key = s.owner(k);
  if (key.empty() || s.told[k]) return;
  const std::string kt = s.word(k);
  if (v.empty()) {
    // a next key that begins with a number has a finding of its own, which names this key
    if (next_is_key && numberStart(s.word(k + 1)) && !isNumber(s.word(k + 1))) return;
    if (next_is_key)
      s.add(true, s.span(k, std::min(k + 2, s.tokens.size() - 1)) + s.onLine() + ": " + kt +
                      " has no value before the next key, " + s.word(k + 1) + ", so the run would take neither " + kt +
                      " nor " + s.word(k + 1) + "; give " + kt + " its value");
    else
      s.add(true, kt + " =" + s.onLine() + " has no value: the line ends after \"=\"; give " + kt +
                      " its value on the same line");
    return;
  }
  const std::size_t taken = valuesTaken(s.shape, key);
  if (v.size() <= taken) return;
  for (std::size_t j : v)
    if (s.told[j]) return;
  std::vector<std::string> read, ignored;
  for (std::size_t n = 0; n < v.size(); ++n) (n < taken ? read : ignored).push_back(s.word(v[n]));
  // Lower layers' values on a plane of one layer: the soil's own warning names
  // them all, and THI.
  if (among(s.shape.layered, key) && taken == 1) return;
  std::string text = s.span(k, v.back()) + s.onLine() + ": ";
  if (among(s.shape.layered, key))
    text += kt + " takes one value for each of the " + std::to_string(taken) + " soil layers; the run reads " +
            listed(read) + " and ignores " + listed(ignored);
  else
    text += kt + " takes one value; the run reads " + read[0] + " and ignores " + listed(ignored);
  s.add(false, text);
}

// Why the break makes two values of one, and what to write instead; layers is
// 0 where the values are no soil layers' ones.
std::string breakAdvice(const Scan& s, const NumberBreak& b, std::size_t j, int layers, std::string_view key) {
  const std::string a = s.word(j), c = s.word(j + 1), fix = breakFix(s.line, b);
  if (b.kind == NumberBreakKind::comma && layers == 2)
    return "a comma between two digits separates values, so the run reads " + a + " for the upper soil layer and " + c +
           " for the lower; if " + fix + " is meant, write a point";
  if (b.kind == NumberBreakKind::comma && layers == 1)
    return "a comma between two digits separates values, and this plane has one soil layer (no THI), so the run "
           "reads " +
           std::string(key) + " = " + a + " and ignores " + c + "; if " + fix + " is meant, write a point";
  std::string why = b.kind == NumberBreakKind::comma  ? "a comma is no decimal point: it separates values"
                    : b.kind == NumberBreakKind::sign ? "a sign after a number is no exponent"
                                                      : "it splits the number";
  return why + ", so the run would read " + a + " and " + c + " as two values; write " + fix +
         (b.kind == NumberBreakKind::sign ? " (an exponent is written with E or D)" : "");
}

// The breaks of the line's numbers: a stop, except a comma between the layers' values.
void checkBreaks(Scan& s) {
  for (const NumberBreak& b : numberBreaks(s.line)) {
    std::size_t j = 0;
    while (j + 1 < s.tokens.size() && !(s.tokens[j].end == b.begin && s.tokens[j + 1].begin == b.end)) ++j;
    if (j + 1 >= s.tokens.size() || s.told[j]) continue;
    const std::string head = "holds " + std::string(breakName(b.kind)) + ": ";
    if (s.roles[j] == Role::cell) {
      s.add(true, "the row " + s.span(0, s.tokens.size() - 1) + s.onLine() + " " + head + breakAdvice(s, b, j, 0, ""));
    } else if (s.roles[j] == Role::value) {
      const std::size_t k = s.key_of[j];
      const std::string_view key = s.owner(k);
      if (key.empty() || (among(s.shape.lists, key) && b.kind == NumberBreakKind::comma)) continue;
      const bool layered = among(s.shape.layered, key) && b.kind == NumberBreakKind::comma;
      s.add(!layered,
            s.span(k, j + 1) + s.onLine() + " " + head + breakAdvice(s, b, j, layered ? s.shape.layers : 0, s.word(k)));
      s.told[k] = true;
    } else {
      continue;
    }
    s.told[j] = s.told[j + 1] = true;
  }
}

// A key word that begins with a number: a blank missing between a value and the next key.
void numberKey(Scan& s, std::size_t k) {
  const std::string w = s.word(k);
  std::size_t p = w.size();
  while (p > 1 && !isNumber(w.substr(0, p))) --p;
  const std::string rest = w.substr(p), next = k + 1 < s.tokens.size() ? " = " + s.word(k + 1) : " =";
  const bool after_key = k > 0 && s.roles[k - 1] == Role::key;
  const std::size_t from = after_key ? k - 1 : k;
  std::string text = s.span(from, std::min(k + 1, s.tokens.size() - 1)) + s.onLine() + ": " + w +
                     " begins with a number and goes on with " +
                     (!rest.empty() && (rest[0] == '-' || rest[0] == '+') ? "a sign" : "letters");
  if (after_key) {
    const std::string kt = s.word(k - 1);
    text += ", so the run would take " + kt + " for a key with no value and " + w +
            " for another key; a blank is missing: " + kt + " = " + w.substr(0, p) + "  " + rest + next;
  } else {
    text += ", so the run would take it for a key; a key begins with a letter";
  }
  s.add(true, text);
}

// A word with no "=" after it where keys and their values stand: a key word
// in it makes the getters read that key from the line below.
void strayWord(Scan& s, std::size_t k, std::size_t from, const std::string& before) {
  const std::string w = s.word(k);
  const std::string_view key = s.owner(k);
  const std::string at = s.span(from, std::min(std::max(k, from + 2), s.tokens.size() - 1)) + s.onLine() + ": ";
  if (!key.empty() && !isNumber(w)) {
    s.told[k] = true;
    s.add(true, at + "the word " + w + " stands " + before + " without \"=\" after it, so the run would " +
                    "look for the value of " + std::string(key) + " in the line below; remove " + w +
                    " or give it its value (" + w + " = ...)");
  } else if (before == "before the first key")
    s.add(false, at + "the word " + w + " stands before the first key of the line and is ignored");
}

// A line with "=": its keys, their values and words that are neither.
void keyLine(Scan& s) {
  const std::size_t n = s.tokens.size();
  std::size_t key = n;
  for (std::size_t k = 0; k < n; ++k) {
    s.roles[k] = s.tokens[k].eq_after ? Role::key : key == n ? Role::stray : Role::value;
    if (s.roles[k] == Role::key) key = k;
    if (s.roles[k] == Role::value) s.key_of[k] = key;
  }
  checkBreaks(s);
  for (std::size_t k = 0; k < n; ++k) {
    if (s.roles[k] == Role::stray) strayWord(s, k, k, "before the first key");
    if (s.roles[k] != Role::key) continue;
    const std::string w = s.word(k);
    if (numberStart(w) && !isNumber(w)) {
      numberKey(s, k);
      continue;
    }
    std::vector<std::size_t> values;
    for (std::size_t j = k + 1; j < n && s.roles[j] == Role::value; ++j) values.push_back(j);
    // values past those the key takes are read by nobody, a key word among them by its key's getter
    if (!s.owner(k).empty())
      for (std::size_t j = std::min(valuesTaken(s.shape, s.owner(k)), values.size()); j < values.size(); ++j)
        if (!s.told[values[j]]) strayWord(s, values[j], k, "among the values of " + w);
    checkValues(s, k, values, k + 1 < n && s.roles[k + 1] == Role::key);
  }
}

// A line without "=": a table's heading (words that are no numbers) or one of its rows.
void tableLine(Scan& s) {
  const std::size_t n = s.tokens.size();
  if (n == 0) return;
  bool heading = true;
  for (std::size_t k = 0; k < n; ++k) heading = heading && !isNumber(s.word(k));
  if (heading) {
    s.heading_cells = n;
    s.heading_line = s.number;
    s.heading = s.span(0, n - 1);
    return;
  }
  std::fill(s.roles.begin(), s.roles.end(), Role::cell);
  checkBreaks(s);
  const std::string row = s.span(0, n - 1);
  if (s.heading_cells == 0) {
    s.add(false, "the line " + row + s.onLine() + " holds values with no key before them and is ignored");
  } else if (n > s.heading_cells && std::none_of(s.told.begin(), s.told.end(), [](bool t) { return t; })) {
    std::vector<std::string> extra;
    for (std::size_t k = s.heading_cells; k < n; ++k) extra.push_back(s.word(k));
    s.add(false, "the row " + row + s.onLine() + " has " + std::to_string(n) + " values under the " +
                     std::to_string(s.heading_cells) + " headings " + s.heading + " (line " +
                     std::to_string(s.heading_line) + "): the run ignores " + listed(extra));
  }
}

}  // namespace

std::vector<BlockSlip> blockSlips(const BlockText& block, const BlockKeyShape& shape) {
  Scan s{block, shape, {}, 0, 0, {}, {}, 0, {}, {}, {}, {}};
  std::string joined;
  for (std::size_t l = 0; l < block.lines.size(); ++l) {
    s.number = block.first_line + 1 + static_cast<int>(l);
    joined = block.lines[l];
    while (l + 1 < block.lines.size() && continuesLine(block.lines[l + 1])) {
      const std::string& next = block.lines[++l];
      joined.push_back(' ');
      joined.append(next, std::min(next.find_first_not_of(' '), next.size()));
    }
    s.line = joined;
    s.tokens = tokensOf(s.line);
    const std::size_t n = s.tokens.size();
    s.roles.assign(n, Role::cell);
    s.key_of.assign(n, 0);
    s.told.assign(n, false);
    if (s.line.find('=') != std::string_view::npos) {
      keyLine(s);
    } else {
      tableLine(s);
    }
  }
  return s.slips;
}
