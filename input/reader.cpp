// READER and the value getters (called by the driver, RAIN, PLANE and INFL0).
#include "input/reader.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The sign of an exponent (1.0E+01) belongs to its number's word, though "+"
// separates words elsewhere: right after an E or D that follows a digit or a
// point of the word, and before a digit.
bool exponentSign(std::string_view line, std::size_t begin, std::size_t i) {
  auto upper = [&](std::size_t k) { return static_cast<char>(line[k] >= 'a' && line[k] <= 'z' ? line[k] - 'a' + 'A' : line[k]); };
  return line[i] == '+' && i >= begin + 2 && (upper(i - 1) == 'E' || upper(i - 1) == 'D') &&
         (isDigit(line[i - 2]) || line[i - 2] == '.') && i + 1 < std::min(line.size(), LINE_SCAN) &&
         isDigit(line[i + 1]);
}

std::size_t wordEnd(const std::string& line, std::size_t i) { return blockWordEnd(line, i); }

// The next line as typed (tabs become blanks: a tab is a blank wherever the
// reader looks for one) and upper case, both LINE_WIDTH wide.
void readPadded(Channels& ch, int unit, std::string& raw, std::string& typed, std::string& line, bool& ok) {
  ok = readLine(ch, unit, raw);
  if (!ok) return;
  typed.assign(raw, 0, std::min(raw.size(), LINE_WIDTH));
  typed.resize(LINE_WIDTH, ' ');
  for (char& c : typed)
    if (c == '\t') c = ' ';
  line = typed;
  UPPER(line);
}

// The word of columns j..e-1 of a line (upper case and as typed) after its
// separator.
void appendWord(BlockText& block, char separator, const std::string& line, const std::string& typed, std::size_t j,
                std::size_t e) {
  block.text.push_back(separator);
  block.text.append(line, j, e - j);
  block.typed.push_back(separator);
  block.typed.append(typed, j, e - j);
}

// The next line that holds a word outside a comment, and the column of its
// first word; ok false at the end of the file.
std::size_t firstWordLine(Channels& ch, int unit, std::string& raw, std::string& typed, std::string& line, bool& ok) {
  for (;;) {
    readPadded(ch, unit, raw, typed, line, ok);
    if (!ok) return 0;
    std::size_t i = 0;
    while (i < LINE_SCAN && line[i] != '!' && !ALPHA(line[i])) ++i;
    if (i < LINE_SCAN && line[i] != '!') return i;
  }
}

// A block line as typed, without its comment and trailing blanks.
void keepLine(BlockText& block, const std::string& typed) {
  std::size_t e = std::min(typed.find('!'), LINE_SCAN);
  while (e > 0 && typed[e - 1] == ' ') --e;
  block.lines.emplace_back(typed, 0, e);
}

// Where the value word of a key starts and ends in the block text (0-based,
// end one past the word); status as the getters report it.
struct Found {
  std::size_t begin = 0, end = 0;
  std::size_t key_begin = 0, key_end = 0;  // the key word that matched
  bool table = false;                      // the value stands in a table under the key
  int status = 1;
};

Found lookUp(const std::string& t, std::string_view key_in, int n) {
  std::string key(key_in);
  UPPER(key);
  Found f;
  if (n < 1) n = 1;
  const std::size_t L = key.size();
  const std::size_t E = t.size();
  if (L == 0 || E < L + 1) return f;
  int c = 1;  // column of the current position in its line
  for (std::size_t i = 1; i + L <= E; ++i) {
    char before = t[i - 1];
    if ((before == '*' || before == ',') && t.compare(i, L, key) == 0) {
      std::size_t p = i + L;
      while (p < E && t[p] != '=' && t[p] != ',' && t[p] != '*') ++p;
      if (p < E) {
        f.status = 2;
        f.key_begin = i;
        f.key_end = p;
        f.table = t[p] != '=';
        if (t[p] == '=') {
          // key form: the words after "=", ended by "," "*" "=" or the end
          std::size_t b = p + 1;
          for (int j = 1;; ++j) {
            std::size_t e = b;
            while (e < E && t[e] != ',' && t[e] != '*' && t[e] != '=') ++e;
            if (e < E && t[e] == '=') return f;
            if (j == n) {
              f.begin = b;
              f.end = e;
              f.status = 0;
              return f;
            }
            if (e >= E || t[e] == '*') return f;
            b = e + 1;
          }
        }
        // table form: the key heads column c; its n-th value is in the n-th line below
        std::size_t q = p;
        for (int k = 0; k < n; ++k) {
          while (q < E && t[q] != '*') ++q;
          if (q >= E) return f;
          ++q;  // start of that line
        }
        std::size_t b = q;
        for (int col = 1;; ++col) {
          std::size_t e = b;
          while (e < E && t[e] != ',' && t[e] != '*') ++e;
          if (col == c) {
            f.begin = b;
            f.end = e;
            f.status = 0;
            return f;
          }
          if (e >= E || t[e] == '*') return f;
          b = e + 1;
        }
      }
      // no separator after the word: no match at this position
    }
    if (t[i] == '*') {
      c = 1;
    } else if (t[i] == ',') {
      ++c;
    }
  }
  return f;
}

