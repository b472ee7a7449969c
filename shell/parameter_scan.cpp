// The parameter file before the run and the names of the run's files (called by S2SHELL).
#include "shell/parameter_scan.h"

#include <string>
#include <vector>

#include "input/block_keys.h"
#include "input/block_slips.h"
#include "input/reader.h"
#include "format/format.h"
#include "plane/plane_keys.h"
#include "sediment/sediment_keys.h"
#include "platform/fatal.h"
#include "shell/errors.h"
#include "shell/run_context.h"
#include "shell/s2main.h"
#include "soil/soil_keys.h"

namespace {

// Reads the parameter file once ahead of the run and settles whether the files to be written can
// coexist with those to be read. scanParameterFile goes through the blocks in file order, warns
// about their key words and leaves one entry per element block in run.elements. checkFileNames
// works from that list, because the print options decide which extra files a run writes, so the
// scan has to come first. A clash that would destroy an input or a shared output stops the run,
// while planes sharing one table file only draw a warning.
constexpr int BLOCK_NAME_WIDTH = 10;
constexpr const char* RUN_FILE = "sor.fil";
constexpr const char* MULT_FILE = "mult.fil";
constexpr const char* DIAG_FILE = "diagno.out";

void warnAll(Run& run, const BlockText& b, const std::string& where, const std::vector<std::string>& notes) {
  for (const std::string& n : notes) WARN(run.svc, b.source + ", " + where + ": " + n);
}

// The slips of a block's lines: warnings, and a stop at the first that would
// make the run read a value other than the one typed.
void checkSlips(Run& run, const BlockText& b, const std::string& where, const BlockKeyShape& shape) {
  for (const BlockSlip& s : blockSlips(b, shape)) {
    const std::string text = b.source + ", " + where + ": " + s.text;
    if (s.stop) STOP(run.svc, " error - " + text);
    WARN(run.svc, text);
  }
}

// The keys of a plane block with their number of values: the soil keys take
// one per layer, two with a THI other than 0.
BlockKeyShape planeShape(const BlockText& b, const std::vector<std::string_view>& keys) {
  BlockKeyShape shape;
  shape.keys = keys;
  shape.layered.assign(SOIL_LAYER_KEYS.begin(), SOIL_LAYER_KEYS.end());
  shape.lists.assign(SEDIMENT_CLASS_KEYS.begin(), SEDIMENT_CLASS_KEYS.end());
  float thi = 0.0f;
  int status = 0;
  GETR(b, "THI", 0, thi, status);
  shape.layers = status == 0 && thi != 0.0f ? 2 : 1;
  return shape;
}

// Print options a plane block may give: 0 nothing, 1 the block, 2 with the
// hydrograph table, 3 the table to the FI file, 4 diagnostics, 5 the block and a blank line.
constexpr int PRINT_OPTION_MAX = 5;

void checkPrintOption(Run& run, const BlockText& b, const ElementEntry& e) {
  if (e.print_option >= 0 && e.print_option <= PRINT_OPTION_MAX) return;
  STOP(run.svc, " error - " + b.source + ", " + elementName(e) + ": " + keyText(b, "PR", 0) +
                    " is no print option: PR is 0 (nothing), 1 (the element's block), 2 (the block and its "
                    "hydrograph table), 3 (the block, and the table in the file FI names), 4 (as 2, with "
                    "diagnostics in diagno.out) or 5 (the block and a blank line)");
}

// A file the run writes: what it is, whose it is and where its name comes from.
struct Output {
  std::string name;
  std::string kind;    // "output file", "print-option-3 file"
  std::string owner;   // "plane 3" for a plane's own file, else empty
  std::string source;  // "line 5 of sor.fil", "FI"; empty for a fixed name
  std::string what() const { return kind + (owner.empty() ? "" : " of " + owner); }
  std::string named() const { return what() + (source.empty() ? "" : " (" + source + ")"); }
};

}  // namespace

