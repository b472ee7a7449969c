// File channels of a run (called by the shell, the driver, the readers and the writers).
#include "platform/channels.h"

#include <cerrno>
#include <system_error>

#include "platform/stop.h"

namespace {

constexpr std::size_t FLUSH_AT = 1u << 16;  // bytes of pending output before a write

Channel& slot(Channels& ch, int unit) {
  if (unit < 0 || unit > MAX_UNIT) throw RunStop("file channel " + std::to_string(unit) + " out of range");
  return ch.unit[static_cast<std::size_t>(unit)];
}

void writeOut(Channel& c) {
  if (c.fp && !c.buffer.empty()) {
    if (std::fwrite(c.buffer.data(), 1, c.buffer.size(), c.fp) != c.buffer.size()) {
      c.buffer.clear();
      throw RunStop(" error - cannot write file " + c.name);
    }
    c.buffer.clear();
  }
}

}  // namespace

Channels::~Channels() {
  for (auto& c : unit) {
    if (c.fp) {
      if (c.writing && !c.buffer.empty()) std::fwrite(c.buffer.data(), 1, c.buffer.size(), c.fp);
      std::fclose(c.fp);
      c.fp = nullptr;
    }
  }
}

const char* channelRole(int unit) {
  switch (unit) {
    case RUNFILE_UNIT: return "run file";
    case MIC_PAR_UNIT: return "microbial parameter file";
    case MIC_OUT_UNIT: return "microbial output file";
    case PAR_UNIT: return "parameter file";
    case RAIN_UNIT: return "rainfall file";
    case OUT_UNIT: return "output file";
    case DIAG_UNIT: return "diagnostics file";
    case OPT3_UNIT: return "print-option-3 file";
    default: return "file";
  }
}

std::string trimmedName(std::string_view name) {
  std::size_t n = name.size();
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
  return std::string(name.substr(0, n));
}

std::filesystem::path resolvePath(const Channels& ch, std::string_view name) {
  std::filesystem::path p(trimmedName(name));
  if (ch.dir.empty() || p.is_absolute()) return p;
  return ch.dir / p;
}

bool fileExists(const Channels& ch, std::string_view name) {
  std::string n = trimmedName(name);
  if (n.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(resolvePath(ch, n), ec);
}

bool sameFile(const Channels& ch, std::string_view a, std::string_view b) {
  namespace fs = std::filesystem;
  if (trimmedName(a).empty() || trimmedName(b).empty()) return false;
  const fs::path pa = resolvePath(ch, a), pb = resolvePath(ch, b);
  std::error_code ec;
  const bool ea = fs::exists(pa, ec), eb = fs::exists(pb, ec);
  if (ea && eb) return fs::is_regular_file(pa, ec) && fs::equivalent(pa, pb, ec);
  if (ea || eb) return false;
  const fs::path ca = fs::weakly_canonical(fs::absolute(pa, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(pb, ec), ec);
  return ca == cb;
}

bool openRead(Channels& ch, int unit, std::string_view name) {
  closeUnit(ch, unit);
  std::string n = trimmedName(name);
  if (n.empty()) return false;
  std::filesystem::path p = resolvePath(ch, n);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  std::FILE* fp = std::fopen(p.c_str(), "rb");
  if (!fp) return false;
  Channel& c = slot(ch, unit);
  c.fp = fp;
  c.writing = false;
  c.name = n;
  c.lines_read = 0;
  return true;
}

bool openWrite(Channels& ch, int unit, std::string_view name) {
  closeUnit(ch, unit);
  std::string n = trimmedName(name);
  if (n.empty()) return false;
  std::filesystem::path p = resolvePath(ch, n);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return false;
  std::FILE* fp = std::fopen(p.c_str(), "wb");
  if (!fp) return false;
  Channel& c = slot(ch, unit);
  c.fp = fp;
  c.writing = true;
  c.name = n;
  c.buffer.reserve(FLUSH_AT + 512);
  return true;
}

bool isOpen(const Channels& ch, int unit) {
  return unit >= 0 && unit <= MAX_UNIT && ch.unit[static_cast<std::size_t>(unit)].fp != nullptr;
}

const std::string& openName(const Channels& ch, int unit) {
  static const std::string none;
  if (!isOpen(ch, unit)) return none;
  return ch.unit[static_cast<std::size_t>(unit)].name;
}

void closeUnit(Channels& ch, int unit) {
  Channel& c = slot(ch, unit);
  if (!c.fp) return;
  std::string err;
  if (c.writing) {
    if (!c.buffer.empty() && std::fwrite(c.buffer.data(), 1, c.buffer.size(), c.fp) != c.buffer.size())
      err = " error - cannot write file " + c.name;
  }
  if (std::fclose(c.fp) != 0 && c.writing && err.empty()) err = " error - cannot write file " + c.name;
  c.fp = nullptr;
  c.buffer.clear();
  c.name.clear();
  c.writing = false;
  c.lines_read = 0;
  if (!err.empty()) throw RunStop(err);
}

void closeAll(Channels& ch) {
  for (int u = 0; u <= MAX_UNIT; ++u) {
    try {
      closeUnit(ch, u);
    } catch (const RunStop&) {
      // closing after a fault: keep closing the others
    }
  }
}

bool readLine(Channels& ch, int unit, std::string& line) {
  line.clear();
  Channel& c = slot(ch, unit);
  if (!c.fp || c.writing) return false;
  int k;
  bool any = false;
  while ((k = std::getc(c.fp)) != EOF) {
    any = true;
    if (k == '\n') break;
    if (line.size() < MAX_LINE) line.push_back(static_cast<char>(k));
  }
  if (!any) return false;
  ++c.lines_read;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int lineNumber(const Channels& ch, int unit) {
  return isOpen(ch, unit) ? ch.unit[static_cast<std::size_t>(unit)].lines_read : 0;
}

void writeLine(Channels& ch, int unit, std::string_view text) {
  Channel& c = slot(ch, unit);
  if (!c.fp || !c.writing) return;
  c.buffer.append(text);
  c.buffer.push_back('\n');
  if (c.buffer.size() >= FLUSH_AT) writeOut(c);
}

void flushUnit(Channels& ch, int unit) {
  Channel& c = slot(ch, unit);
  if (c.fp && c.writing) {
    writeOut(c);
    std::fflush(c.fp);
  }
}
