// Numbered file channels: the sequential text files of a run (run file,
// parameter, rainfall and microbial files, output, diagnostics and hydrograph
// files), addressed by their fixed channel numbers. Output is buffered; closeAll
// flushes everything written so far, also after a fatal fault. A write, flush
// or close that fails ends the run with " error - cannot write NAME: reason";
// a stop signal ends it at the next line written (platform/interrupt.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Channel numbers of the system's files.
constexpr int RUNFILE_UNIT = 4;    // sor.fil, mult.fil or a named multiplier file
constexpr int MIC_PAR_UNIT = 10;   // microbial parameter file
constexpr int MIC_OUT_UNIT = 11;   // microbial output file
constexpr int PAR_UNIT = 55;       // parameter file
constexpr int RAIN_UNIT = 66;      // rainfall file
constexpr int OUT_UNIT = 77;       // output file
constexpr int DIAG_UNIT = 99;      // diagno.out
constexpr int OPT3_UNIT = 119;     // print-option-3 hydrograph file

constexpr int MAX_UNIT = 127;
constexpr std::size_t MAX_LINE = 1u << 20;  // longer input lines are cut here

struct Channel {
  std::FILE* fp = nullptr;
  bool writing = false;
  std::string name;      // the name as given to the open, trailing blanks removed
  std::string buffer;    // pending output
  int lines_read = 0;    // lines read since the open (the line number of the last one)
  std::filesystem::path replaces;  // the file a replacement takes the place of when closed; empty otherwise
  bool held = false;         // open for writing into buffer only, for passOn to hand to a file later
  bool held_closed = false;  // a held channel the run closed (passOn closes the file after its text)
  std::filesystem::path path;  // the file written (as resolved), for cutToWhole
  std::uintmax_t written = 0;  // bytes handed to the file since the open
  std::uintmax_t whole = 0;    // bytes up to the end of the last whole block (markWhole)
};

struct Channels {
  std::filesystem::path dir;  // working directory of the run; empty: the process's own
  std::array<Channel, MAX_UNIT + 1> unit;
  std::string fault;          // why the last openRead, openWrite or openReplace failed
  Channels() = default;
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;
  ~Channels();
};

// What the file of a channel is, as messages name it: "parameter file" for PAR_UNIT.
const char* channelRole(int unit);

// File names as the run files give them: trailing blanks are not part of the name.
std::string trimmedName(std::string_view name);
std::filesystem::path resolvePath(const Channels& ch, std::string_view name);

bool fileExists(const Channels& ch, std::string_view name);
// True when two names are one file as the file system resolves them (through
// links and other spellings of one path, and letter case where the file system
// ignores it); two names of files that do not exist yet are one file when they
// spell one path. Devices such as /dev/null are one file with nothing.
bool sameFile(const Channels& ch, std::string_view a, std::string_view b);
// Open an existing regular file for reading; false when it does not exist or cannot be read.
bool openRead(Channels& ch, int unit, std::string_view name);
// Create or replace a file for writing; false when it cannot be created.
bool openWrite(Channels& ch, int unit, std::string_view name);
// Why the last open failed, as the system says it ("No such file or directory",
// "Permission denied"), or "it is a folder, not a file".
const std::string& openFault(const Channels& ch);
// Write a new version of a file: into a file beside it, which takes the old
// one's place only when closeUnit has written all of it, so that the old file
// stays whole on any failure (closeAll after a fault drops the new version).
bool openReplace(Channels& ch, int unit, std::string_view name);
bool isOpen(const Channels& ch, int unit);
const std::string& openName(const Channels& ch, int unit);
// Close a channel; a channel written to is flushed first, a replacement takes the old file's place.
void closeUnit(Channels& ch, int unit);
// Close every channel, with no word about failures (the run is ending anyway).
void closeAll(Channels& ch);

// Held output: the lines an element writes while other elements run, kept in
// memory so that the driver can write them to the files in the elements' order.
// A held channel is open for writing (isOpen is true) until the run closes it;
// nothing it takes reaches a file. A stop signal ends the element at its next
// line, noted or not (the run's own channels end the run with its message).
void holdUnit(Channels& ch, int unit);
// Write what a held channel took to the same channel of `to`, as writeLine
// would line by line (nothing when that channel is not open for writing), and
// close it there when the run closed the held one; the held text is emptied.
void passOn(Channels& held, Channels& to, int unit);

// Next line of a channel open for reading, without its line end (a carriage
// return before the line feed is dropped too, and a UTF-8 byte-order mark
// before the first line, which editors add unseen). False at end of file.
bool readLine(Channels& ch, int unit, std::string& line);
// Number of the line readLine gave last (1 for the first line of the file).
int lineNumber(const Channels& ch, int unit);
// One line to a channel open for writing, exactly as given (trailing blanks kept).
// A channel that is not open for writing takes nothing.
void writeLine(Channels& ch, int unit, std::string_view text);
void flushUnit(Channels& ch, int unit);

// Whole blocks. A stop signal may come while a block (an element's lines, the
// run header) is half written; the run then takes every file back to the end
// of its last whole block before it writes the stop line, so that no file ends
// inside a block. markWhole notes, for every channel open for writing, that
// what it holds so far is whole; cutToWhole drops what each took since (from
// the file too when it had been written out).
void markWhole(Channels& ch);
void cutToWhole(Channels& ch);