std::string_view wordAt(const std::string& t, std::size_t b, std::size_t e) { return std::string_view(t).substr(b, e - b); }

// The value word as a finite number within float range, or status 3.
int numberOf(const std::string& t, const Found& f, double& v) {
  int st = 0;
  STREAL8(wordAt(t, f.begin, f.end), v, st);
  if (st != 0 || !std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) return 3;
  return 0;
}

// Messages quote the words as the file has them; a block text built without
// READER has only its upper-case text.
const std::string& typedText(const BlockText& b) { return b.typed.size() == b.text.size() ? b.typed : b.text; }

// Exponents beyond this make every mantissa 0 or infinite: no need to count further.
constexpr long EXPONENT_CAP = 100000;

}  // namespace

std::size_t blockWordEnd(std::string_view line, std::size_t i) {
  const std::size_t begin = i;
  const std::size_t end = std::min(line.size(), LINE_SCAN);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  while (i < end && (ALPHA(upper(line[i])) || exponentSign(line, begin, i))) ++i;
  return i;
}

bool ALPHA(char c) {
  return (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '\\' ||
         c == '_';
}

void UPPER(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void READER(Channels& ch, int unit, BlockText& block, std::string& name, int name_width, int& status) {
  status = 1;
  block.source = std::string(channelRole(unit)) + " " + openName(ch, unit);
  block.fault = BlockFault::none;
  std::string raw, typed, line;
  bool ok = false;
  const std::size_t first = firstWordLine(ch, unit, raw, typed, line, ok);
  if (!ok) return;
  auto fail = [&](BlockFault why, int st) {
    block.fault = why;
    block.fault_line = why == BlockFault::no_end && !ok ? 0 : lineNumber(ch, unit);
    status = st;
  };
  if (line.compare(first, 5, "BEGIN") != 0) {
    name.assign(static_cast<std::size_t>(name_width), ' ');
    fail(BlockFault::stray_line, 2);
    return;
  }
  std::size_t i = first + 5;
  while (i < LINE_SCAN && !ALPHA(line[i])) ++i;
  if (i >= LINE_SCAN) {
    name.assign(static_cast<std::size_t>(name_width), ' ');
    fail(BlockFault::no_name, 2);
    return;
  }
  block.name = line.substr(i, wordEnd(line, i) - i);
  block.first_line = lineNumber(ch, unit);
  name = block.name.substr(0, std::min(block.name.size(), static_cast<std::size_t>(name_width)));
  name.resize(static_cast<std::size_t>(name_width), ' ');

  status = 2;
  std::string& t = block.text;
  std::string& tt = block.typed;
  t.clear();
  tt.clear();
  block.lines.clear();
  for (;;) {
    readPadded(ch, unit, raw, typed, line, ok);
    if (!ok) {
      fail(BlockFault::no_end, 2);
      return;
    }
    keepLine(block, typed);
    char pending = '*';
    bool first_word = true;
    std::size_t j = 0;
    while (j < LINE_SCAN) {
      char c = line[j];
      if (c == '!') break;
      if (c == '=') {
        pending = '=';
        ++j;
        continue;
      }
      if (!ALPHA(c)) {
        ++j;
        continue;
      }
      if (first_word && line.compare(j, 4, "END ") == 0) {
        block.lines.pop_back();
        status = 0;
        return;
      }
      // A BEGIN line inside a block: the block lacks its END line.
      if (first_word && line.compare(j, 5, "BEGIN") == 0) {
        fail(BlockFault::no_end, 2);
        return;
      }
      first_word = false;
      std::size_t e = wordEnd(line, j);
      if (t.size() + 1 + (e - j) >= MAX_BLOCK_TEXT + 1) {
        fail(BlockFault::too_big, 3);
        return;
      }
      appendWord(block, pending, line, typed, j, e);
      pending = ',';
      j = e;
    }
  }
}

void GETR(const BlockText& block, std::string_view key, int n, float& value, int& status) {
  Found f = lookUp(block.text, key, n);
  status = f.status;
  if (status != 0) return;
  double v = 0.0;
  status = numberOf(block.text, f, v);
  if (status == 0) value = static_cast<float>(v);
}

void GETI(const BlockText& block, std::string_view key, int n, int& value, int& status) {
  Found f = lookUp(block.text, key, n);
  status = f.status;
  if (status != 0) return;
  double v = 0.0;
  status = numberOf(block.text, f, v);
  if (status != 0) return;
  double tv = std::trunc(v);
  if (tv > static_cast<double>(INT_MAX) || tv < static_cast<double>(INT_MIN)) {
    status = 3;
    return;
  }
  value = static_cast<int>(tv);
}

void GETS(const BlockText& block, std::string_view key, int n, std::string& value, int width, int& len,
          int& status) {
  Found f = lookUp(block.text, key, n);
  status = f.status;
  if (status != 0) return;
  std::size_t w = static_cast<std::size_t>(width > 0 ? width : 0);
  std::size_t l = f.end - f.begin;
  value.assign(block.text, f.begin, std::min(l, w));
  value.resize(w, ' ');
  len = static_cast<int>(l);
}

void STREAL8(std::string_view text, double& value, int& status) {
  status = 1;
  std::size_t b = 0, e = text.size();
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  bool negative = false;
  if (b < e && text[b] == '-') {
    negative = true;
    ++b;
  } else if (b < e && text[b] == '+') {
    ++b;
  }
  // The exponent: E or D, an optional sign and at least one digit, after a
  // mantissa that holds a digit.
  std::size_t m = b;
  while (m < e && text[m] != 'E' && text[m] != 'e' && text[m] != 'D' && text[m] != 'd') ++m;
  long exponent = 0;
  if (m < e) {
    std::size_t k = m + 1;
    bool down = false;
    if (k < e && (text[k] == '+' || text[k] == '-')) down = text[k++] == '-';
    if (k == e) return;
    for (; k < e; ++k) {
      if (!isDigit(text[k])) return;
      if (exponent < EXPONENT_CAP) exponent = exponent * 10 + (text[k] - '0');
    }
    if (down) exponent = -exponent;
    bool digit = false;
    for (std::size_t k2 = b; k2 < m; ++k2) digit = digit || isDigit(text[k2]);
    if (!digit) return;
  }
  std::size_t point = m;
  for (std::size_t k = b; k < m; ++k)
    if (text[k] == '.') {
      point = k;
      break;
    }
  double v = 0.0;
  double f = 1.0;
  for (std::size_t k = point; k > b; --k) {
    char c = text[k - 1];
    if (!isDigit(c)) return;
    v += (c - '0') * f;
    f *= 10.0;
  }
  f = 0.1;
  for (std::size_t k = point + 1; k < m; ++k) {
    char c = text[k];
    if (!isDigit(c)) return;
    v += (c - '0') * f;
    f *= 0.1;
  }
  // Dividing by a power of ten, exact up to 1e22, keeps 1.0E-01 equal to 0.1.
  if (v != 0.0 && exponent > 0) v *= std::pow(10.0, static_cast<double>(exponent));
  if (v != 0.0 && exponent < 0) v /= std::pow(10.0, static_cast<double>(-exponent));
  value = negative ? -v : v;
  status = 0;
}

std::string keyText(const BlockText& block, std::string_view key, int n) {
  Found f = lookUp(block.text, key, n);
  if (f.status != 0) return std::string(key);
  const std::string& tt = typedText(block);
  std::string k(key);
  UPPER(k);
  std::string notes;
  auto note = [&](const std::string& s) { notes += (notes.empty() ? "" : ", ") + s; };
  if (f.table) {
    note("row " + std::to_string(n < 1 ? 1 : n));
  } else if (n > 1) {
    note("value " + std::to_string(n));
  }
  if (wordAt(block.text, f.key_begin, f.key_end) != k) note("read as " + k);
  std::string s(wordAt(tt, f.key_begin, f.key_end));
  if (!notes.empty()) s += " (" + notes + ")";
  return s + " = " + std::string(wordAt(tt, f.begin, f.end));
}

std::string valueFault(const BlockText& block, std::string_view key, int n) {
  Found f = lookUp(block.text, key, n);
  double v = 0.0;
  int st = 1;
  if (f.status == 0) STREAL8(wordAt(block.text, f.begin, f.end), v, st);
  return keyText(block, key, n) + (st == 0 ? " is out of range" : " is not a number");
}

std::string keyFault(const BlockText& block, std::string_view where, std::string_view key, int n) {
  return block.source + ", " + std::string(where) + ": " + valueFault(block, key, n);
}

std::string blockFault(const BlockText& block) {
  const std::string at = std::to_string(block.fault_line);
  const std::string opened = "block " + block.name + ", which begins on line " + std::to_string(block.first_line);
  std::string why;
  switch (block.fault) {
    case BlockFault::stray_line:
      why = "line " + at + " stands outside every block and is not a BEGIN line (outside blocks only blank "
            "and comment lines may stand)";
      break;
    case BlockFault::no_name:
      why = "the BEGIN line " + at + " gives the block no name";
      break;
    case BlockFault::no_end:
      why = opened + ", has no END line" +
            (block.fault_line > 0 ? " before the BEGIN line " + at : std::string(" before the end of the file"));
      break;
    case BlockFault::too_big:
      why = opened + ", holds more than " + std::to_string(MAX_BLOCK_TEXT) + " characters of words by line " + at;
      break;
    case BlockFault::none:
      return block.source + " holds no block";
  }
  return block.source + ": " + why;
}
