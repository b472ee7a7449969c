// readSoilKeys — the soil keys of an element's block, in the run's units (called by INFL0)
//
// Conductivities are typed in depth units per hour and drives and the layer
// thickness in depth units; each is converted to lengths (per second) as it
// is read, multipliers included. A fault stops the run at the first key that
// shows it.
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "input/element_index.h"
#include "input/reader.h"
#include "platform/fatal.h"
#include "soil/infilt.h"
#include "soil/infl0_steps.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float SAT_FRACTION = 0.95f;    // saturated water content over porosity, and the saturation that drops the drive
constexpr float DI_MAX = 1.5f;           // largest pore-size distribution index accepted
constexpr float KS2_NONE = 1.0e-6f;      // lower KS [depth units/h] at or below which the lower layer takes no water
constexpr float THIN_METRIC = 0.01f;     // thinnest upper layer of a metric run [m]
constexpr float THIN_ENGLISH = 0.05f;    // thinnest upper layer of an English run [ft]
// Largest conductivity (multiplier included) [depth units/h] and capillary drive
// [depth units] a soil may have: the redistribution's sub-steps shrink in
// proportion to both, so values far beyond any soil would run for hours.
constexpr float SOIL_VALUE_MAX = 1.0e6f;
constexpr const char* SOIL_VALUE_MAX_TEXT = "1000000";
// Smallest porosity: below it the water contents leave single precision.
constexpr float PO_MIN = 1.0e-3f;
// Conductivities [depth units/h] below these belong to no real soil: most
// likely a value typed in length units per second.
constexpr float KS_LEAST_METRIC = 0.01f;
constexpr float KS_LEAST_ENGLISH = 0.0004f;

// Value number n of a key of the element's block; false when it is not there.
// A value that is there but is no number stops the run naming it.
bool readKey(const SoilState& st, const SoilSetup& in, const char* key, int n, float& value, Services& svc) {
  int status = 0;
  float v = 0.0f;
  GETR(in.block, key, n, v, status);
  if (status == 3) ERRXIT(svc, st.elem_label, keyFault(in.block, planeName(in.element_id), key, n));
  if (status > 0) return false;
  if (!std::isfinite(v)) soilStop(st, std::string("value of ") + key + " is out of range", svc);
  value = v;
  return true;
}

// A key's value that is a number but describes no soil stops the run, naming
// the element, the key as typed and what the value may be.
[[noreturn]] void outOfRange(const SoilState& st, const SoilSetup& in, const char* what, const char* key, int n,
                             const char* right, Services& svc) {
  ERRXIT(svc, st.elem_label, std::string(what) + ": " + in.block.source + ", " + planeName(in.element_id) + ": " +
                                 keyText(in.block, key, n) + "; " + right);
}

// Conductivities, drives, indices and the variation of the conductivity are
// 0 or more; 0 (or no key) has its own meaning for each of them.
void requireNotNegative(const SoilState& st, const SoilSetup& in, float v, const char* what, const char* key, int n,
                        const char* right, Services& svc) {
  if (v < 0.0f) outOfRange(st, in, what, key, n, right, svc);
}

// A conductivity (value n of KS, as typed) that belongs to no real soil is
// warned about; the run goes on with it.
void warnTinyConductivity(const SoilSetup& in, float ks, int n, Services& svc) {
  const bool metric = in.unit_system == 1;
  if (!(ks > 0.0f && ks < (metric ? KS_LEAST_METRIC : KS_LEAST_ENGLISH))) return;
  WARN(svc, in.block.source + ", " + planeName(in.element_id) + ": " + keyText(in.block, "KS", n) + " is below " +
                (metric ? "0.01 mm/h" : "0.0004 in/h") + ", the least of real soils: KS is in " +
                (metric ? "mm per hour, and a value in m/s must be multiplied by 3600000"
                        : "inches per hour, and a value in ft/s must be multiplied by 43200") +
                "; the run goes on with it");
}

