// Block-structured parameter and rainfall files: READER reads the next block of
// a file into the block text; GETR, GETI and GETS look keys up in it.
//
// Statuses of READER: 0 a complete block, 1 end of file before any BEGIN,
// 2 a bad line outside a block, a BEGIN without a name or no END line,
// 3 the block text would pass MAX_BLOCK_TEXT characters.
// Statuses of the getters: 0 found, 1 no such key, 2 the key has no such value,
// 3 the value is not a number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/channels.h"

constexpr std::size_t MAX_BLOCK_TEXT = 99998;  // characters of one block text
constexpr std::size_t LINE_WIDTH = 210;        // characters read of each line
constexpr std::size_t LINE_SCAN = 200;         // columns examined of each line

// What READER found wrong with a block when its status is 2 or 3.
enum class BlockFault {
  none,
  stray_line,  // status 2: a line outside a block that is not a BEGIN line
  no_name,     // status 2: a BEGIN line without a name
  no_end,      // status 2: no END line before the next BEGIN line or the end of the file
  too_big,     // status 3
};

// The block read last: every word preceded by "=" (a value after "="), "*"
// (first word of its line) or "," (any other word).
struct BlockText {
  std::string text;    // upper case, as the getters see it
  std::string typed;   // the same characters as the file has them, for messages
  std::string source;  // the file as messages name it: "parameter file hill.par"
  std::string name;    // the block's whole name, upper case
  int first_line = 0;  // line of the block's BEGIN line
  BlockFault fault = BlockFault::none;
  int fault_line = 0;  // line of the fault; 0 when the end of the file came first
  // The lines after the BEGIN line up to the END line, as typed (tabs as
  // blanks), their first LINE_SCAN columns without a comment: the separators between the words,
  // which the block text keeps only as "=", "*" or ",", show slips such as a
  // decimal comma. Line k stands on line first_line + 1 + k of the file.
  std::vector<std::string> lines;
};

void READER(Channels& ch, int unit, BlockText& block, std::string& name, int name_width, int& status);

// n is the value number: 0 and 1 both mean the first value.
void GETR(const BlockText& block, std::string_view key, int n, float& value, int& status);
void GETI(const BlockText& block, std::string_view key, int n, int& value, int& status);
// value receives the word cut or blank-filled to width; len the word's own length.
void GETS(const BlockText& block, std::string_view key, int n, std::string& value, int width, int& len,
          int& status);

// Decimal text to number, with an optional exponent after E or D (1.5E3,
// 2e-4, 1.0D+01); status 0 converted, 1 not a number.
void STREAL8(std::string_view text, double& value, int& status);

// Texts of the messages about a block, in the words of the file itself.
// A value as the block gives it: "KS = 5mm"; a later value, a table row and a
// key word longer than the key are said in brackets: "KSAT (value 2, read as KS) = 3x".
std::string keyText(const BlockText& block, std::string_view key, int n);
// Why a getter gave status 3: "KS = 5mm is not a number", "KS = 1E39 is out of range".
std::string valueFault(const BlockText& block, std::string_view key, int n);
// The same after the file and the block it stands in:
// "parameter file hill.par, plane 2: KS = 5mm is not a number".
std::string keyFault(const BlockText& block, std::string_view where, std::string_view key, int n);
// Why READER gave status 2 or 3, after the file: "parameter file hill.par:
// block GLOBAL, which begins on line 1, has no END line".
std::string blockFault(const BlockText& block);
void UPPER(std::string& text);
bool ALPHA(char c);
// End (one past the last character) of the word that starts at column i of a
// block line, within its first LINE_SCAN columns: word characters, and the sign
// of an exponent (1.0E+01).
std::size_t blockWordEnd(std::string_view line, std::size_t i);
