// The microbial parameter file: one header line, then one free-format record of
// nineteen values per element block (called by the driver before each element).
#pragma once

#include <array>
#include <string_view>

#include "input/free_format.h"
#include "platform/services.h"

constexpr int MIC_PAR_COUNT = 16;

struct MicrobialRecord {
  int element_id = 0;  // identifier written into the microbial output header
  int mic_mode = 1;    // 1: no transport; 2 and 3: the two exchange variants
  int mic_nodes = 0;   // nodes of the plane's grid (cut to 200 by the plane)
  std::array<float, 20> mic_par{};  // P1..P16 in entries 0..15
};

// Skip the header: the first line that holds a word. `in` is the reader's
// position in the file on channel MIC_PAR_UNIT, named file_name in messages.
void readMicrobialHeader(Services& svc, FreeFormatInput& in, std::string_view file_name);
// The record of the next element block, the record-th of the file; a missing
// or non-numeric value is fatal.
MicrobialRecord readMicrobialRecord(Services& svc, FreeFormatInput& in, std::string_view file_name, int record);
