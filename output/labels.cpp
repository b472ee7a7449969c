// WRTLAB, FMT10, FINTGS and the line writers (called by the driver and the writers).
#include "output/labels.h"

#include <cmath>

#include "format/format.h"

const char* const kind_names[8] = {"   Plane", " Channel", "   Pipe ", "   Pond ",
                                   "Compound", "  Inject", "  Urban ", "Overbank"};

void WRTLAB(WriterState& w, const GlobalSettings& glob, int channel) {
  w.out_unit = channel;
  w.dt_min = glob.dt_s / 60.0f;
  UnitLabels& l = w.labels;
  if (glob.unit_system == 1) {
    l = {"ha", " m^2", "mm", "cu m ", "cu m /s", "mm/hr", "kg/s", "kg", "t/ha"};
  } else {
    l = {"ac", "ft^2", "in", "cu ft", "cu ft/s", "in/hr", "lb/s", "lb", "ton/ac"};
  }
  if (w.dt_min >= 10.0f) {
    w.time_decimals = 0;
  } else if (w.dt_min >= 1.0f) {
    w.time_decimals = 1;
  } else {
    w.time_decimals = 2;
  }
  w.time_fmt = padded("(f10." + std::to_string(w.time_decimals) + ")", 10);
}

void FMT10(float x, float r, std::string& text, int& n) {
  int d = 7;
  if (r >= 1.0f) {
    float lg = std::log10(r);
    d = std::isfinite(lg) ? 6 - static_cast<int>(std::trunc(lg)) : -100;
  }
  text.clear();
  if (x >= 1.0e9f || x <= -1.0e8f) {
    putE(text, x, 10, 4);
  } else if (d >= 7) {
    putF(text, x, 10, 7);
  } else if (d >= 1) {
    putF(text, x, 10, d);
  } else {
    // F10.0 of a value cut toward zero to a multiple of s: truncated, not rounded
    float s = 1.0f;
    if (x >= 1.0e8f) {
      s = 100.0f;
    } else if (x >= 1.0e7f) {
      s = 10.0f;
    }
    putF(text, std::trunc(x / s) * s, 10, 0);
  }
  n = 11;
  for (int i = 0; i < 10; ++i) {
    if (text[static_cast<std::size_t>(i)] != ' ') {
      n = i + 1;
      break;
    }
  }
}

std::string fmt10(float x, float r) {
  std::string t;
  int n = 0;
  FMT10(x, r, t, n);
  return t;
}

std::string num(float x, float r) {
  std::string t;
  int n = 0;
  FMT10(x, r, t, n);
  return n > 10 ? std::string() : t.substr(static_cast<std::size_t>(n - 1));
}

int FINTGS(float x) {
  if (!(x > 0.0f)) return 1;
  float lg = std::log10(x);
  if (!std::isfinite(lg)) return 40;
  return static_cast<int>(std::trunc(lg)) + 1;
}

void putTime(const WriterState& w, std::string& line, float minutes) { putF(line, minutes, 10, w.time_decimals); }

void WRITE1(const WriterState& w, Services& svc, std::string_view text) {
  if (isOpen(svc.files, w.out_unit)) writeLine(svc.files, w.out_unit, text);
}

void WRITE2(const WriterState& w, Services& svc, std::string_view text) { writeLine(svc.files, w.opt3_unit, text); }

void WRITES(const WriterState& w, Services& svc, std::string_view text) {
  consoleLine(svc.console, text);
  WRITE1(w, svc, text);
}

void BLANK1(const WriterState& w, Services& svc) { WRITE1(w, svc, " "); }

void BLANKS(const WriterState& w, Services& svc) {
  consoleLine(svc.console, " ");
  WRITE1(w, svc, " ");
}