ElementEntry elementEntry(const BlockText& b) {
  ElementEntry e;
  e.line = b.first_line;
  GETI(b, "ID", 0, e.id, e.id_status);
  e.has_id = e.id_status == 0;
  GETI(b, "UP", 0, e.up, e.up_status);
  e.has_up = e.up_status == 0;
  GETI(b, "PR", 0, e.print_option, e.print_status);
  if (e.print_status != 0) e.print_option = 0;
  if (e.print_option == 3) {
    int len = 0, status = 0;
    GETS(b, "FI", 0, e.fi, NAME_WIDTH, len, status);
    e.has_fi = status == 0;
    if (e.has_fi) e.opt3_file = trimmedName(e.fi);
  }
  e.sediment_keys = sedimentKeysGiven(b);
  return e;
}

void scanParameterFile(Run& run) {
  static const std::vector<std::string_view> global_keys(GLOBAL_KEYS.begin(), GLOBAL_KEYS.end());
  static const std::vector<std::string_view> element_keys = [] {
    std::vector<std::string_view> k(ELEMENT_KEYS.begin(), ELEMENT_KEYS.end());
    k.insert(k.end(), PLANE_KEYS.begin(), PLANE_KEYS.end());
    k.insert(k.end(), SOIL_KEYS.begin(), SOIL_KEYS.end());
    k.insert(k.end(), SEDIMENT_KEYS.begin(), SEDIMENT_KEYS.end());
    return k;
  }();
  run.elements.clear();
  BlockText b;
  std::string name;
  int status = 0;
  READER(run.files, PAR_UNIT, b, name, BLOCK_NAME_WIDTH, status);
  run.global_scan = {};
  if (status == 0) {
    float t = 0.0f;
    int key_status = 0;
    GETR(b, "T", 0, t, key_status);
    run.global_scan.temperature = key_status == 0;
    std::string units;
    int len = 0;
    GETS(b, "U", 0, units, 1, len, key_status);
    run.global_scan.english = key_status == 0 && units[0] == 'E';
    warnAll(run, b, "global block", keyWarnings(b, global_keys, "global block"));
    checkSlips(run, b, "global block", BlockKeyShape{global_keys, {}, {}, 1});
  }
  while (status == 0) {
    READER(run.files, PAR_UNIT, b, name, BLOCK_NAME_WIDTH, status);
    if (status != 0) break;
    const ElementEntry e = elementEntry(b);
    // a run without sediment knows the sediment keys and names none of them
    const std::size_t told = CHAR2LOG(run.cfg.sediment_answer) ? element_keys.size()
                                                                : element_keys.size() - SEDIMENT_KEYS.size();
    warnAll(run, b, elementName(e), keyWarnings(b, element_keys, "plane block", told));
    checkSlips(run, b, elementName(e), planeShape(b, element_keys));
    checkPrintOption(run, b, e);
    for (const ElementEntry& o : run.elements)
      if (e.has_id && o.has_id && o.id == e.id)
        STOP(run.svc, " error - " + b.source + ": the plane blocks on lines " + std::to_string(o.line) + " and " +
                      std::to_string(e.line) + " both have ID = " + std::to_string(e.id) +
                      "; every plane needs an ID of its own");
    run.elements.push_back(e);
  }
  if (!openRead(run.files, PAR_UNIT, run.cfg.par_file_name))
    ERRXIT(run.svc, "S2shell", "Can't open " + run.cfg.par_file_name);
}

void warnIgnoredSedimentKeys(Run& run, bool batch) {
  if (run.cfg.simulate_sediment) return;
  const ElementEntry* first = nullptr;
  int others = 0;
  for (const ElementEntry& e : run.elements) {
    if (e.sediment_keys.empty()) continue;
    if (first == nullptr)
      first = &e;
    else
      ++others;
  }
  if (first == nullptr) return;
  const bool one = first->sediment_keys.find(" and ") == std::string::npos;
  std::string text = "parameter file " + trimmedName(run.cfg.par_file_name) + ", " + elementName(*first) + ": " +
                     first->sediment_keys + (one ? " is a sediment key" : " are sediment keys") +
                     " and the run simulates no sediment: " + (one ? "it is" : "they are") + " ignored";
  if (others > 0)
    text += ", as are those of " + std::to_string(others) + " more plane" + (others > 1 ? "s" : "");
  text += std::string("; answer y to the sediment question") + (batch ? " (line 10 of sor.fil)" : "") +
          " to simulate erosion and sediment";
  WARN(run.svc, text);
}

