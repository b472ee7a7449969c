// File channels of a run (called by the shell, the driver, the readers and the writers).
#include "platform/channels.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/interrupt.h"
#include "platform/stop.h"

namespace {

constexpr std::size_t FLUSH_AT = 1u << 16;  // bytes of pending output before a write
constexpr const char* NEW_SUFFIX = ".sorvan2-new";  // a replacement while it is written
constexpr const char* UTF8_BOM = "\xEF\xBB\xBF";

// The false given to RunStop marks the message as not yet shown, since nothing has gone to the
// console here.
Channel& slot(Channels& ch, int unit) {
  if (unit < 0 || unit > MAX_UNIT) throw RunStop("file channel " + std::to_string(unit) + " out of range", 1, false);
  return ch.unit[static_cast<std::size_t>(unit)];
}

[[noreturn]] void cannotWrite(const std::string& name, int err) {
  throw RunStop(" error - cannot write " + name + ": " + std::strerror(err), 1, false);
}

void writeOut(Channel& c) {
  if (c.fp && !c.buffer.empty()) {
    errno = 0;
    if (std::fwrite(c.buffer.data(), 1, c.buffer.size(), c.fp) != c.buffer.size()) {
      const int err = errno;
      c.buffer.clear();
      cannotWrite(c.name, err);
    }
    c.written += c.buffer.size();
    c.buffer.clear();
  }
}

constexpr const char* A_FOLDER = "it is a folder, not a file";

// Why a name that names no file to read or to write fails, before fopen tries:
// "" when fopen may.
std::string pathFault(const std::filesystem::path& p, bool reading) {
  std::error_code ec;
  const auto st = std::filesystem::status(p, ec);
  if (std::filesystem::is_directory(st)) return A_FOLDER;
  if (!reading) return "";
  if (!std::filesystem::exists(st)) return std::strerror(ENOENT);
  if (!std::filesystem::is_regular_file(st)) return "it is not a regular file";
  return "";
}

// Close a channel without a word about it: after a fault, and in the destructor.
// A replacement that was not closed on purpose is dropped: the old file stays.
void drop(Channel& c) {
  if (!c.fp) return;
  if (c.writing && !c.buffer.empty()) std::fwrite(c.buffer.data(), 1, c.buffer.size(), c.fp);
  std::fclose(c.fp);
  std::error_code ec;
  if (!c.replaces.empty()) std::filesystem::remove(c.replaces.string() + NEW_SUFFIX, ec);
  // The fresh Channel has no file, so dropping or closing the slot again does nothing.
  c = Channel{};
}

// Create the file a channel writes into: name itself, or, for a replacement,
// name with NEW_SUFFIX beside it.
bool create(Channels& ch, int unit, std::string_view name, bool replace) {
  closeUnit(ch, unit);
  std::string n = trimmedName(name);
  ch.fault = "no name given";
  if (n.empty()) return false;
  std::filesystem::path p = resolvePath(ch, n);
  ch.fault = pathFault(p, false);
  if (!ch.fault.empty()) return false;
  const std::filesystem::path file = replace ? std::filesystem::path(p.string() + NEW_SUFFIX) : p;
  errno = 0;
  std::FILE* fp = std::fopen(file.c_str(), "wb");
  if (!fp) {
    ch.fault = std::strerror(errno ? errno : EIO);
    return false;
  }
  Channel& c = slot(ch, unit);
  c.fp = fp;
  c.writing = true;
  c.name = n;
  c.path = file;
  c.replaces = replace ? p : std::filesystem::path();
  c.buffer.reserve(FLUSH_AT + 512);
  return true;
}

}  // namespace

