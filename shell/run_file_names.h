// The files named in the run configuration, as messages name them, and the
// outputs looked at before any of them is created (called by S2SHELL).
#pragma once

#include <string>
#include <string_view>

struct Run;

// The files the run configuration names, by their line of sor.fil.
enum class Named { parameters = 1, rainfall = 2, microbial_parameters = 3, microbial_output = 4, output = 5,
                   multipliers = 11 };

// What the file is: "parameter file".
std::string namedWhat(Named n);
// Where its name comes from: "line 3 of sor.fil", or, in the dialogue, "the
// answer to Microbial parameter file".
std::string namedWhere(Named n, bool batch);
// The ERRXIT message of an input that cannot be opened for reading: "Can't
// open NAME: reason (line 1 of sor.fil, the parameter file)", or, for a blank
// name, what the line should hold.
std::string cantOpen(const Run& run, Named n, bool batch);
// Stops, before anything is written, when the output file or the microbial
// output file has a blank name or one that cannot be created (a folder, a
// folder that does not exist), or names an existing file that no run wrote
// (such as an input named on the wrong line).
void checkOutputs(Run& run, bool batch);
