// S2MAIN — simulation driver (called by S2SHELL once all files are open).
#include "shell/s2main.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "input/array_store.h"
#include "input/free_format.h"
#include "input/reader.h"
#include "format/format.h"
#include "output/labels.h"
#include "output/writer.h"
#include "shell/element_processes.h"
#include "plane/plane_parts.h"
#include "rain/rain_gauges.h"
#include "platform/fatal.h"
#include "shell/element_files.h"
#include "shell/element_jobs.h"
#include "shell/errors.h"
#include "microbes/microbial_record.h"
#include "microbes/transport.h"
#include "shell/parameter_scan.h"
#include "shell/run_context.h"
#include "shell/time_grid.h"

namespace {

// Carries one event from the checked configuration to the summary. S2MAIN fixes the time grid,
// reads the global block for the unit system and water properties, prepares the array store and
// the rain, then has the element blocks run either on threads or in turn. All of it passes through
// the shared Run: the block read last, the global settings and the plane's result are left there
// by one step for the next. The parameter file must stand at its first line on entry, because
// blocks are taken strictly in file order.
constexpr const char* GLOBAL_BLOCK = "global block";

// A value of the global block that is there but is no number stops the run.
void requireNumber(Run& run, int status, const char* key, std::string_view lead = " error - ") {
  // Status 3 means the key is there but its value is no number. Other statuses pass through, so
  // the caller decides whether a missing key is fatal, as for C, or takes a default, as for NE and
  // T.
  if (status == 3) STOP(run.svc, std::string(lead) + keyFault(run.block, GLOBAL_BLOCK, key, 0));
}

// Temperatures of running water [deg C]. Outside them the viscosity law is
// taken beyond its water; below WATER_C_LAW_MIN its denominator turns negative.
constexpr float WATER_C_MIN = 0.0f;
constexpr float WATER_C_MAX = 100.0f;
constexpr float WATER_C_LAW_MIN = -40.0f;

void checkWaterTemperature(Run& run, const GlobalSettings& g) {
  if (g.temperature_c >= WATER_C_MIN && g.temperature_c <= WATER_C_MAX) return;
  const std::string text = run.block.source + ", " + GLOBAL_BLOCK + ": " + keyText(run.block, "T", 0) +
                           " is no temperature of running water: T is in degrees " +
                           (g.unit_system == 2 ? "F, 32 to 212, in an English run" : "C, 0 to 100, in a metric run");
  if (g.temperature_c < WATER_C_LAW_MIN) STOP(run.svc, " error - " + text);
  WARN(run.svc, text + "; the run goes on with it");
}

void readGlobalBlock(Run& run) {
  GlobalSettings& g = run.glob;
  std::string name;
  int status = 0;
  READER(run.files, PAR_UNIT, run.block, name, BLOCK_NAME_WIDTH, status);
  if (status != 0) STOP(run.svc, " error - invalid global block: " + blockFault(run.block));

  GETR(run.block, "C", 0, g.char_length, status);
  requireNumber(run, status, "C", " error - char. length not found: ");
  if (status != 0) STOP(run.svc, " error - char. length not found");
  int ne = 0;
  GETI(run.block, "NE", 0, ne, status);
  requireNumber(run, status, "NE");
  g.nele = status == 0 ? ne : 0;

  std::string u;
  int len = 0;
  GETS(run.block, "U", 0, u, 1, len, status);
  if (status != 0) STOP(run.svc, " error - units not specified");
  if (u[0] == 'M') {  // values come back upper case
    g.unit_system = 1;
    g.length_label = "m.";
    g.depth_label = "mm";
    g.depth_per_length = 1000.0f;
    g.area_per_ha = 10000.0f;
  } else if (u[0] == 'E') {
    g.unit_system = 2;
    g.length_label = "ft";
    g.depth_label = "in";
    g.depth_per_length = 12.0f;
    g.area_per_ha = 43560.0f;
  } else {
    STOP(run.svc, " error - units not recognized: " + run.block.source + ", global block: " + keyText(run.block, "U", 0) +
                      "; UNITS must begin with m (metric) or e (english)");
  }
  PROGST(run, 1);

  std::string chr;
  GETS(run.block, "CHR", 0, chr, 1, len, status);  // a yes/no answer nobody uses

  float t = 0.0f;
  GETR(run.block, "T", 0, t, status);
  requireNumber(run, status, "T");
  g.temperature_read = status == 0 ? t : 0.0f;
  g.temperature_c = g.temperature_read;
  g.viscosity = 0.0f;
  // A temperature is given when T is there: 0 is 0 deg C (or F), no "absent".
  if (status == 0) {
    if (g.unit_system == 2) g.temperature_c = (g.temperature_read - 32.0f) * 5.0f / 9.0f;
    checkWaterTemperature(run, g);
    g.viscosity = waterViscosity(g.temperature_c);
    if (g.unit_system == 2) g.viscosity *= 10.76496f;  // ft^2 per m^2
  }
  // grains settle at the water's temperature, or at SEDIMENT_WATER_C without one (the header says so)
  run.sediment = SedimentSetting{.mult_cohesion = run.cfg.mult_cohesion,
                                 .mult_splash = run.cfg.mult_splash,
                                 .viscosity = waterViscosity(status == 0 ? g.temperature_c : SEDIMENT_WATER_C),
                                 .unit_system = g.unit_system};
}

// The hand-offs of the planes that ran, by ID, until the plane whose UP names
// each has taken it in (only those of the planes some block names as UP).
struct Outlets {
  std::set<int> taken;
  std::map<int, OutletHandoff> waiting;
  const ElementEntry* written = nullptr;  // the element written last, whose series the next one lets go
};

// One element block, run on the run's own states (the element loop of --threads 1).
void runElement(Run& run, Outlets& outlets) {
  ElementContext& e = run.elem;
  startElement(e);
  const ElementEntry& entry = scannedEntry(run, run.block, e.elements_done, run.svc);
  ElementFiles files;
  readElementOptions(run.block, entry, e, files, run.svc);
  openElementFiles(run, e, files);

  run.mic = elementMicrobialRecord(run, run.svc, run.elem.elements_done);
  e.element_id = run.mic.element_id;
  releaseWrittenSeries(run.store, run.svc, outlets.written, outlets.taken);
  writeMicrobialHeader(run.svc, run.mic, run.glob.unit_system);

  // the outflow it takes in is the one its UP names, if that plane has run and
  // no other plane has taken it; it is let go once the plane has run
  std::map<int, OutletHandoff>::node_type upstream;
  if (entry.has_up) upstream = outlets.waiting.extract(entry.up);
  const OutletHandoff* up = upstream ? &upstream.mapped() : nullptr;
  // the processes its water carries, each on a state of its own
  const ElementProcesses processes = elementProcesses(run.mic, run.cfg, run.sediment, entry, up);
  PlaneParts parts{run.plane,    run.soil,   run.store, run.elem, run.block, entry,    up,
                   run.elements, run.gauges, run.mic,   run.glob, run.cfg,   run.svc, processes.list};
  OutletHandoff own = PLANE(parts);
  upstream = {};
  e.element_id = entry.id;  // the writer names the element by its block's ID
  writeElementBlock(run, run.plane.result, run.store);
  outlets.written = &entry;
  if (entry.has_id && outlets.taken.count(entry.id)) outlets.waiting[entry.id] = std::move(own);
}

// The element blocks one after another, each run to its end before the next is read.
void runElementsInTurn(Run& run) {
  Outlets outlets;
  outlets.taken = upstreamIds(run.elements);
  for (;;) {
    std::string name;
    int status = 0;
    READER(run.files, PAR_UNIT, run.block, name, BLOCK_NAME_WIDTH, status);
    if (status == 1) break;
    if (status != 0) STOP(run.svc, " error - invalid input block: " + blockFault(run.block));
    runElement(run, outlets);
  }
  // A run of no element would end with status 0 and a summary of nothing.
  if (run.elem.elements_done == 0)
    STOP(run.svc, " error - " + run.block.source + " has no element block: after the global block it needs a "
                  "block BEGIN PLANE ... END for each plane");
}

}  // namespace