// A conductivity or drive as typed times its multiplier: at most SOIL_VALUE_MAX,
// or the run stops naming the key (unit " per hour" for a conductivity).
void checkLimit(const SoilState& st, const SoilSetup& in, float typed, float mult, const char* what, const char* per,
                Services& svc) {
  if (!(typed * mult <= SOIL_VALUE_MAX))
    soilStop(st,
             std::string(what) + " must not exceed " + SOIL_VALUE_MAX_TEXT + " " + std::string(in.depth_label) + per +
                 " (multiplier included)",
             svc);
}

// Fractions that must lie in [lo, hi) (or (lo, hi] when closed_hi) to describe a soil.
void checkRange(const SoilState& st, float v, float lo, float hi, bool open_lo, bool closed_hi, const char* what,
                Services& svc) {
  bool ok = (open_lo ? v > lo : v >= lo) && (closed_hi ? v <= hi : v < hi);
  if (!ok) soilStop(st, what, svc);
}

// A value in the fewest digits that read back as it (0.1), or in 4 decimals.
std::string plain(float v, bool four_decimals = false) {
  std::array<char, 64> digits{};
  char* const b = digits.data();
  char* const e = b + digits.size();
  return std::string(b, four_decimals ? std::to_chars(b, e, v, std::chars_format::fixed, 4).ptr
                                      : std::to_chars(b, e, v).ptr);
}

// The initial saturation counts the pores filled above the residual water
// (water content = residual + SA x (saturated - residual)), so a start below a
// typed SR is not a start below the residual water; read as a share of all
// pores it would be, which is the likely slip: said so, the run goes on.
void warnBelowResidual(const SoilSlot& s, const SoilSetup& in, Services& svc) {
  if (!(s.sa < s.sr1)) return;
  const std::string start = in.sat_in >= 0.0f ? "the saturation of the rain gauges, S = " + plain(in.sat_in) + ","
                                               : keyText(in.block, "SA", 0);
  const float residual = s.sr1 * s.po1;
  const float theta = s.sa * (s.ths1 - residual) + residual;
  WARN(svc, in.block.source + ", " + planeName(in.element_id) + ": " + start + " is below " +
                keyText(in.block, "SR", 1) + ": the initial saturation counts the pores filled above the residual "
                "water, and the soil starts at a water content of " + plain(theta, true) + " (residual " +
                plain(residual, true) + ", saturated " + plain(s.ths1, true) + "); the run goes on with it");
}

