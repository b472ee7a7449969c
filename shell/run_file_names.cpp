// Names of the run's files in messages, and the outputs checked before the
// first is created (called by S2SHELL).
#include "shell/run_file_names.h"

#include <fstream>

#include "platform/fatal.h"
#include "shell/run_context.h"

namespace {

constexpr std::size_t BYTES_LOOKED_AT = 4096;  // of an existing output, for its first text

struct NamedFile {
  Named n;
  const char* what;
  const char* question;  // the dialogue's question for it
  const char* holds;     // what the line of sor.fil holds
};

constexpr NamedFile NAMED[] = {
    {Named::parameters, "parameter file", "Parameter file", "the name of the parameter file"},
    {Named::rainfall, "rainfall file", "Rainfall file", "the name of the rainfall file, or nothing for a run without rain"},
    {Named::microbial_parameters, "microbial parameter file", "Microbial parameter file",
     "the name of the microbial parameter file. A run without microbes needs one too: a header line and a record of "
     "mode 1 for each plane (ID 1 nodes and sixteen zeros), whose node count sets the plane's grid"},
    {Named::microbial_output, "microbial output file", "Microbial output file",
     "the name of the file the microbial rows go to"},
    {Named::output, "output file", "Output file", "the name of the output file"},
    {Named::multipliers, "multiplier file", "Multipliers", "y, n or the name of a multiplier file"},
};

const NamedFile& entry(Named n) {
  for (const NamedFile& f : NAMED)
    if (f.n == n) return f;
  return NAMED[0];
}

const std::string& nameOf(const RunConfig& c, Named n) {
  switch (n) {
    case Named::parameters: return c.par_file_name;
    case Named::rainfall: return c.rain_file_name;
    case Named::microbial_parameters: return c.mic_par_file_name;
    case Named::microbial_output: return c.mic_out_file_name;
    case Named::output: return c.out_file_name;
    case Named::multipliers: break;
  }
  return c.multiplier_answer;
}

// "line 3 of sor.fil is blank; it must hold ..."
std::string blankName(Named n, bool batch) {
  const NamedFile& f = entry(n);
  return namedWhere(n, batch) + " is blank; it must hold " + f.holds;
}

// Why a file cannot be created under this name ("" when it may be).
std::string createFault(const Run& run, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path p = resolvePath(run.files, name);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return "it is a folder, not a file";
  const fs::path folder = fs::absolute(p, ec).parent_path();
  if (!fs::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
  return "";
}

// The first line with text of an existing regular file ("" when it has none
// in its first bytes).
std::string firstText(const Run& run, const std::string& name) {
  std::error_code ec;
  const std::filesystem::path p = resolvePath(run.files, name);
  if (!std::filesystem::is_regular_file(p, ec)) return "";
  std::ifstream in(p, std::ios::binary);
  std::string head(BYTES_LOOKED_AT, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos) return line.substr(0, 60);
    at = end + 1;
  }
  return "";
}

// An output of an earlier run begins with its first line, or with the stop or
// error record a run that ended early left.
bool writtenByARun(const std::string& first, const char* begins) {
  return first.empty() || first.rfind(begins, 0) == 0 || first.rfind(" error - ", 0) == 0;
}

}  // namespace

std::string namedWhat(Named n) { return entry(n).what; }

std::string namedWhere(Named n, bool batch) {
  if (batch) return "line " + std::to_string(static_cast<int>(n)) + " of sor.fil";
  return std::string("the answer to ") + entry(n).question;
}

std::string cantOpen(const Run& run, Named n, bool batch) {
  const std::string name = trimmedName(nameOf(run.cfg, n));
  if (name.empty()) return "Can't open the " + namedWhat(n) + ": " + blankName(n, batch);
  return "Can't open " + name + ": " + openFault(run.files) + " (" + namedWhere(n, batch) + ", the " + namedWhat(n) + ")";
}

void checkOutputs(Run& run, bool batch) {
  struct Output {
    Named n;
    const char* begins;  // the first text the program writes into it
  };
  for (const Output o : {Output{Named::output, " SORVAN2 Version "}, Output{Named::microbial_output, "Plane Element"}}) {
    const std::string name = trimmedName(nameOf(run.cfg, o.n));
    const std::string lead = " error - cannot create " + namedWhat(o.n);
    if (name.empty()) STOP(run.svc, lead + ": " + blankName(o.n, batch));
    const std::string fault = createFault(run, name);
    if (!fault.empty()) STOP(run.svc, lead + " " + name + ": " + fault + " (" + namedWhere(o.n, batch) + ")");
    const std::string first = firstText(run, name);
    if (!writtenByARun(first, o.begins))
      STOP(run.svc, " error - " + namedWhat(o.n) + " " + name + " is a file no run wrote: it begins \"" + first +
                        "\", where the program begins its " + namedWhat(o.n) + " with \"" + std::string(o.begins) +
                        "\"; it may be an input named on the wrong line. Give the " + namedWhat(o.n) + " (" +
                        namedWhere(o.n, batch) + ") the name of a new file, or remove " + name + " if it may go");
  }
}