bool anySedimentKeys(const Run& run) {
  for (const ElementEntry& e : run.elements)
    if (!e.sediment_keys.empty()) return true;
  return false;
}

void checkFileNames(Run& run, bool batch) {
  const RunConfig& c = run.cfg;
  struct Input {
    std::string name, what;
  };
  std::vector<Input> inputs = {{trimmedName(c.par_file_name), "parameter file"},
                               {trimmedName(c.rain_file_name), "rainfall file"},
                               {trimmedName(c.mic_par_file_name), "microbial parameter file"}};
  // An answer longer than one character is a file name, the same test takeMultipliers uses; a lone
  // "y" or "n" names no input.
  if (rtrim(c.multiplier_answer).size() > 1) inputs.push_back({trimmedName(c.multiplier_answer), "multiplier file"});
  inputs.push_back({RUN_FILE, "run file sor.fil, which every run rewrites"});
  inputs.push_back({MULT_FILE, "multiplier file mult.fil, which every run rewrites"});

  std::vector<Output> outputs = {
      {trimmedName(c.out_file_name), "output file", "", batch ? "line 5 of sor.fil" : "the answer to Output file"},
      {trimmedName(c.mic_out_file_name), "microbial output file", "",
       batch ? "line 4 of sor.fil" : "the answer to Microbial output file"}};
  bool diagnostics = false;
  for (const ElementEntry& e : run.elements) diagnostics = diagnostics || e.print_option == 4;
  if (diagnostics) outputs.push_back({DIAG_FILE, "diagnostics file", "the planes with PR = 4", ""});
  // Outputs below this index belong to the run as a whole, those from it on to single planes. Both
  // loops below rely on this order, so a new run-wide output must be added above this line.
  const std::size_t fixed = outputs.size();
  for (const ElementEntry& e : run.elements)
    if (e.print_option == 3 && !e.opt3_file.empty())
      outputs.push_back({e.opt3_file, "print-option-3 file", elementName(e), "FI"});

  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const Output& o = outputs[k];
    const std::string lead = " error - " + o.kind + " " + o.name;
    // An input name can be blank, since a run may go without a rainfall file, and a blank name is
    // not compared.
    for (const Input& in : inputs)
      if (!in.name.empty() && sameFile(run.files, o.name, in.name))
        STOP(run.svc, lead + " is the " + in.what + ": give the " + o.named() + " another name");
    // Compares each output with the run-wide ones before it. With two of these, output 3 is
    // checked against 0 and 1 but not against 2, because two planes sharing a table file are not
    // fatal and are left to the loop below.
    for (std::size_t j = 0; j < std::min(k, fixed); ++j)
      if (sameFile(run.files, o.name, outputs[j].name))
        STOP(run.svc, " error - " + outputs[j].kind + " " + outputs[j].name + " is also the " + o.what() + ": give the " +
                      outputs[j].named() + " and the " + o.named() + " different names");
  }

  // Print-option-3 tables of several planes in one file: the driver opens the
  // file anew for each plane, so only the table of the last one stays.
  std::vector<bool> told(outputs.size(), false);
  for (std::size_t k = fixed; k < outputs.size(); ++k) {
    if (told[k]) continue;
    std::vector<std::size_t> group = {k};
    for (std::size_t j = k + 1; j < outputs.size(); ++j)
      if (sameFile(run.files, outputs[k].name, outputs[j].name)) {
        group.push_back(j);
        // Marks the later members of a group so that one shared file gives one warning. If outputs
        // 2, 3 and 4 are the same file, k = 2 gathers all three and the loop then skips 3 and 4.
        told[j] = true;
      }
    if (group.size() < 2) continue;
    std::string planes;
    for (std::size_t n = 0; n < group.size(); ++n)
      planes += (n == 0 ? "" : (n + 1 == group.size() ? " and " : ", ")) + outputs[group[n]].owner;
    WARN(run.svc, "parameter file " + trimmedName(c.par_file_name) + ": " + planes +
                  " write their print-option-3 tables to one file, " + outputs[k].name +
                  " (FI): it will hold only the table of " + outputs[group.back()].owner + ", the last of them");
  }
}
