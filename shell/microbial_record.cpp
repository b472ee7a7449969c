// Microbial parameter file records (called by the driver before each element).
#include "shell/microbial_record.h"

#include <string>

#include "input/free_format.h"
#include "platform/fatal.h"
#include "shell/run_context.h"

namespace {

// The reader's position lives with the run: one per run, reset by the header read.
FreeFormatInput& position(Run& run) { return run.mic_input; }

[[noreturn]] void bad(Run& run, const std::string& what) {
  STOP(run.svc, " error - microbial parameter file " + trimmedName(run.cfg.mic_par_file_name) + ", record " +
                std::to_string(run.elem.elements_done) + ": " + what);
}

}  // namespace

void readMicrobialHeader(Run& run) {
  FreeFormatInput& in = position(run);
  in = FreeFormatInput{};
  std::string token;
  if (!nextFreeToken(run.files, MIC_PAR_UNIT, in, token))
    STOP(run.svc, " error - microbial parameter file " + trimmedName(run.cfg.mic_par_file_name) +
                  " is empty: its first line must be a header");
  skipRestOfLine(in);
}

void readMicrobialRecord(Run& run) {
  FreeFormatInput& in = position(run);
  static const char* const names[3] = {"element identifier", "transport mode", "node count"};
  MicrobialRecord rec;
  std::string token;
  for (int k = 0; k < 3 + MIC_PAR_COUNT; ++k) {
    std::string field = k < 3 ? names[k] : "parameter P" + std::to_string(k - 2);
    if (!nextFreeToken(run.files, MIC_PAR_UNIT, in, token))
      bad(run, "end of file before the " + field + " (fewer records than element blocks)");
    if (token.empty()) bad(run, "the " + field + " is missing");
    bool ok = false;
    if (k == 0) ok = parseFreeInt(token, rec.element_id);
    else if (k == 1) ok = parseFreeInt(token, rec.mic_mode);
    else if (k == 2) ok = parseFreeInt(token, rec.mic_nodes);
    else ok = parseFreeReal(token, rec.mic_par[static_cast<std::size_t>(k - 3)]);
    if (!ok) bad(run, "the " + field + " is " + freeNumberFault(token, k < 3) + ": " + token);
  }
  skipRestOfLine(in);
  // Modes 2 and 3 are the two exchange variants of the transport; any other mode
  // would leave the transport's exchange terms undefined.
  if (rec.mic_mode != 1 && rec.mic_mode != 2 && rec.mic_mode != 3)
    bad(run, "element " + std::to_string(rec.element_id) + " has transport mode " + std::to_string(rec.mic_mode) +
                 " (1: no transport, 2 or 3: transport)");
  run.mic = rec;
}
