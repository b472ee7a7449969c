// The parameter file read once before the run, and the names of the files a
// run writes checked against the files it reads and against each other (called
// by S2SHELL before any file is opened for writing).
#pragma once

#include "input/element_index.h"
#include "input/reader.h"

struct Run;

// What the scan records of an element block.
ElementEntry elementEntry(const BlockText& block);

// Checks the key words of every block of the parameter file against the keys
// their readers look up (a warning for each finding), records the element
// blocks in run.elements and stops when two element blocks have one ID; then
// opens the file again at its first line. A block the reader cannot read ends
// the scan: the run stops there in its turn, with the block's message.
void scanParameterFile(Run& run);
// Stops when an output would be one of the inputs, sor.fil, mult.fil or
// another output; warns when two planes write their print-option-3 tables to
// one file. batch: the run file names the outputs (else they were typed).
void checkFileNames(Run& run, bool batch);
// A run that simulates no sediment warns once when plane blocks give sediment
// keys: they are ignored (batch: the answer is line 10 of sor.fil).
void warnIgnoredSedimentKeys(Run& run, bool batch);
// Some plane block gives a sediment key.
bool anySedimentKeys(const Run& run);