// The upper layer: its conductivity (none, or a multiplier that removes it,
// makes the slot impervious), its drive and the keys of its curve.
TypedSoil readUpperLayer(SoilState& st, int k, const SoilSetup& in, Services& svc) {
  SoilSlot& s = st.slot[k];
  const std::string& label = st.elem_label;
  const float dpl = in.depth_per_length;
  TypedSoil typed;
  float ks = 0.0f;
  readKey(st, in, "KS", 1, ks, svc);
  requireNotNegative(st, in, ks, "saturated conductivity (KS, upper layer) must not be negative", "KS", 1,
                     "KS = 0, or no KS, makes the plane impervious", svc);
  warnTinyConductivity(in, ks, 1, svc);
  checkLimit(st, in, ks, in.mult_ks, "saturated conductivity (KS, upper layer)", " per hour", svc);
  s.ks1 = ks > 0.0f ? ks * in.mult_ks / (dpl * 3600.0f) : 0.0f;
  if (!(s.ks1 > 0.0f)) {
    s.ks1 = 0.0f;
    s.report.water_lines = false;
    s.report.two_layer = false;
    s.report.initial_theta = 0.0f;
    return typed;
  }
  typed.pervious = true;

  float g = 0.0f;
  readKey(st, in, "G", 1, g, svc);
  requireNotNegative(st, in, g, "capillary drive (G, upper layer) must not be negative", "G", 1,
                     "G = 0, or no G, makes a soil that takes a constant rate", svc);
  if (!(in.mult_g > 0.0f)) STOP(svc, " zero multiplier");
  checkLimit(st, in, g, in.mult_g, "capillary drive (G, upper layer)", "", svc);
  s.g1 = g * in.mult_g / dpl;
  typed.g_curve = s.g1;
  typed.curve1 = typed.g_curve > 0.0f;

  if (!typed.curve1) {
    s.report.water_lines = false;
    s.g1 = 0.0f;
    s.ths1 = 0.4f;
    s.sa = 0.2f;
    s.thi = 0.16f;
    s.cv = 0.0f;
    return typed;
  }
  if (!readKey(st, in, "DI", 1, s.alam1, svc)) ERRXIT(svc, label, "pore size dist. index (DI, upper layer) not found");
  if (s.alam1 > DI_MAX) ERRXIT(svc, label, " pore size dist. index cannot be > 1.5");
  requireNotNegative(st, in, s.alam1, "pore size dist. index (DI, upper layer) must not be negative", "DI", 1,
                     "DI lies above 0, at most 1.5 (DI = 0 takes 0.2)", svc);
  if (!readKey(st, in, "PO", 1, s.po1, svc)) ERRXIT(svc, label, "error - porosity (PO, upper layer) not found");
  checkRange(st, s.po1, PO_MIN, 1.0f, false, true, "porosity (PO, upper layer) must lie in [0.001, 1]", svc);
  st.soil_porosity = s.po1;
  readKey(st, in, "RO", 1, s.ro1, svc);
  checkRange(st, s.ro1, 0.0f, 1.0f, false, false, "rock fraction (RO, upper layer) must lie in [0, 1)", svc);
  s.ths1 = SAT_FRACTION * s.po1;
  s.sr1 = -1.0f;
  const bool sr_typed = readKey(st, in, "SR", 1, s.sr1, svc);
  if (sr_typed) requireNotNegative(st, in, s.sr1, "residual saturation (SR, upper layer) must not be negative", "SR", 1,
                                   "SR lies in [0, 0.95); without SR it is estimated from G", svc);
  if (!(s.sr1 < SAT_FRACTION)) soilStop(st, "residual saturation (SR, upper layer) must be below 0.95", svc);
  if (in.sat_in >= 0.0f) {
    s.sa = in.sat_in;
  } else if (!readKey(st, in, "SA", 0, s.sa, svc)) {
    ERRXIT(svc, label, "initial soil saturation (SA) not specified");
  }
  checkRange(st, s.sa, 0.0f, 1.0f, false, true, "initial soil saturation (SA) must lie in [0, 1]", svc);
  if (sr_typed) warnBelowResidual(s, in, svc);
  if (s.sa >= SAT_FRACTION) s.g1 = 0.0f;
  s.cv = 0.0f;
  readKey(st, in, "CV", 0, s.cv, svc);
  requireNotNegative(st, in, s.cv, "coefficient of variation of KS (CV) must not be negative", "CV", 0,
                     "CV = 0, or no CV, is a uniform conductivity", svc);
  s.cv *= in.mult_cv;
  return typed;
}

// The lower layer's curve keys (a lower layer with a drive).
void readLowerCurve(SoilState& st, int k, const SoilSetup& in, Services& svc) {
  SoilSlot& s = st.slot[k];
  const std::string& label = st.elem_label;
  if (!readKey(st, in, "DI", 2, s.alam2, svc)) ERRXIT(svc, label, "pore size dist. index (DI, lower layer) not found");
  if (s.alam2 > DI_MAX) ERRXIT(svc, label, " pore size dist. index cannot be >1.5");
  requireNotNegative(st, in, s.alam2, "pore size dist. index (DI, lower layer) must not be negative", "DI", 2,
                     "DI lies above 0, at most 1.5 (DI = 0 takes 0.2)", svc);
  if (!readKey(st, in, "PO", 2, s.po2, svc)) ERRXIT(svc, label, "porosity (PO), lower layer) not found");
  checkRange(st, s.po2, PO_MIN, 1.0f, false, true, "porosity (PO, lower layer) must lie in [0.001, 1]", svc);
  s.sr2 = -1.0f;
  if (readKey(st, in, "SR", 2, s.sr2, svc))
    requireNotNegative(st, in, s.sr2, "residual saturation (SR, lower layer) must not be negative", "SR", 2,
                       "SR lies in [0, 0.95); without SR it is estimated from G", svc);
  if (!(s.sr2 < SAT_FRACTION)) soilStop(st, "residual saturation (SR, lower layer) must be below 0.95", svc);
  readKey(st, in, "RO", 2, s.ro2, svc);
  checkRange(st, s.ro2, 0.0f, 1.0f, false, false, "rock fraction (RO, lower layer) must lie in [0, 1)", svc);
  s.ths2 = SAT_FRACTION * s.po2;
}

