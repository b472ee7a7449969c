// Fixed-column editing shared by every output of the system: Fw.d, Ew.d, Gw.d,
// Iw, Lw, Aw and nX, with the usual column-oriented rules. A value that does not
// fit its field widens the field: it is written in as many columns as it needs,
// without a blank before it, and the rest of the line moves right (the readers
// of the reports know this), so no digit is lost. Rounding is to the nearest
// value of the printed precision, halves away from zero, from the exact binary
// value. Each put* appends w characters to the line being built, or more for a
// number that needs them.
#pragma once

#include <string>
#include <string_view>

void putF(std::string& line, float x, int w, int d);
void putE(std::string& line, float x, int w, int d);
// General format: fixed notation with d significant digits and four blanks when
// 0.1 <= |x| < 10^d or x = 0 (after rounding), Ew.d otherwise.
void putG(std::string& line, float x, int w, int d);
void putI(std::string& line, long long v, int w);
void putL(std::string& line, bool v, int w);
// Text in w columns: its first w characters when longer, right-aligned when shorter.
void putA(std::string& line, std::string_view text, int w);
void putX(std::string& line, int n);
// Text exactly w wide: cut, or blank-filled on the right (fixed-width text fields).
void putPadded(std::string& line, std::string_view text, int w);

// A sum kept in double as the single-precision value a field edits: a sum
// beyond the largest float prints as that float.
float printableFloat(double x);

// The same edits returning the field.
std::string fmtF(float x, int w, int d);
std::string fmtE(float x, int w, int d);
std::string fmtG(float x, int w, int d);
std::string fmtI(long long v, int w);
std::string padded(std::string_view text, int w);
// Text without its trailing blanks.
std::string_view rtrim(std::string_view text);
// Text without its leading blanks.
std::string_view ltrim(std::string_view text);
