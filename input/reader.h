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

#include "platform/channels.h"

constexpr std::size_t MAX_BLOCK_TEXT = 99998;  // characters of one block text
constexpr std::size_t LINE_WIDTH = 210;        // characters read of each line
constexpr std::size_t LINE_SCAN = 200;         // columns examined of each line

// The block read last: every word preceded by "=" (a value after "="), "*"
// (first word of its line) or "," (any other word).
struct BlockText {
  std::string text;
};

void READER(Channels& ch, int unit, BlockText& block, std::string& name, int name_width, int& status);

// n is the value number: 0 and 1 both mean the first value.
void GETR(const BlockText& block, std::string_view key, int n, float& value, int& status);
void GETI(const BlockText& block, std::string_view key, int n, int& value, int& status);
// value receives the word cut or blank-filled to width; len the word's own length.
void GETS(const BlockText& block, std::string_view key, int n, std::string& value, int width, int& len,
          int& status);

// Decimal text to number, without exponent form; status 0 converted, 1 not a number.
void STREAL8(std::string_view text, double& value, int& status);
void UPPER(std::string& text);
bool ALPHA(char c);
