// S2SHELL — run configuration shell (called by main).
#include "shell/s2shell.h"

#include <exception>
#include <string>

#include "input/free_format.h"
#include "format/format.h"
#include "platform/stop.h"
#include "platform/fatal.h"
#include "shell/errors.h"
#include "shell/parameter_scan.h"
#include "shell/run_context.h"
#include "shell/run_file_names.h"
#include "shell/s2main.h"

namespace {

// Gathers the configuration of a run, opens its files, hands over to the driver and turns every
// way of ending into an exit status. The answers come from sor.fil or the console and are kept as
// blank-filled text in run.cfg; numbers and switches are derived from that text, which is also
// what gets written back for the next run. Names are checked before an output is opened, and the
// multipliers are read before their file is rewritten. Fatal stops travel as exceptions to
// RUN_SORVAN2, which reports those not yet shown and closes the channels.
constexpr const char* RUN_FILE = "sor.fil";
constexpr const char* MULT_FILE = "mult.fil";

// One interactive answer, cut or blank-filled to the field width.
std::string ask(Run& run, std::string_view prompt, int width) {
  consolePrompt(run.console, prompt);
  return padded(consoleRead(run.console), width);
}

// Why an answer holds no number: "not a number", or "out of range" beyond single precision.
std::string numberFault(std::string_view answer) { return freeNumberFault(firstFreeValue(answer), false); }

// Lines 1..11 of the run file are required; 12 and 13 default to "n".
void readRunFile(Run& run) {
  RunConfig& c = run.cfg;
  struct Field {
    std::string* text;
    int width;
  };
  // The position in this table is the line number less one. The order differs from that of the
  // console questions and must match the lines rewriteRunFile writes, or the next run would read
  // its answers into the wrong fields.
  const Field fields[13] = {{&c.par_file_name, NAME_WIDTH},       {&c.rain_file_name, NAME_WIDTH},
                            {&c.mic_par_file_name, MIC_NAME_WIDTH}, {&c.mic_out_file_name, MIC_NAME_WIDTH},
                            {&c.out_file_name, NAME_WIDTH},       {&c.run_title, TITLE_WIDTH},
                            {&c.duration_text, SHORT_TEXT_WIDTH}, {&c.dt_text, SHORT_TEXT_WIDTH},
                            {&c.courant_answer, 1},               {&c.sediment_answer, 1},
                            {&c.multiplier_answer, NAME_WIDTH},   {&c.tabular_answer, 1},
                            {&c.api_text, SHORT_TEXT_WIDTH}};
  std::string line;
  for (int k = 0; k < 13; ++k) {
    if (readLine(run.files, RUNFILE_UNIT, line)) {
      *fields[k].text = padded(line, fields[k].width);
    } else if (k >= 11) {
      *fields[k].text = padded("n", fields[k].width);
    } else {
      closeUnit(run.files, RUNFILE_UNIT);
      // k lines have been read when line k + 1 is missing, so k is the last line present; an empty
      // file reports 0.
      STOP(run.svc, " error - run file sor.fil ends after line " + std::to_string(k) +
                    "; it needs at least 11 lines");
    }
  }
  closeUnit(run.files, RUNFILE_UNIT);
}

// Asks in an order of its own, with the microbial files last, and stores by field name. The
// answers are only checked later, by the same code that checks those of sor.fil.
void askConfiguration(Run& run) {
  RunConfig& c = run.cfg;
  c.par_file_name = ask(run, "            Parameter file: ", NAME_WIDTH);
  c.rain_file_name = ask(run, "             Rainfall file: ", NAME_WIDTH);
  c.out_file_name = ask(run, "               Output file: ", NAME_WIDTH);
  c.run_title = ask(run, "               Description: ", TITLE_WIDTH);
  c.duration_text = ask(run, "            Duration (min): ", SHORT_TEXT_WIDTH);
  c.dt_text = ask(run, "           Time step (min): ", SHORT_TEXT_WIDTH);
  c.courant_answer = ask(run, " Courant Adjustment? (y/n): ", 1);
  c.sediment_answer = ask(run, "           Sediment? (y/n): ", 1);
  c.multiplier_answer = ask(run, "   Multipliers? (y/n/file): ", NAME_WIDTH);
  c.tabular_answer = ask(run, "    Tabular Summary? (y/n): ", 1);
  c.api_text = ask(run, " API Initializing? (val/n): ", SHORT_TEXT_WIDTH);
  c.mic_par_file_name = ask(run, "  Microbial parameter file: ", MIC_NAME_WIDTH);
  c.mic_out_file_name = ask(run, "     Microbial output file: ", MIC_NAME_WIDTH);
}

// Lines after the seventh of a multiplier file: a multiplier nobody reads.
void warnMultiplierLinesPastSeven(Run& run, std::string_view name) {
  std::string line;
  int k = 7;
  while (readLine(run.files, RUNFILE_UNIT, line)) {
    ++k;
    if (rtrim(line).empty()) continue;
    WARN(run.svc, "multiplier file " + trimmedName(name) + ": line " + std::to_string(k) + " holds " +
                      std::string(rtrim(line)) + ", but the file has 7 multipliers, one a line (Ks, Manning/Chezy, "
                      "CV, G, interception, soil cohesion, rain splash): the run ignores every line after the seventh");
    return;
  }
}

// Seven multiplier lines of a multiplier file already open on the run-file channel.
void readMultiplierFile(Run& run, std::string_view name) {
  std::string line;
  for (int k = 0; k < 7; ++k) {
    if (!readLine(run.files, RUNFILE_UNIT, line)) {
      closeUnit(run.files, RUNFILE_UNIT);
      STOP(run.svc, " error - multiplier file " + trimmedName(name) + " ends after line " + std::to_string(k) +
                    "; it needs 7 lines");
    }
    run.cfg.mult_text[static_cast<std::size_t>(k)] = padded(line, SHORT_TEXT_WIDTH);
  }
  warnMultiplierLinesPastSeven(run, name);
  closeUnit(run.files, RUNFILE_UNIT);
}

void askMultipliers(Run& run) {
  static const char* const prompts[7] = {
      "            Ks multiplier (0-1): ", " Manning/Chezy multiplier (0-1): ", "            CV multiplier (0-1): ",
      "             G multiplier (0-1): ", "  Interception multiplier (0-1): ", " Soil cohesion multiplier (0-1): ",
      "   Rain splash multiplier (0-1): "};
  for (int k = 0; k < 7; ++k) run.cfg.mult_text[static_cast<std::size_t>(k)] = ask(run, prompts[k], SHORT_TEXT_WIDTH);
}

// Multipliers scale a plane's keys: Ks must keep its soils (0 or less would
// make every plane impervious), CV and the interception depth may be switched
// off by 0 but not turned negative. (A G multiplier of 0 or less stops at the
// first plane that has a KS.)
void checkMultiplierRanges(Run& run, const char* const names[7]) {
  const RunConfig& c = run.cfg;
  struct Range {
    int k;
    float value;
    bool zero_allowed;
    const char* why;
  };
  const Range ranges[] = {
      {0, c.mult_ks, false, "a Ks multiplier of 0 or less would make every plane impervious"},
      {2, c.mult_cv, true, "0 makes every conductivity uniform"},
      {4, c.mult_intercept, true, "0 removes every canopy"},
  };
  for (const Range& r : ranges) {
    if (r.zero_allowed ? r.value >= 0.0f : r.value > 0.0f) continue;
    const std::string& t = c.mult_text[static_cast<std::size_t>(r.k)];
    STOP(run.svc, " error - " + std::string(names[r.k]) + " multiplier must be " +
                      (r.zero_allowed ? "0 or more" : "greater than 0") + ": " + std::string(rtrim(t)) + "; " + r.why);
  }
}

void takeMultipliers(Run& run, bool batch) {
  RunConfig& c = run.cfg;
  std::string_view answer = rtrim(c.multiplier_answer);
  if (answer.size() > 1) {
    if (!openRead(run.files, RUNFILE_UNIT, c.multiplier_answer))
      ERRXIT(run.svc, "S2shell", cantOpen(run, Named::multipliers, batch));
    readMultiplierFile(run, c.multiplier_answer);
  } else if (!CHAR2LOG(c.multiplier_answer)) {
    c.mult_text.fill(padded("1.0", SHORT_TEXT_WIDTH));
  } else {
    bool previous = false;
    if (fileExists(run.files, MULT_FILE)) {
      consolePrompt(run.console, " Use previous multipliers? ");
      previous = CHAR2LOG(consoleRead(run.console).substr(0, 1));
    }
    if (previous) {
      if (!openRead(run.files, RUNFILE_UNIT, MULT_FILE))
        ERRXIT(run.svc, "S2shell", "Can't open mult.fil: " + openFault(run.files));
      readMultiplierFile(run, MULT_FILE);
    } else {
      askMultipliers(run);
    }
  }
  static const char* const names[7] = {"Ks", "Manning/Chezy", "CV", "G", "interception", "soil cohesion",
                                       "rain splash"};
  float* values[7] = {&c.mult_ks,        &c.mult_rough,    &c.mult_cv,    &c.mult_g,
                      &c.mult_intercept, &c.mult_cohesion, &c.mult_splash};
  for (int k = 0; k < 7; ++k) {
    const std::string& t = c.mult_text[static_cast<std::size_t>(k)];
    const std::string comma = decimalCommaFault(t);
    if (!comma.empty()) STOP(run.svc, " error - " + std::string(names[k]) + " multiplier " + comma);
    if (!freeFormatReal(t, *values[k]))
      STOP(run.svc, " error - " + std::string(names[k]) + " multiplier is " + numberFault(t) + ": " + std::string(rtrim(t)));
  }
  checkMultiplierRanges(run, names);
}

void rewriteRunFile(Run& run) {
  const RunConfig& c = run.cfg;
  if (!openReplace(run.files, RUNFILE_UNIT, RUN_FILE))
    STOP(run.svc, " error - cannot write run file sor.fil: " + openFault(run.files));
  const std::string lines[13] = {std::string(rtrim(c.par_file_name)), std::string(rtrim(c.rain_file_name)),
                                 c.mic_par_file_name,                 c.mic_out_file_name,
                                 std::string(rtrim(c.out_file_name)), c.run_title,
                                 c.duration_text,                     c.dt_text,
                                 c.courant_answer,                    c.sediment_answer,
                                 std::string(rtrim(c.multiplier_answer)), c.tabular_answer,
                                 c.api_text};
  for (const std::string& l : lines) writeLine(run.files, RUNFILE_UNIT, l);
  closeUnit(run.files, RUNFILE_UNIT);
  if (!openReplace(run.files, RUNFILE_UNIT, MULT_FILE))
    STOP(run.svc, " error - cannot write multiplier file mult.fil: " + openFault(run.files));
  for (const std::string& t : c.mult_text) writeLine(run.files, RUNFILE_UNIT, t);
  closeUnit(run.files, RUNFILE_UNIT);
}

void writeRunHeader(Run& run) {
  const RunConfig& c = run.cfg;
  auto out = [&](std::string_view a, std::string_view b = {}) {
    std::string l(a);
    l.append(b);
    writeLine(run.files, OUT_UNIT, l);
  };
  out(" SORVAN2 Version ", c.version_text);
  out("");
  out(" Title: ", c.run_title);
  out("");
  out(" Parameter File Used....... ", rtrim(c.par_file_name));
  out(" Rainfall File Used........ ", rtrim(c.rain_file_name));
  out("");
  out(" Length of Run, minutes.... ", c.duration_text);
  out(" Time Step, minutes........ ", c.dt_text);
  out(" Use Courant criteria?..... ", c.courant_answer);
  out(" Simulate Sed. Transport?.. ", c.sediment_answer);
  out(" Multiplier file (if any).. ", rtrim(c.multiplier_answer));
  out(" Tabular Summary?.......... ", c.tabular_answer);
  out(" API Initializing?......... ", c.api_text);
  out("");
  out(" Multipliers Used:");
  out("");
  static const char* const captions[7] = {" Saturated Conductivity... ", " Manning n................ ",
                                          " CV of Ksat............... ", " Capillary Drive Coeff.... ",
                                          " Intercepted Depth........ ", " Sediment Cohesion Coeff.. ",
                                          " Sediment Splash Coeff.... "};
  for (int k = 0; k < 7; ++k) out(captions[k], c.mult_text[static_cast<std::size_t>(k)]);
  out("");
  if (c.simulate_sediment && !run.global_scan.temperature && anySedimentKeys(run)) {
    out(run.global_scan.english ? " Sediment settles in water at 68 deg F: the global block gives no temperature T"
                                  : " Sediment settles in water at 20 deg C: the global block gives no temperature T");
    out("");
  }
}

// The inputs opened, the answers read and the names of the outputs checked,
// all before anything is written.
void takeConfiguration(Run& run, bool batch) {
  RunConfig& c = run.cfg;
  if (!openRead(run.files, PAR_UNIT, c.par_file_name)) ERRXIT(run.svc, "S2shell", cantOpen(run, Named::parameters, batch));
  c.rain_unit = RAIN_UNIT;
  if (!openRead(run.files, RAIN_UNIT, c.rain_file_name)) {
    if (!rtrim(c.rain_file_name).empty()) ERRXIT(run.svc, "S2shell", cantOpen(run, Named::rainfall, batch));
    c.rain_unit = -1;
  }
  if (!openRead(run.files, MIC_PAR_UNIT, c.mic_par_file_name))
    ERRXIT(run.svc, "S2shell", cantOpen(run, Named::microbial_parameters, batch));
  // Everything the outputs could clash with is known before the first of them is opened.
  scanParameterFile(run);
  checkFileNames(run, batch);

  if (!freeFormatReal(c.duration_text, c.duration_min))
    STOP(run.svc, " error - duration of the run is " + numberFault(c.duration_text) + ": " + std::string(rtrim(c.duration_text)));
  if (!freeFormatReal(c.dt_text, c.dt_min))
    STOP(run.svc, " error - time step is " + numberFault(c.dt_text) + ": " + std::string(rtrim(c.dt_text)));
  c.use_courant = CHAR2LOG(c.courant_answer);
  c.simulate_sediment = CHAR2LOG(c.sediment_answer);
  c.tabular_summary = CHAR2LOG(c.tabular_answer);
  warnIgnoredSedimentKeys(run, batch);
  c.api_on = freeFormatReal(c.api_text, c.api_value);
  if (!c.api_on) c.api_value = 0.0f;
  // The antecedent water is a depth: none is 0 (or n), never less.
  if (c.api_value < 0.0f)
    STOP(run.svc, " error - API value must be 0 or more: " + std::string(rtrim(c.api_text)) +
                      "; the initial soil wetness (line 13 of sor.fil) is a depth of water, mm (in), or n for none");
  takeMultipliers(run, batch);
  checkOutputs(run, batch);
}

// The message of a stop nobody has written yet: a write that failed, or a stop
// signal. After a signal the reports go back to their last whole block and
// record the stop as their last line.
void reportStop(Run& run, const RunStop& s) {
  consoleLine(run.console, s.what());
  if (s.status < SIGNAL_STATUS_BASE) return;
  cutToWhole(run.files);
  for (int unit : {OUT_UNIT, MIC_OUT_UNIT, DIAG_UNIT}) {
    if (!isOpen(run.files, unit)) continue;
    try {
      writeLine(run.files, unit, "");
      writeLine(run.files, unit, "");
      writeLine(run.files, unit, s.what());
    } catch (const RunStop&) {
      // the file cannot take it: the console has it
    }
  }
}

}  // namespace

