// The microbial parameter file: one header line, then one free-format record of
// nineteen values per element block.
#pragma once

struct Run;

// Skip the header: the first line that holds a word.
void readMicrobialHeader(Run& run);
// The next element's record into run.mic; a missing or non-numeric value is fatal.
void readMicrobialRecord(Run& run);