// The keys whose second value is the lower layer's.
constexpr const char* LOWER_KEYS[] = {"KS", "G", "DI", "PO", "SR", "RO"};

// Lower-layer values in a block without a lower layer (no THI, or THI = 0):
// the soil has one layer and they are not read; said so, the run goes on.
void warnLowerValuesIgnored(const SoilSetup& in, bool thi_typed, Services& svc) {
  std::string given;
  for (const char* key : LOWER_KEYS) {
    float v = 0.0f;
    int status = 0;
    GETR(in.block, key, 2, v, status);
    if (status == 0) given += (given.empty() ? "" : ", ") + keyText(in.block, key, 2);
  }
  if (given.empty()) return;
  WARN(svc, in.block.source + ", " + planeName(in.element_id) + ": " + given + " would be a lower layer, but " +
                (thi_typed ? keyText(in.block, "THI", 0) : std::string("THI is not given")) +
                ": the soil has one layer and the lower layer's values are ignored; THI, the thickness of the upper "
                "layer in " + std::string(in.depth_label) + ", makes a two-layer soil");
}

// The thickness of the upper layer (THI; none: a single layer) and the lower layer.
void readLowerLayer(SoilState& st, int k, const SoilSetup& in, Services& svc) {
  SoilSlot& s = st.slot[k];
  const std::string& label = st.elem_label;
  const float dpl = in.depth_per_length;
  const bool thi_typed = readKey(st, in, "THI", 0, s.zfl, svc);
  s.g2 = 0.0f;
  s.g2u = 0.0f;
  if (s.zfl == 0.0f) {
    warnLowerValuesIgnored(in, thi_typed, svc);
    s.thi2 = 0.0f;
    s.ths2 = 0.0f;
    s.twolay = false;
    s.lperch = false;
    s.report.two_layer = false;
    return;
  }
  s.zfl /= dpl;
  if (!(s.zfl >= (in.unit_system == 1 ? THIN_METRIC : THIN_ENGLISH)))
    ERRXIT(svc, label, " upper soil layer too thin for use: check units ");
  s.twolay = true;
  s.lperch = false;
  s.report.two_layer = true;
  float ks2 = 0.0f;
  readKey(st, in, "KS", 2, ks2, svc);
  requireNotNegative(st, in, ks2, "saturated conductivity (KS, lower layer) must not be negative", "KS", 2,
                     "a lower KS of 0 is a lower layer that takes no water", svc);
  if (ks2 > KS2_NONE) warnTinyConductivity(in, ks2, 2, svc);
  checkLimit(st, in, ks2, in.mult_ks, "saturated conductivity (KS, lower layer)", " per hour", svc);
  if (ks2 <= KS2_NONE) {
    s.ks2 = 0.0f;  // a lower layer this tight takes no water
    return;
  }
  s.ks2 = ks2 * in.mult_ks / (dpl * 3600.0f);
  float g2 = 0.0f;
  readKey(st, in, "G", 2, g2, svc);
  requireNotNegative(st, in, g2, "capillary drive (G, lower layer) must not be negative", "G", 2,
                     "a lower G of 0 is a lower layer that takes a fixed seepage rate", svc);
  checkLimit(st, in, g2, in.mult_g, "capillary drive (G, lower layer)", "", svc);
  s.g2 = std::fmax(g2 * in.mult_g / dpl, 0.0f);
  if (s.g2 <= 0.0f) {
    if (s.ks2 >= s.ks1) ERRXIT(svc, label, "fixed lower seepage rate > Ksat of upper soil");
  } else {
    readLowerCurve(st, k, in, svc);
  }
}

}  // namespace

TypedSoil readSoilKeys(SoilState& st, int k, const SoilSetup& in, Services& svc) {
  const TypedSoil typed = readUpperLayer(st, k, in, svc);
  if (typed.pervious) readLowerLayer(st, k, in, svc);
  return typed;
}
