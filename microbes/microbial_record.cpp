// Microbial parameter file records (called by the driver before each element).
#include "microbes/microbial_record.h"

#include <string>

#include "platform/fatal.h"

namespace {

// Ends the run through STOP and never returns, so the record reader can carry on after a failed
// check without a fallback value.
[[noreturn]] void bad(Services& svc, std::string_view file_name, int record, const std::string& what) {
  STOP(svc, " error - microbial parameter file " + std::string(file_name) + ", record " + std::to_string(record) +
                ": " + what);
}

// The line of a record's last value goes on: the values after the nineteenth
// are not read, which the user should know.
void warnRestOfLine(Services& svc, const FreeFormatInput& in, std::string_view file_name, const MicrobialRecord& rec) {
  if (!in.have_line || in.pos >= in.line.size()) return;
  std::string_view rest(in.line);
  rest.remove_prefix(in.pos);
  const auto first = rest.find_first_not_of(" \t\r,");
  if (first == std::string_view::npos) return;
  const auto last = rest.find_last_not_of(" \t\r");
  WARN(svc, "microbial parameter file " + std::string(file_name) + ", record " + std::to_string(rec.record) +
                " (line " + std::to_string(in.line_number) + "): a record holds 19 values (ID, mode, nodes, P1 to " +
                "P16); the rest of its line is ignored: " + std::string(rest.substr(first, last - first + 1)));
}

}  // namespace

// Must run before the first readMicrobialRecord on the same `in`: it clears the position, then
// takes one word to prove that the file isn't empty.
void readMicrobialHeader(Services& svc, FreeFormatInput& in, std::string_view file_name) {
  in = FreeFormatInput{};
  std::string token;
  if (!nextFreeToken(svc.files, MIC_PAR_UNIT, in, token))
    STOP(svc, " error - microbial parameter file " + std::string(file_name) +
                  " is empty: its first line must be a header");
  // The header's remaining words would otherwise be read as the first record's values.
  skipRestOfLine(in);
}

bool readNextMicrobialRecord(Services& svc, FreeFormatInput& in, std::string_view file_name, int record,
                             MicrobialRecord& rec) {
  auto bad_record = [&](const std::string& what) { bad(svc, file_name, record, what); };
  static const char* const names[3] = {"element identifier", "transport mode", "node count"};
  rec = MicrobialRecord{};
  rec.record = record;
  std::string token;
  for (int k = 0; k < 3 + MIC_PAR_COUNT; ++k) {
    std::string field = k < 3 ? names[k] : "parameter P" + std::to_string(k - 2);
    if (!nextFreeToken(svc.files, MIC_PAR_UNIT, in, token)) {
      if (k == 0) return false;
      bad_record("end of file before the " + field + " (fewer records than element blocks)");
    }
    if (k == 0) rec.line = in.line_number;
    if (token.empty()) bad_record("the " + field + " is missing");
    bool ok = false;
    if (k == 0) ok = parseFreeInt(token, rec.element_id);
    else if (k == 1) ok = parseFreeInt(token, rec.mic_mode);
    else if (k == 2) ok = parseFreeInt(token, rec.mic_nodes);
    else ok = parseFreeReal(token, rec.mic_par[static_cast<std::size_t>(k - 3)]);
    if (!ok) bad_record("the " + field + " is " + freeNumberFault(token, k < 3) + ": " + token);
  }
  warnRestOfLine(svc, in, file_name, rec);
  skipRestOfLine(in);
  // Modes 2 and 3 are the two exchange variants of the transport; any other mode
  // would leave the transport's exchange terms undefined.
  if (rec.mic_mode != 1 && rec.mic_mode != 2 && rec.mic_mode != 3)
    bad_record("element " + std::to_string(rec.element_id) + " has transport mode " + std::to_string(rec.mic_mode) +
                 " (1: no transport, 2 or 3: transport)");
  return true;
}
