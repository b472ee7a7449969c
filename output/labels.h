// Unit labels, time format, the number formatter FMT10 and the line writers of
// the output file, the print-option-3 file and the console.
#pragma once

#include <string>
#include <string_view>

struct Run;

// Element-kind names, 8 characters, by kind code 0..7 (only 0, plane, occurs).
extern const char* const kind_names[8];

void WRTLAB(Run& run, int channel);
// x into 10 columns with its decimals chosen from the reference magnitude r;
// n is the position (1..10) of the first non-blank character, 11 when blank.
void FMT10(float x, float r, std::string& text, int& n);
// FMT10 text without its leading blanks.
std::string num(float x, float r);
// Number of integer digits of x (1 for x <= 0).
int FINTGS(float x);
// A time value written with the run's time format (10 columns).
void putTime(const Run& run, std::string& line, float minutes);

void WRITE1(Run& run, std::string_view text);
void WRITE2(Run& run, std::string_view text);
void WRITES(Run& run, std::string_view text);
void BLANK1(Run& run);
void BLANKS(Run& run);