float waterViscosity(float celsius) {
  return 1.7756e-6f / (1.0f + 0.03368f * celsius + 0.000221f * celsius * celsius);
}

void S2MAIN(Run& run) {
  RunConfig& c = run.cfg;
  GlobalSettings& g = run.glob;
  readMicrobialHeader(run.svc, run.mic_input, trimmedName(run.cfg.mic_par_file_name));
  run.event_totals = EventTotals{};

  // The time grid must hold at least two points and stay a size a run can store.
  if (!(c.dt_min > 0.0f)) STOP(run.svc, " error - time step must be positive: " + std::string(rtrim(c.dt_text)));
  if (!(c.duration_min > 0.0f))
    STOP(run.svc, " error - duration of the run must be positive: " + std::string(rtrim(c.duration_text)));
  if (c.dt_min > c.duration_min)
    STOP(run.svc, " error - time step " + std::string(firstFreeValue(c.dt_text)) + " min is longer than the duration " +
                  std::string(firstFreeValue(c.duration_text)) + " min; a run needs at least one time step");
  if (timeGridSteps(c.duration_min, c.dt_min).steps + 1.0 > static_cast<double>(MAX_TIME_POINTS))
    STOP(run.svc, " error - duration / time step gives more than " + std::to_string(MAX_TIME_POINTS) +
                  " time points");
  g.nlast = timeGridPoints(c.duration_min, c.dt_min);
  const std::string short_run = timeGridWarning(firstFreeValue(c.duration_text), firstFreeValue(c.dt_text),
                                                c.duration_min, c.dt_min);
  if (!short_run.empty()) WARN(run.svc, short_run);
  g.dt_s = c.dt_min * 60.0f;

  readGlobalBlock(run);

  if (c.api_on) {
    WRITE1(run.writer, run.svc, "");
    WRITE1(run.writer, run.svc, "");
    std::string l = " Run uses API option with value of ";
    putF(l, c.api_value, 6, 2);
    l += " " + g.depth_label;
    writeLine(run.files, OUT_UNIT, l);
    g.api_length = c.api_value / g.depth_per_length;
  } else {
    g.api_length = -0.001f;
  }

  WRTLAB(run.writer, run.glob, OUT_UNIT);
  CLERK(run.store, g.nlast);
  RAIN(run.gauges, run.block, c.rain_unit, c, g, run.svc);

  markWhole(run.files);  // the lines before the first element
  for (int k = 1; k <= 4; ++k) run.dt_record[static_cast<std::size_t>(k)] = g.dt_s;
  run.elem.elements_done = 0;
  run.elem.element_index = 0;

  // More threads than element blocks would wait for nothing.
  const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(run.threads), run.elements.size()));
  if (threads <= 1 || !runElementsAtOnce(run, threads)) runElementsInTurn(run);

  WRTSUM(run.writer, run.event_totals, run.dt_record, run.elem, run.glob, run.cfg, run.store, run.svc);
}
