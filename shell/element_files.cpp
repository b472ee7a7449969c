// startElement, readElementOptions, openElementFiles, writeElementBlock.
#include "shell/element_files.h"

#include <algorithm>
#include <string>

#include "common/settings.h"
#include "format/format.h"
#include "input/element_index.h"
#include "output/writer.h"
#include "platform/fatal.h"
#include "shell/run_context.h"

// The threaded loop copies the previous block's context into e first, so the options are cleared
// here and the counters carry on. After the first block of a run that starts at 0, elements_done
// is 1, which that loop takes as the block's number.
void startElement(ElementContext& e) {
  e.diagnostics_on = false;
  e.print_option = 0;
  e.soil_slot = 1;
  ++e.elements_done;
  ++e.element_index;
}

namespace {

void readPrintOption(const BlockText& block, const ElementEntry& entry, ElementContext& e, Services& svc) {
  if (entry.print_status == 3) STOP(svc, " error - " + keyFault(block, elementName(entry), "PR", 0));
  if (entry.print_status == 0) e.print_option = entry.print_option;
}

void readOption3Name(const ElementEntry& entry, ElementContext& e, Services& svc) {
  if (!entry.has_fi) STOP(svc, " error: PRINT=3, but no file specified in PAR file ");
  e.opt3_file_name = entry.fi;
}

void openDiagnostics(Run& run) {
  if (!isOpen(run.files, DIAG_UNIT) && !openWrite(run.files, DIAG_UNIT, "diagno.out"))
    STOP(run.svc, " error - cannot create diagnostics file diagno.out: " + openFault(run.files));
  writeLine(run.files, DIAG_UNIT, "  Diagnostic output for run with:");
  writeLine(run.files, DIAG_UNIT, "     Parameter File: " + padded(run.cfg.par_file_name, 60));
  writeLine(run.files, DIAG_UNIT, "          Rain File: " + padded(run.cfg.rain_file_name, 60));
  writeLine(run.files, DIAG_UNIT, "");
}

void openOption3File(Run& run, const ElementContext& e) {
  const std::string& name = e.opt3_file_name;
  // Elements naming the same file in succession keep writing to it; another name goes on to
  // openWrite on the same unit.
  if (isOpen(run.files, OPT3_UNIT) && openName(run.files, OPT3_UNIT) == trimmedName(name)) return;
  if (!openWrite(run.files, OPT3_UNIT, name)) {
    writeLine(run.files, OUT_UNIT, " For print option 3, unable to open file specified as: " + padded(name, 60));
    STOP(run.svc, " unable to open file given for output option 3 ");
  }
}

}  // namespace

const ElementEntry& scannedEntry(const Run& run, const BlockText& block, int number, Services& svc) {
  const std::size_t k = static_cast<std::size_t>(number - 1);
  if (number < 1 || k >= run.elements.size())
    STOP(svc, " error - " + block.source + ": the plane block on line " + std::to_string(block.first_line) +
                  " was not there when the run read the file before its first element; the file changed during "
                  "the run: run it again");
  return run.elements[k];
}

void readElementOptions(const BlockText& block, const ElementEntry& entry, ElementContext& e, ElementFiles& files,
                        Services& svc) {
  readPrintOption(block, entry, e, svc);
  if (e.print_option == 4) {
    files.diagnostics = true;
    e.diagnostics_on = true;
    e.print_option = 2;
  }
  if (e.print_option == 3) {
    readOption3Name(entry, e, svc);
    files.option3 = true;
  }
}

void openElementFiles(Run& run, const ElementContext& e, const ElementFiles& files) {
  if (files.diagnostics) openDiagnostics(run);
  if (files.option3) openOption3File(run, e);
}

const MicrobialRecord& elementMicrobialRecord(Run& run, Services& svc, int block) {
  if (!run.mic_records.read)
    run.mic_records = readMicrobialRecords(svc, run.mic_input, trimmedName(run.cfg.mic_par_file_name),
                                           trimmedName(run.cfg.par_file_name), run.elements);
  return microbialRecordOf(svc, run.mic_records, run.elements, block);
}

void writeElementBlock(Run& run, const ElementResult& result, ArrayStore& store) {
  run.event_totals.area += result.totals.area;
  run.event_totals.outflow = result.totals.outflow;
  for (int k = 1; k <= 4; ++k) {
    float& rec = run.dt_record[static_cast<std::size_t>(k)];
    rec = std::min(rec, result.dt_min[static_cast<std::size_t>(k)]);
  }
  WRITER(run.writer, result, result.soil, run.elem, run.glob, run.cfg, store, run.svc, OPT3_UNIT);
  // Each element is on disk once written: a run stopped later keeps it, and
  // nothing of the elements after it.
  flushUnit(run.files, OUT_UNIT);
  flushUnit(run.files, MIC_OUT_UNIT);
  markWhole(run.files);
}

std::set<int> upstreamIds(const ElementIndex& blocks) {
  std::set<int> ids;
  for (const ElementEntry& e : blocks)
    if (e.has_up) ids.insert(e.up);
  return ids;
}

void releaseWrittenSeries(ArrayStore& store, Services& svc, const ElementEntry* written,
                          const std::set<int>& handed_down) {
  if (written == nullptr || handed_down.count(written->id)) return;
  CLKDROP(store, svc, written->id, "RA");
  CLKDROP(store, svc, written->id, "RO");
}
