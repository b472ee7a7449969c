// READER and the value getters (called by the driver, RAIN, PLANE and INFL0).
#include "input/reader.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The next word of a line of LINE_WIDTH characters, from column index i, within
// the scanned columns; returns its end (one past its last character).
std::size_t wordEnd(const std::string& line, std::size_t i) {
  while (i < LINE_SCAN && ALPHA(line[i])) ++i;
  return i;
}

void readPadded(Channels& ch, int unit, std::string& raw, std::string& line, bool& ok) {
  ok = readLine(ch, unit, raw);
  if (!ok) return;
  line.assign(raw, 0, std::min(raw.size(), LINE_WIDTH));
  line.resize(LINE_WIDTH, ' ');
  UPPER(line);
}

// Where the value word of a key starts and ends in the block text (0-based,
// end one past the word); status as the getters report it.
struct Found {
  std::size_t begin = 0, end = 0;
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

// The value word as a finite number within float range, or status 3.
int numberOf(const std::string& t, const Found& f, double& v) {
  int st = 0;
  STREAL8(std::string_view(t).substr(f.begin, f.end - f.begin), v, st);
  if (st != 0 || !std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) return 3;
  return 0;
}

}  // namespace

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
  std::string raw, line;
  bool ok = false;
  std::size_t first = 0;
  for (;;) {
    readPadded(ch, unit, raw, line, ok);
    if (!ok) return;
    std::size_t i = 0;
    while (i < LINE_SCAN && line[i] != '!' && !ALPHA(line[i])) ++i;
    if (i < LINE_SCAN && line[i] != '!') {
      first = i;
      break;
    }
  }
  if (line.compare(first, 5, "BEGIN") != 0) {
    name.assign(static_cast<std::size_t>(name_width), ' ');
    status = 2;
    return;
  }
  std::size_t i = first + 5;
  while (i < LINE_SCAN && !ALPHA(line[i])) ++i;
  if (i >= LINE_SCAN) {
    name.assign(static_cast<std::size_t>(name_width), ' ');
    status = 2;
    return;
  }
  std::string word = line.substr(i, wordEnd(line, i) - i);
  name = word.substr(0, std::min(word.size(), static_cast<std::size_t>(name_width)));
  name.resize(static_cast<std::size_t>(name_width), ' ');

  status = 2;
  std::string& t = block.text;
  t.clear();
  for (;;) {
    readPadded(ch, unit, raw, line, ok);
    if (!ok) return;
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
        status = 0;
        return;
      }
      first_word = false;
      std::size_t e = wordEnd(line, j);
      if (t.size() + 1 + (e - j) >= MAX_BLOCK_TEXT + 1) {
        status = 3;
        return;
      }
      t.push_back(pending);
      t.append(line, j, e - j);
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
  std::size_t point = e;
  for (std::size_t k = b; k < e; ++k)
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
  for (std::size_t k = point + 1; k < e; ++k) {
    char c = text[k];
    if (!isDigit(c)) return;
    v += (c - '0') * f;
    f *= 0.1;
  }
  value = negative ? -v : v;
  status = 0;
}
