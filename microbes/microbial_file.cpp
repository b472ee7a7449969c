// The microbial parameter file read whole when the first element asks for its
// record: its records, matched to the element blocks of the parameter file by
// their IDs.
#include <string>
#include <vector>

#include "format/format.h"
#include "microbes/microbial_record.h"
#include "platform/fatal.h"

namespace {

std::string recordName(std::string_view file_name, const MicrobialRecord& r) {
  return "microbial parameter file " + std::string(file_name) + ", record " + std::to_string(r.record) + " (line " +
         std::to_string(r.line) + ")";
}

// A parameter as the file gave it, for messages.
std::string shown(float v) { return std::string(rtrim(ltrim(fmtG(v, 14, 6)))); }

// The parameters of a plane with transport: rates, amounts, lengths and
// concentrations are never negative (0 has its meaning: no such process, or
// for P6 a release coefficient from the rain), and P5 is a share of the
// infiltration. The shape exponent P7 is not a quantity of this kind.
void checkRanges(Services& svc, std::string_view file_name, const MicrobialRecord& r) {
  if (r.mic_mode != 2 && r.mic_mode != 3) return;
  for (int k = 1; k <= MIC_PAR_COUNT; ++k) {
    if (k == 7) continue;
    const float v = r.mic_par[static_cast<std::size_t>(k - 1)];
    const bool share = k == 5;
    if (v >= 0.0f && (!share || v <= 1.0f)) continue;
    STOP(svc, " error - " + recordName(file_name, r) + ", " + planeName(r.element_id) + ": P" + std::to_string(k) +
                  " = " + shown(v) + " is outside its range: P" + std::to_string(k) +
                  (share ? " is a share of the infiltration, from 0 to 1" : " is 0 or more"));
  }
}

// The block of elements whose ID is id, -1 when there is none.
int blockWithId(const ElementIndex& elements, int id) {
  for (std::size_t k = 0; k < elements.size(); ++k)
    if (elements[k].has_id && elements[k].id == id) return static_cast<int>(k);
  return -1;
}

// One warning for the records beyond the plane blocks' count that name no plane.
void warnIgnored(Services& svc, const MicrobialRecords& recs, std::string_view par_file_name, std::size_t blocks,
                 const std::vector<const MicrobialRecord*>& ignored) {
  constexpr std::size_t LISTED = 3;
  std::string list;
  for (std::size_t k = 0; k < ignored.size() && k < LISTED; ++k) {
    const MicrobialRecord& m = *ignored[k];
    list += (k > 0 ? ", record " : "record ") + std::to_string(m.record) + " (line " + std::to_string(m.line) +
            ", ID = " + std::to_string(m.element_id) + ")";
  }
  if (ignored.size() > LISTED) list += " and " + std::to_string(ignored.size() - LISTED) + " more";
  const bool many = ignored.size() > 1;
  WARN(svc, "microbial parameter file " + recs.file_name + " holds " + std::to_string(recs.records.size()) +
                " records for the " + std::to_string(blocks) + (blocks == 1 ? " plane block of " : " plane blocks of ") +
                std::string(par_file_name) + ": " + list + (many ? " name no plane and are" : " names no plane and is") +
                " ignored");
}

}  // namespace

MicrobialRecords readMicrobialRecords(Services& svc, FreeFormatInput& in, std::string_view file_name,
                                      std::string_view par_file_name, const ElementIndex& elements) {
  MicrobialRecords recs;
  recs.file_name = std::string(file_name);
  recs.read = true;
  MicrobialRecord rec;
  while (readNextMicrobialRecord(svc, in, file_name, static_cast<int>(recs.records.size()) + 1, rec)) {
    checkRanges(svc, file_name, rec);
    recs.records.push_back(rec);
  }
  const bool extra = recs.records.size() > elements.size();
  // a block without a usable ID stops when it runs; until then no record can be
  // said to name no plane
  bool all_named = true;
  for (const ElementEntry& e : elements) all_named = all_named && e.has_id;
  std::vector<const MicrobialRecord*> ignored;
  recs.of_block.assign(elements.size(), -1);
  for (std::size_t r = 0; r < recs.records.size(); ++r) {
    const MicrobialRecord& m = recs.records[r];
    const int block = blockWithId(elements, m.element_id);
    const std::string where = recordName(file_name, m);
    const std::string id = "ID = " + std::to_string(m.element_id);
    if (block < 0) {
      if (!all_named) continue;
      if (!extra)
        STOP(svc, " error - " + where + ": " + id + ", and no plane block of " + std::string(par_file_name) +
                      " has " + id + "; give each plane the record with its ID");
      ignored.push_back(&m);
      continue;
    }
    const int taken = recs.of_block[static_cast<std::size_t>(block)];
    if (taken >= 0)
      STOP(svc, " error - " + where + ": a second record with " + id + " (record " +
                    std::to_string(recs.records[static_cast<std::size_t>(taken)].record) + ", line " +
                    std::to_string(recs.records[static_cast<std::size_t>(taken)].line) +
                    ", has it too); give each plane one record");
    recs.of_block[static_cast<std::size_t>(block)] = static_cast<int>(r);
  }
  if (!ignored.empty()) warnIgnored(svc, recs, par_file_name, elements.size(), ignored);
  // a block without an ID takes the record in its place, as in a file read in order
  for (std::size_t k = 0; k < elements.size(); ++k)
    if (!elements[k].has_id && k < recs.records.size()) recs.of_block[k] = static_cast<int>(k);
  return recs;
}

const MicrobialRecord& microbialRecordOf(Services& svc, const MicrobialRecords& recs, const ElementIndex& elements,
                                         int block) {
  const std::size_t k = static_cast<std::size_t>(block - 1);
  const int r = k < recs.of_block.size() ? recs.of_block[k] : -1;
  if (r >= 0) return recs.records[static_cast<std::size_t>(r)];
  const std::string file = " error - microbial parameter file " + recs.file_name;
  if (recs.records.size() < elements.size())
    STOP(svc, file + ", record " + std::to_string(block) +
                  ": end of file before the element identifier (fewer records than element blocks)");
  STOP(svc, file + ": no record has ID = " + std::to_string(k < elements.size() ? elements[k].id : 0) + ", the ID of " +
                (k < elements.size() ? elementName(elements[k]) : "plane block " + std::to_string(block)));
}