Channels::~Channels() {
  for (auto& c : unit) drop(c);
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
  // Made absolute first, because a relative path with no existing part would stay relative;
  // "new.out" and "./new.out" then compare equal.
  const fs::path ca = fs::weakly_canonical(fs::absolute(pa, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(pb, ec), ec);
  return ca == cb;
}

bool openRead(Channels& ch, int unit, std::string_view name) {
  closeUnit(ch, unit);
  std::string n = trimmedName(name);
  ch.fault = "no name given";
  if (n.empty()) return false;
  std::filesystem::path p = resolvePath(ch, n);
  ch.fault = pathFault(p, true);
  if (!ch.fault.empty()) return false;
  errno = 0;
  std::FILE* fp = std::fopen(p.c_str(), "rb");
  if (!fp) {
    ch.fault = std::strerror(errno ? errno : EIO);
    return false;
  }
  Channel& c = slot(ch, unit);
  c.fp = fp;
  c.writing = false;
  c.name = n;
  c.lines_read = 0;
  return true;
}

bool openWrite(Channels& ch, int unit, std::string_view name) { return create(ch, unit, name, false); }

const std::string& openFault(const Channels& ch) { return ch.fault; }

bool openReplace(Channels& ch, int unit, std::string_view name) { return create(ch, unit, name, true); }

bool isOpen(const Channels& ch, int unit) {
  if (unit < 0 || unit > MAX_UNIT) return false;
  const Channel& c = ch.unit[static_cast<std::size_t>(unit)];
  return c.fp != nullptr || c.held;
}

// The reference points into the slot, so it changes when the unit is closed or reopened; copy the
// name to keep it.
const std::string& openName(const Channels& ch, int unit) {
  static const std::string none;
  if (!isOpen(ch, unit)) return none;
  return ch.unit[static_cast<std::size_t>(unit)].name;
}

void closeUnit(Channels& ch, int unit) {
  Channel& c = slot(ch, unit);
  // Closing a held channel is only noted: its text stays for passOn, and writeLine takes no more
  // lines for it.
  if (c.held) {
    c.held = false;
    c.held_closed = true;
    return;
  }
  if (!c.fp) return;
  const bool writing = c.writing;
  const std::string name = c.name;
  const std::filesystem::path replaces = c.replaces;
  int err = 0;
  errno = 0;
  if (writing && !c.buffer.empty() && std::fwrite(c.buffer.data(), 1, c.buffer.size(), c.fp) != c.buffer.size())
    err = errno ? errno : EIO;
  errno = 0;
  // The C library may still hold bytes that it writes only here, so a full disk can first show at
  // fclose. An earlier write error keeps its place as the reason.
  if (std::fclose(c.fp) != 0 && writing && err == 0) err = errno ? errno : EIO;
  // The slot is freed before the rename and any throw, so a failed close still leaves the unit
  // closed; the copies above serve the steps that follow.
  c = Channel{};
  if (!replaces.empty()) {
    // The new version takes the old one's place in one step, with its permissions.
    const std::filesystem::path written = replaces.string() + NEW_SUFFIX;
    std::error_code ec;
    if (err == 0) {
      const auto old = std::filesystem::status(replaces, ec);
      if (std::filesystem::exists(old)) std::filesystem::permissions(written, old.permissions(), ec);
      std::filesystem::rename(written, replaces, ec);
      if (ec) err = ec.value();
    }
    if (err != 0) std::filesystem::remove(written, ec);
  }
  if (err != 0) cannotWrite(name, err);
}

void closeAll(Channels& ch) {
  for (int u = 0; u <= MAX_UNIT; ++u) {
    Channel& c = ch.unit[static_cast<std::size_t>(u)];
    // Must come before closeUnit, which would rename a possibly unfinished replacement into place.
    if (!c.replaces.empty()) {
      drop(c);
      continue;
    }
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
  if (c.lines_read == 1 && line.rfind(UTF8_BOM, 0) == 0) line.erase(0, std::strlen(UTF8_BOM));
  return true;
}

int lineNumber(const Channels& ch, int unit) {
  return isOpen(ch, unit) ? ch.unit[static_cast<std::size_t>(unit)].lines_read : 0;
}

namespace {

[[noreturn]] void stopped(int sig) {
  throw RunStop(std::string(" error - run stopped by ") + signalName(sig) +
                    ": the output files hold what the run wrote before it",
                SIGNAL_STATUS_BASE + sig, false);
}

// A stop signal noted since the last line ends the run here.
void stopOnSignal() {
  if (const int sig = takeStopSignal()) stopped(sig);
}

}  // namespace

void writeLine(Channels& ch, int unit, std::string_view text) {
  Channel& c = slot(ch, unit);
  if (c.held) {
    // an element on another thread ends too: its turn drops what it wrote
    if (const int sig = stopRequested()) stopped(sig);
    c.buffer.append(text);
    c.buffer.push_back('\n');
    return;
  }
  stopOnSignal();
  if (!c.fp || !c.writing) return;
  c.buffer.append(text);
  c.buffer.push_back('\n');
  if (c.buffer.size() >= FLUSH_AT) writeOut(c);
}

// The slot is overwritten, not closed, so the unit must have no open file when this is called.
void holdUnit(Channels& ch, int unit) {
  Channel& c = slot(ch, unit);
  c = Channel{};
  c.held = true;
  c.writing = true;
}

void passOn(Channels& held, Channels& to, int unit) {
  Channel& h = slot(held, unit);
  Channel& c = slot(to, unit);
  if (!h.buffer.empty()) {
    stopOnSignal();
    if (c.fp && c.writing) {
      c.buffer.append(h.buffer);
      if (c.buffer.size() >= FLUSH_AT) writeOut(c);
    }
    h.buffer.clear();
  }
  if (h.held_closed) {
    // Cleared before closeUnit, which can throw, so a repeated passOn does not close the unit a
    // second time.
    h.held_closed = false;
    closeUnit(to, unit);
  }
}

void flushUnit(Channels& ch, int unit) {
  Channel& c = slot(ch, unit);
  if (c.fp && c.writing) {
    // Two steps are needed: writeOut hands the text to the C library, and fflush hands it on to
    // the system.
    writeOut(c);
    errno = 0;
    if (std::fflush(c.fp) != 0) cannotWrite(c.name, errno ? errno : EIO);
  }
}

void markWhole(Channels& ch) {
  for (Channel& c : ch.unit)
    if (c.fp && c.writing) c.whole = c.written + c.buffer.size();
}

void cutToWhole(Channels& ch) {
  for (Channel& c : ch.unit) {
    if (!c.fp || !c.writing || !c.replaces.empty() || c.written + c.buffer.size() <= c.whole) continue;
    if (c.written <= c.whole) {
      c.buffer.resize(static_cast<std::size_t>(c.whole - c.written));
      continue;
    }
    // Part of the block is in the file already: the file goes back to its last
    // whole block (a device such as /dev/null keeps what it took).
    c.buffer.clear();
    std::fflush(c.fp);
    std::error_code ec;
    if (std::filesystem::is_regular_file(c.path, ec)) {
      std::filesystem::resize_file(c.path, c.whole, ec);
      if (!ec && std::fseek(c.fp, static_cast<long>(c.whole), SEEK_SET) == 0) c.written = c.whole;
    }
  }
}
