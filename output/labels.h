// Unit labels, time format, the number formatter FMT10 and the line writers of
// the output file, the print-option-3 file and the console.
#pragma once

#include <string>
#include <string_view>

#include "common/settings.h"
#include "output/writer_state.h"
#include "platform/services.h"

// Element-kind names, 8 characters, by kind code 0..7 (only 0, plane, occurs).
extern const char* const kind_names[8];

// The writer's labels and time format for the run's units and time step; channel
// becomes the output file's.
void WRTLAB(WriterState& w, const GlobalSettings& glob, int channel);
// x into 10 columns with its decimals chosen from the reference magnitude r;
// n is the position (1..10) of the first non-blank character, 11 when blank.
void FMT10(float x, float r, std::string& text, int& n);
// FMT10 text, 10 columns.
std::string fmt10(float x, float r);
// FMT10 text without its leading blanks.
std::string num(float x, float r);
// Number of integer digits of x (1 for x <= 0).
int FINTGS(float x);
// A time value written with the run's time format (10 columns).
void putTime(const WriterState& w, std::string& line, float minutes);

// WRITE1: a line to the output file when it is open; WRITE2: to the
// print-option-3 file; WRITES: to the console and the output file. BLANK1 and
// BLANKS: a blank line as WRITE1 and WRITES.
void WRITE1(const WriterState& w, Services& svc, std::string_view text);
void WRITE2(const WriterState& w, Services& svc, std::string_view text);
void WRITES(const WriterState& w, Services& svc, std::string_view text);
void BLANK1(const WriterState& w, Services& svc);
void BLANKS(const WriterState& w, Services& svc);