void S2SHELL(Run& run) {
  RunConfig& c = run.cfg;
  c.version_text = padded(VERSION_TEXT, 20);
  consoleLine(run.console, "");
  consoleLine(run.console, "  SORVAN2");
  consoleLine(run.console, "  Version " + c.version_text);
  consoleLine(run.console, "");

  const bool batch = fileExists(run.files, RUN_FILE);
  if (batch) {
    if (!openRead(run.files, RUNFILE_UNIT, RUN_FILE))
      ERRXIT(run.svc, "S2shell", "Can't open sor.fil: " + openFault(run.files));
    readRunFile(run);
  } else {
    askConfiguration(run);
  }
  takeConfiguration(run, batch);

  // Every input is open and every name checked before the first output is
  // created: a name on the wrong line of sor.fil stops the run, not an input.
  if (!openWrite(run.files, OUT_UNIT, c.out_file_name))
    ERRXIT(run.svc, "S2shell", cantOpen(run, Named::output, batch));
  rewriteRunFile(run);

  if (c.rain_unit == -1) c.rain_file_name = padded("None", NAME_WIDTH);
  writeRunHeader(run);
  flushUnit(run.files, OUT_UNIT);
  markWhole(run.files);

  if (!openWrite(run.files, MIC_OUT_UNIT, c.mic_out_file_name))
    STOP(run.svc, " error - cannot create microbial output file " + trimmedName(c.mic_out_file_name) + ": " +
                      openFault(run.files));

  S2MAIN(run);

  closeUnit(run.files, MIC_PAR_UNIT);
  closeUnit(run.files, MIC_OUT_UNIT);
}

// The outermost frame of a run: the exceptions caught here become a status, so main gets a number
// to return. Cleanup follows the handlers and is shared by the normal end and the failed ones.
int RUN_SORVAN2(Run& run) {
  int status = 0;
  try {
    S2SHELL(run);
  } catch (const RunStop& s) {
    status = s.status;
    // A stop whose message was already written carries shown, which keeps it from appearing twice.
    if (!s.shown) reportStop(run, s);
  } catch (const std::bad_alloc&) {
    consoleLine(run.console, " error - out of memory");
    status = 1;
  } catch (const std::exception& e) {
    consoleLine(run.console, std::string(" error - ") + e.what());
    status = 1;
  }
  closeAll(run.files);
  // Warnings and messages that never reached the user make no sound run.
  if (!consoleFlush(run.console) && status == 0) status = 1;
  return status;
}
