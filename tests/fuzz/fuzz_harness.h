// Fuzz harness (called by the libFuzzer targets fuzz_reader and fuzz_event and
// by the regression test that replays the inputs they found).
//
// Each case takes one input, runs it through the program and returns a fault
// text: empty when the program behaved soundly, otherwise what went wrong
// (a getter breaking its contract, an exit status other than 0 or 1, NaN or
// infinity in an output file outside the messages that quote the input).
// Crashes, sanitizer reports, hangs and memory blow-ups are the fuzzer's own to see.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "input/free_format.h"
#include "input/reader.h"
#include "platform/channels.h"
#include "shell/run_context.h"
#include "shell/s2shell.h"

namespace fuzz_harness {

// Bounds that keep one case small whatever the input.
constexpr int MAX_BLOCK_READS = 200;       // READER calls on one input
constexpr int MAX_PROBED_BLOCKS = 6;       // blocks whose keys are all looked up
constexpr int MAX_KEYS_FROM_TEXT = 12;     // keys taken from the words of a block
constexpr int MAX_VALUE_NUMBER = 5;        // value numbers 0..5 are asked for
constexpr int MAX_SLICES = 256;            // lines and words converted as numbers
constexpr int MAX_FREE_TOKENS = 2000;      // free-format values read from one input
constexpr std::string_view EVENT_SEPARATOR = "\n%%\n";  // parameter file, then rainfall file
constexpr std::string_view MICROBIAL_SEPARATOR = "\n%%microbes\n";  // then the microbial parameter file

// One temporary directory per process, removed when the process ends normally.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sorvan2-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

inline const std::filesystem::path& scratchDir() {
  static ScratchDir dir;
  return dir.path;
}

// Every file of the directory goes, so that no case sees what an earlier one wrote.
inline void emptyDir(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
}

inline void putFile(const std::filesystem::path& p, std::string_view text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string getFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The field texts the number formats write for NaN and infinity, as whole words.
inline bool holdsNonFinite(std::string_view text) {
  for (std::string_view w : {std::string_view("NaN"), std::string_view("Inf")}) {
    for (std::size_t p = text.find(w); p != std::string_view::npos; p = text.find(w, p + 1)) {
      bool starts = p == 0 || !isLetter(text[p - 1]);
      bool ends = p + w.size() == text.size() || !isLetter(text[p + w.size()]);
      if (starts && ends) return true;
    }
  }
  return false;
}

// The text without the program's messages: lines that begin " error" or
// " warning", and the message line after an error record's first line. A
// message quotes the input's words as typed, so an input rightly rejected for
// "P16 = Inf" (or warned about a key named NaN) echoes them: that is no fault.
inline std::string withoutMessages(std::string_view text) {
  std::string kept;
  bool after_error = false;
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(b, e - b);
    const bool error = line.substr(0, 6) == " error";
    if (!error && !after_error && line.substr(0, 8) != " warning") {
      kept.append(line);
      kept.push_back('\n');
    }
    after_error = error;
    b = e + 1;
  }
  return kept;
}

// A libFuzzer target's verdict: a fault text ends the process as a crash, so the
// fuzzer keeps the input.
inline int verdict(const char* target, const std::string& fault) {
  if (fault.empty()) return 0;
  std::fprintf(stderr, "%s: %s\n", target, fault.c_str());
  std::abort();
}

// ---------------------------------------------------------------- block reader

inline std::vector<std::string> probeKeys(const std::string& block_text, std::string_view raw) {
  std::vector<std::string> keys = {"C",  "U",  "T",  "NE", "CHR", "ID", "L",  "W",   "AR", "HA", "AC",
                                   "SL", "MA", "CH", "LAM", "RA", "X",  "Y",  "IN",  "CA", "RE", "SPA",
                                   "UP", "PR", "FI", "KS", "G",  "DI", "PO", "RO",  "SR", "SA", "CV",
                                   "THI", "S", "N",  "TIME", "D", "I",  "END", "BEGIN", "",  "=", "*",
                                   ",",  "clen", "ks"};
  // words of the block itself, whole and by their first letter
  int taken = 0;
  std::size_t b = 0;
  while (b < block_text.size() && taken < MAX_KEYS_FROM_TEXT) {
    std::size_t e = block_text.find_first_of("*,=", b + 1);
    if (e == std::string::npos) e = block_text.size();
    if (e > b + 1) {
      keys.push_back(block_text.substr(b + 1, e - b - 1));
      keys.push_back(block_text.substr(b + 1, 1));
      ++taken;
    }
    b = e;
  }
  // a key made of the input's first bytes, whatever they are
  keys.emplace_back(raw.substr(0, std::min<std::size_t>(raw.size(), 6)));
  return keys;
}

inline std::string probeBlock(const BlockText& block, std::string_view raw) {
  constexpr float FLOAT_SENTINEL = -12345.0f;
  constexpr int INT_SENTINEL = -12345;
  for (const std::string& key : probeKeys(block.text, raw)) {
    // value number 0 means the first value
    {
      std::string s0, s1;
      int l0 = -1, l1 = -1, st0 = -1, st1 = -1;
      GETS(block, key, 0, s0, 10, l0, st0);
      GETS(block, key, 1, s1, 10, l1, st1);
      if (st0 != st1 || s0 != s1 || l0 != l1) return "key '" + key + "': value 0 differs from value 1";
    }
    for (int n = 1; n <= MAX_VALUE_NUMBER; ++n) {
      float r = FLOAT_SENTINEL;
      int sr = -1;
      GETR(block, key, n, r, sr);
      int iv = INT_SENTINEL;
      int si = -1;
      GETI(block, key, n, iv, si);
      std::string s = "unchanged";
      int len = -1, ss = -1;
      GETS(block, key, n, s, 10, len, ss);
      std::string s0;
      int len0 = -1, ss0 = -1;
      GETS(block, key, n, s0, 0, len0, ss0);
      const std::string where = "key '" + key + "' value " + std::to_string(n) + ": ";
      if (sr < 0 || sr > 3 || si < 0 || si > 3 || ss < 0 || ss > 2) return where + "status out of range";
      if (ss0 != ss || (ss == 0 && len0 != len)) return where + "GETS depends on the width";
      // the lookup is common to the getters: they find the same word or fail alike
      if (ss != 0 && (sr != ss || si != ss)) return where + "getters disagree on the lookup";
      if (ss == 0 && (sr == 1 || sr == 2 || si == 1 || si == 2)) return where + "getters disagree on the lookup";
      if (sr == 0 && !std::isfinite(r)) return where + "GETR gives a value that is not finite";
      if (sr != 0 && r != FLOAT_SENTINEL) return where + "GETR changed its result without status 0";
      if (si != 0 && iv != INT_SENTINEL) return where + "GETI changed its result without status 0";
      if (ss != 0 && (s != "unchanged" || len != -1)) return where + "GETS changed its result without status 0";
      if (ss == 0 && (s.size() != 10 || len < 0 || static_cast<std::size_t>(len) > block.text.size()))
        return where + "GETS result of the wrong width or length";
      if (ss == 0 && !s0.empty()) return where + "GETS of width 0 gives text";
      // a value number past the last value: the later ones are missing too
      if (ss != 0) break;
    }
  }
  return {};
}

// Lines and blank-separated words of the input as number texts.
inline void probeNumbers(std::string_view raw) {
  int slices = 0;
  auto convert = [&](std::string_view t) {
    double d = 0.0;
    int st = 0;
    STREAL8(t, d, st);
    float f = 0.0f;
    (void)freeFormatReal(t, f);
    (void)parseFreeReal(t, f);
    int i = 0;
    (void)parseFreeInt(t, i);
    ++slices;
  };
  convert(raw.substr(0, std::min<std::size_t>(raw.size(), 4096)));
  std::size_t b = 0;
  while (b < raw.size() && slices < MAX_SLICES) {
    std::size_t e = raw.find('\n', b);
    if (e == std::string_view::npos) e = raw.size();
    std::string_view line = raw.substr(b, e - b);
    convert(line);
    std::size_t w = 0;
    while (w < line.size() && slices < MAX_SLICES) {
      std::size_t we = line.find_first_of(" \t,=", w);
      if (we == std::string_view::npos) we = line.size();
      if (we > w) convert(line.substr(w, we - w));
      w = we + 1;
    }
    b = e + 1;
  }
}

inline std::string readerCase(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = scratchDir();
  if (dir.empty()) return {};
  emptyDir(dir);
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  putFile(dir / "blocks.txt", raw);

  std::string fault;
  {
    Channels ch;
    ch.dir = dir;
    if (!openRead(ch, PAR_UNIT, "blocks.txt")) return "cannot open the input file";
    BlockText block;
    for (int k = 0; k < MAX_BLOCK_READS && fault.empty(); ++k) {
      std::string name = "unchanged";
      int status = -1;
      READER(ch, PAR_UNIT, block, name, 10, status);
      if (status < 0 || status > 3) return "READER status out of range";
      if (status == 1) break;
      if (name.size() != 10) return "READER block name of the wrong width";
      if (block.text.size() > MAX_BLOCK_TEXT) return "block text longer than its limit";
      if (k < MAX_PROBED_BLOCKS) fault = probeBlock(block, raw);
    }
    closeAll(ch);
  }
  if (!fault.empty()) return fault;

  probeNumbers(raw);

  // the same input as a free-format file (the microbial parameter file's reader)
  Channels ch;
  ch.dir = dir;
  if (!openRead(ch, MIC_PAR_UNIT, "blocks.txt")) return "cannot open the input file";
  FreeFormatInput in;
  std::string token;
  for (int k = 0; k < MAX_FREE_TOKENS && nextFreeToken(ch, MIC_PAR_UNIT, in, token); ++k) {
    float f = 0.0f;
    if (parseFreeReal(token, f) && !std::isfinite(f)) return "free-format real that is not finite: " + token;
    int i = 0;
    (void)parseFreeInt(token, i);
    if (k % 7 == 6) skipRestOfLine(in);
  }
  closeAll(ch);
  return {};
}

// ---------------------------------------------------------------- whole event

// A fixed microbial parameter file: six records of the exchange variant 3 on 11 nodes.
inline std::string microbialFile() {
  std::string s = "ID mode nodes  P1 .. P16\n";
  for (int k = 1; k <= 6; ++k)
    s += std::to_string(k) + " 3 11  0.5 0.1 0.5 0.1 0.2 0 0.6 1e6 0.5 100 10 0.01 0.01 0.02 0.1 0.01\n";
  return s;
}

// The run file: 30 minutes in 5-minute steps. Bits of the flag byte:
// 1 Courant adjustment, 2 tabular summary, 4 API of 10 depth units, 8 sediment.
inline std::string runFile(std::uint8_t flags) {
  std::string s = "hill.par\nrain.dat\nmicro.par\nmicro.out\nhill.out\nFuzzed event\n30\n5\n";
  s += (flags & 1) ? "y\n" : "n\n";
  s += (flags & 8) ? "y\n" : "n\n";
  s += "n\n";
  s += (flags & 2) ? "y\n" : "n\n";
  s += (flags & 4) ? "10\n" : "n\n";
  return s;
}

// The input files of one event case.
struct EventFiles {
  std::string sor, par, rain, micro;
};

// Input layout: one flag byte, the parameter file, EVENT_SEPARATOR, the rainfall
// file (empty when there is no separator), and optionally MICROBIAL_SEPARATOR
// and the microbial parameter file (microbialFile() without it).
inline EventFiles unpackEvent(const std::uint8_t* data, std::size_t size) {
  EventFiles f;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t cut = rest.find(EVENT_SEPARATOR);
  f.par = std::string(rest.substr(0, cut));
  f.rain = std::string(cut == std::string_view::npos ? std::string_view() : rest.substr(cut + EVENT_SEPARATOR.size()));
  f.micro = microbialFile();
  if (std::size_t mcut = f.rain.find(MICROBIAL_SEPARATOR); mcut != std::string::npos) {
    f.micro = f.rain.substr(mcut + MICROBIAL_SEPARATOR.size());
    f.rain.resize(mcut);
  }
  // File names given by key FI must stay inside the scratch directory.
  for (char& c : f.par)
    if (c == '/' || c == '\\') c = '_';
  f.sor = runFile(flags);
  return f;
}

inline void writeEvent(const std::filesystem::path& dir, const EventFiles& f) {
  putFile(dir / "sor.fil", f.sor);
  putFile(dir / "hill.par", f.par);
  putFile(dir / "rain.dat", f.rain);
  putFile(dir / "micro.par", f.micro);
}

// One whole event (input layout of unpackEvent). The console text goes to
// console when given, with the exit status on a last line.
inline std::string eventCase(const std::uint8_t* data, std::size_t size, std::string* console = nullptr) {
  const std::filesystem::path& dir = scratchDir();
  if (dir.empty() || size == 0) return {};
  emptyDir(dir);
  writeEvent(dir, unpackEvent(data, size));

  std::istringstream console_in;
  std::ostringstream console_out;
  int status = 0;
  {
    auto run = std::make_unique<Run>();
    run->files.dir = dir;
    run->console.in = &console_in;
    run->console.out = &console_out;
    status = RUN_SORVAN2(*run);
  }
  if (console) *console = console_out.str() + "exit status " + std::to_string(status) + "\n";
  if (status != 0 && status != 1) return "exit status " + std::to_string(status);
  if (holdsNonFinite(withoutMessages(console_out.str()))) return "NaN or Inf on the console";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name == "sor.fil" || name == "hill.par" || name == "rain.dat" || name == "micro.par" || name == "mult.fil")
      continue;
    if (!e.is_regular_file()) continue;
    if (holdsNonFinite(withoutMessages(getFile(e.path())))) return "NaN or Inf in output file " + name;
  }
  return {};
}

}  // namespace fuzz_harness
