// The microbial parameter file: one header line, then one free-format record of
// nineteen values per element block, matched to the blocks by its identifier
// (read whole when the first element asks for its record).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "input/element_index.h"
#include "input/free_format.h"
#include "platform/services.h"

constexpr int MIC_PAR_COUNT = 16;

struct MicrobialRecord {
  int element_id = 0;  // identifier written into the microbial output header
  int mic_mode = 1;    // 1: no transport; 2 and 3: the two exchange variants
  int mic_nodes = 0;   // nodes of the plane's grid (cut to 200 by the plane)
  std::array<float, 20> mic_par{};  // P1..P16 in entries 0..15
  int record = 0;      // its place among the records of the file, from 1
  int line = 0;        // the line of the file its identifier stands on
};

// The records of a microbial parameter file, and which one each element block
// of the parameter file takes.
struct MicrobialRecords {
  std::string file_name;                 // as messages name it
  std::vector<MicrobialRecord> records;  // in file order
  std::vector<int> of_block;             // entry k-1: index into records of the k-th block's; -1: none
  bool read = false;                     // the records have been read
};

// Skip the header: the first line that holds a word. `in` is the reader's
// position in the file on channel MIC_PAR_UNIT, named file_name in messages.
void readMicrobialHeader(Services& svc, FreeFormatInput& in, std::string_view file_name);
// The next record, the record-th of the file; false at the end of the file
// before its identifier. A missing or non-numeric value, or an end of the file
// inside the record, is fatal; values after the nineteenth on its last line
// are ignored with a warning.
bool readNextMicrobialRecord(Services& svc, FreeFormatInput& in, std::string_view file_name, int record,
                             MicrobialRecord& rec);

// Every record of the file after its header (readMicrobialHeader), each
// matched to the element block of elements whose ID it has (a block without
// an ID takes the record in its place in the file). A record whose ID no block
// has (unless the file has more records than the parameter file has blocks:
// then one warning names the records ignored), two records with one ID, a
// faulty value or a negative parameter of a plane with transport end the run;
// values after the nineteenth on a record's last line are ignored with a
// warning. par_file_name names the parameter file in messages.
MicrobialRecords readMicrobialRecords(Services& svc, FreeFormatInput& in, std::string_view file_name,
                                      std::string_view par_file_name, const ElementIndex& elements);
// The record of the block-th element block (from 1); a block without one ends the run.
const MicrobialRecord& microbialRecordOf(Services& svc, const MicrobialRecords& recs, const ElementIndex& elements,
                                         int block);
