// INFL0 — soil input of an element (called by PLANE before its first time step)
//
// Reads the soil keys of the element's block (the block read last), converts
// them to the run's units, derives the hydraulic values of one or two layers,
// sets the initial water state of every node and the soil-water values the
// element output and the tabular summary print.
#include <algorithm>
#include <cmath>
#include <string>

#include "format/format.h"
#include "input/element_index.h"
#include "input/reader.h"
#include "numerics/iter.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "soil/infilt.h"
#include "soil/layers.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float SAT_FRACTION = 0.95f;    // saturated water content over porosity, and the saturation that drops the drive
constexpr float DI_MAX = 1.5f;           // largest pore-size distribution index accepted
constexpr float DI_DEFAULT = 0.2f;       // index taken when DI is 0 or negative
constexpr float KS2_NONE = 1.0e-6f;      // lower KS [depth units/h] at or below which the lower layer takes no water
constexpr float ONE_LAYER = 1000.0f;     // thickness and storage of a single-layer soil [length]
constexpr float WP_SUCTION = 153.0f;     // suction of the wilting point [length]
constexpr float FC_SUCTION = 3.33f;      // suction of field capacity [length]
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

float residualEstimate(float um, float g) {
  return 0.1f + 0.3f / std::pow(1.0f + std::pow(um / g, 4.0f), 0.25f);
}

float scaleHead(float g, float alam) { return g * (5.0f * alam + 2.0f) / (3.0f * alam + 3.4f); }

void diagnosticsBlocks(const SoilState& st, const SoilSlot& s, Services& svc) {
  auto block = [&](const char* head, std::initializer_list<float> values) {
    writeLine(svc.files, DIAG_UNIT, "");
    writeLine(svc.files, DIAG_UNIT, "");
    writeLine(svc.files, DIAG_UNIT, head);
    std::string l;
    for (float v : values) putG(l, v, 12, 4);
    writeLine(svc.files, DIAG_UNIT, l);
  };
  block(" vmu          cumc         G1          G2         G2U         GU         CV(K)",
        {st.vmu * st.rconv, s.cumc, s.g1, s.g2, s.g2u, s.gu, s.cv});
  block(" thi          thi(2)      ths1        ths2       zfl    zd         thr1 ",
        {s.thi, s.thi2, s.ths1, s.ths2, s.zfl, s.zd, s.thr1});
}

}  // namespace

void INFL0(SoilState& st, const SoilSetup& in, Services& svc) {
  const int id = in.element_id, k = in.slot, n = in.nodes;
  const float sat_in = in.sat_in;
  if (k < 1 || k > SOIL_SLOTS) STOP(svc, " error - soil slot out of range in infl0");
  if (n < 0 || n > MAX_NODES) STOP(svc, " error - more than 200 nodes for the soil of element " + fmtI(id, 3));

  // Every value a later path reads belongs to this element, whatever ran before.
  st.slot[k] = SoilSlot{};
  st.node[k].fill(SoilNode{});
  st.ksn.fill(0.0f);
  st.soil_porosity = 0.0f;

  st.slot[1].tcum = 0.0f;
  st.slot[2].tcum = 0.0f;
  st.elem_label = "element " + fmtI(id, 3);
  SoilSlot& s = st.slot[k];
  s.element_id = id;
  st.iter = 0;
  st.compound = 0;
  st.slot[1].report = SoilReport{};
  st.slot[2].report = SoilReport{};
  s.report.water_lines = true;
  const float dpl = in.depth_per_length;
  if (k == 1) {
    st.nodes = n;
    st.um = in.unit_system == 1 ? 1.0f : 3.28f;
    st.rconv = dpl * 3600.0f;
    st.gam = SOIL_GAMMA;
    st.jdiag = std::min(5, n);
  }
  SoilReport& report = s.report;
  const std::string& label = st.elem_label;
  s.zfl = 0.0f;

  // Upper conductivity: none (or a multiplier that removes it) makes the slot impervious.
  float ks = 0.0f;
  readKey(st, in, "KS", 1, ks, svc);
  warnTinyConductivity(in, ks, 1, svc);
  checkLimit(st, in, ks, in.mult_ks, "saturated conductivity (KS, upper layer)", " per hour", svc);
  s.ks1 = ks > 0.0f ? ks * in.mult_ks / (dpl * 3600.0f) : 0.0f;
  if (!(s.ks1 > 0.0f)) {
    s.ks1 = 0.0f;
    s.report.water_lines = false;
    report.two_layer = false;
    report.initial_theta = 0.0f;
    return;
  }

  float g = 0.0f;
  readKey(st, in, "G", 1, g, svc);
  if (!(in.mult_g > 0.0f)) STOP(svc, " zero multiplier");
  checkLimit(st, in, g, in.mult_g, "capillary drive (G, upper layer)", "", svc);
  s.g1 = g * in.mult_g / dpl;
  // The soil's curve is described with the drive as typed, also when a wet
  // start (SA >= 0.95) then drops it from the infiltration.
  const float g_curve = s.g1;
  const bool curve1 = g_curve > 0.0f;

  if (!curve1) {
    s.report.water_lines = false;
    s.g1 = 0.0f;
    s.ths1 = 0.4f;
    s.sa = 0.2f;
    s.thi = 0.16f;
    s.cv = 0.0f;
  } else {
    if (!readKey(st, in, "DI", 1, s.alam1, svc)) ERRXIT(svc, label, "pore size dist. index (DI, upper layer) not found");
    if (s.alam1 > DI_MAX) ERRXIT(svc, label, " pore size dist. index cannot be > 1.5");
    if (!readKey(st, in, "PO", 1, s.po1, svc)) ERRXIT(svc, label, "error - porosity (PO, upper layer) not found");
    checkRange(st, s.po1, PO_MIN, 1.0f, false, true, "porosity (PO, upper layer) must lie in [0.001, 1]", svc);
    st.soil_porosity = s.po1;
    readKey(st, in, "RO", 1, s.ro1, svc);
    checkRange(st, s.ro1, 0.0f, 1.0f, false, false, "rock fraction (RO, upper layer) must lie in [0, 1)", svc);
    s.ths1 = SAT_FRACTION * s.po1;
    s.sr1 = -1.0f;
    readKey(st, in, "SR", 1, s.sr1, svc);
    if (!(s.sr1 < SAT_FRACTION)) soilStop(st, "residual saturation (SR, upper layer) must be below 0.95", svc);
    if (sat_in >= 0.0f) {
      s.sa = sat_in;
    } else if (!readKey(st, in, "SA", 0, s.sa, svc)) {
      ERRXIT(svc, label, "initial soil saturation (SA) not specified");
    }
    checkRange(st, s.sa, 0.0f, 1.0f, false, true, "initial soil saturation (SA) must lie in [0, 1]", svc);
    if (s.sa >= SAT_FRACTION) s.g1 = 0.0f;
    s.cv = 0.0f;
    readKey(st, in, "CV", 0, s.cv, svc);
    s.cv *= in.mult_cv;
  }

  readKey(st, in, "THI", 0, s.zfl, svc);
  s.g2 = 0.0f;
  s.g2u = 0.0f;
  if (s.zfl == 0.0f) {
    s.thi2 = 0.0f;
    s.ths2 = 0.0f;
    s.twolay = false;
    s.lperch = false;
    report.two_layer = false;
  } else {
    s.zfl /= dpl;
    if (!(s.zfl >= (in.unit_system == 1 ? THIN_METRIC : THIN_ENGLISH)))
      ERRXIT(svc, label, " upper soil layer too thin for use: check units ");
    s.twolay = true;
    s.lperch = false;
    report.two_layer = true;
    float ks2 = 0.0f;
    readKey(st, in, "KS", 2, ks2, svc);
    if (ks2 > KS2_NONE) warnTinyConductivity(in, ks2, 2, svc);
    checkLimit(st, in, ks2, in.mult_ks, "saturated conductivity (KS, lower layer)", " per hour", svc);
    if (ks2 <= KS2_NONE) {
      s.ks2 = 0.0f;  // a lower layer this tight takes no water
    } else {
      s.ks2 = ks2 * in.mult_ks / (dpl * 3600.0f);
      float g2 = 0.0f;
      readKey(st, in, "G", 2, g2, svc);
      checkLimit(st, in, g2, in.mult_g, "capillary drive (G, lower layer)", "", svc);
      s.g2 = std::fmax(g2 * in.mult_g / dpl, 0.0f);
      if (s.g2 <= 0.0f) {
        if (s.ks2 >= s.ks1) ERRXIT(svc, label, "fixed lower seepage rate > Ksat of upper soil");
      } else {
        if (!readKey(st, in, "DI", 2, s.alam2, svc)) ERRXIT(svc, label, "pore size dist. index (DI, lower layer) not found");
        if (s.alam2 > DI_MAX) ERRXIT(svc, label, " pore size dist. index cannot be >1.5");
        if (!readKey(st, in, "PO", 2, s.po2, svc)) ERRXIT(svc, label, "porosity (PO), lower layer) not found");
        checkRange(st, s.po2, PO_MIN, 1.0f, false, true, "porosity (PO, lower layer) must lie in [0.001, 1]", svc);
        s.sr2 = -1.0f;
        readKey(st, in, "SR", 2, s.sr2, svc);
        if (!(s.sr2 < SAT_FRACTION)) soilStop(st, "residual saturation (SR, lower layer) must be below 0.95", svc);
        readKey(st, in, "RO", 2, s.ro2, svc);
        checkRange(st, s.ro2, 0.0f, 1.0f, false, false, "rock fraction (RO, lower layer) must lie in [0, 1)", svc);
        s.ths2 = SAT_FRACTION * s.po2;
      }
    }
  }

  // Upper layer: residual, initial and characteristic water contents.
  float delta1 = 0.0f;
  if (curve1) {
    if (s.sr1 < 0.0f) s.sr1 = residualEstimate(st.um, g_curve);
    s.thr1 = s.sr1 * s.po1;
    delta1 = s.ths1 - s.thr1;
    s.thi = s.sa * delta1 + s.thr1;
    s.defi1 = (1.0f - s.ro1) * (s.ths1 - s.thi);
    if (s.alam1 <= 0.0f) s.alam1 = DI_DEFAULT;
    s.hb1 = scaleHead(g_curve, s.alam1);
    s.eps1 = (3.0f * s.alam1 + 2.0f) / s.alam1;
    s.ki1 = std::pow(s.sa, s.eps1) * s.ks1;
    s.thwp = std::pow(s.hb1 / WP_SUCTION, s.alam1) * delta1 + s.thr1;
    s.thfc = std::pow(s.hb1 / FC_SUCTION, s.alam1) * delta1 + s.thr1;
  }
  report.initial_theta = s.thi;

  // Lower layer with a capillary drive. Its index default comes first: the
  // scale head and the equivalent initial content depend on it.
  if (s.twolay && s.g2 > 0.0f) {
    if (s.alam2 <= 0.0f) s.alam2 = DI_DEFAULT;
    s.hb2 = scaleHead(s.g2, s.alam2);
    if (s.sr2 < 0.0f) s.sr2 = residualEstimate(st.um, s.g2);
    s.thr2 = s.sr2 * s.po2;
    // the equivalent content needs the upper layer's curve; without it the
    // upper layer takes a constant rate and the lower layer is never reached
    s.thi2 = curve1 ? TH2OTH1(st, k, s.thi, svc) : s.thr2;
    s.defi2 = (1.0f - s.ro2) * (s.ths2 - s.thi2);
    s.eps2 = (3.0f * s.alam2 + 2.0f) / s.alam2;
  } else if (s.g2 <= 0.0f) {
    s.thr2 = 0.0f;
    s.defi2 = 0.0f;
  }

  s.gu = s.g1;
  s.thsu = s.ths1;
  s.cumc = ONE_LAYER;
  // Storage of the upper layer counts its pores only, as its deficit does.
  const float rock1 = 1.0f - s.ro1;
  if (s.twolay) {
    s.cumc = rock1 * (s.ths1 - s.thi) * s.zfl;
    s.ksl = s.ks2;
    if (s.g2 > 0.0f && s.ks2 > 0.0f) {
      float s0 = (1.0f - s.ks2 / s.ks1) * s.zfl;
      s.thsl = s.ths2;
      if (s.ks1 < s.ks2) {
        st.vmu = s.ks1;
        s.g2u = s.g2;
        // The interface suction and the drive weighting need the upper
        // layer's drive; a constant-rate upper layer never uses them.
        if (s.g1 > 0.0f) {
          s.fcu = s.ks1 * (1.0f + st.gam / (std::exp(st.gam * s.cumc / s.g1) - 1.0f));
          s0 = std::fabs(s0);
          if (s0 > s.hb2) {
            float suction = s0;
            int status = 0;
            // the residual sets st.vmu to the steady flux at each suction it is given
            ITER([&](float x, float& fx, float& dfx) { ERRLY(st, k, x, fx, dfx); }, suction, s.hb2,
                 100.0f * s.hb2, status);
            if (status == ITER_CONTRADICTION) reportBracketContradiction(svc, "errlay", s.hb2, 100.0f * s.hb2);
            if (status > 0) STOP(svc, " error - no convergence (errly)");
            s.ksl = st.vmu;
            s.thsl = (s.ths2 - s.thr2) * std::pow(s.hb2 / suction, s.alam2) + s.thr2;
            if (suction > s.hb1) s.thsu = (s.ths1 - s.thr1) * std::pow(s.hb1 / suction, s.alam1) + s.thr1;
            float th = s.thsl;
            s.g2u = s.hb2 * FLAMS(st, s.alam2, th, s.ths2, s.thr2, "infl0 ", svc);
          } else {
            s.g2u = s.g2 - s0;
          }
          if (!(s.ksl > 0.0f)) soilStop(st, "no flux through the layer interface", svc);
          float rho = s.ks2 / s.ks1;
          float w = (std::log(s.ksl / s.ks1) + 1.0f) / (std::log(rho) + 1.0f);
          s.aratio = w < 1.0f ? std::fmin(w / (1.0f - w), 2.0f * rho) : 2.0f * rho;
        }
      } else {
        s.g2u = s.g2;
        st.vmu = s.ks2;
        s.lperch = 2.0f * s.ks2 < s.ks1;
      }
    } else {
      s.g2u = s.g2;
      s.lperch = 2.0f * s.ks2 < s.ks1;
    }
  } else {
    st.vmu = s.ks1;
    s.thsu = s.ths1;
    s.zfl = ONE_LAYER;
    s.cumc = ONE_LAYER;
    s.ks2 = s.ks1;
  }

  // Reported soil-water values. Without a curve (G absent) the report is off
  // and only the initial content the soil is given is kept.
  s.report.init_relsat = s.sa;
  s.report.init_theta = s.thi;
  if (curve1) {
    s.report.wp_theta = s.thwp;
    s.report.fc_theta = s.thfc;
    s.report.fc_relsat = (s.thfc - s.thr1) / delta1;
    s.report.wp_relsat = (s.thwp - s.thr1) / delta1;
  }

  // Antecedent water: only a soil with a capillary drive keeps a profile it
  // could shape; fant is the water actually taken from the upper layer.
  const float api = in.api_depth;
  float f0 = 0.0f;
  bool api_profile = false;
  s.fant = 0.0f;
  s.zd = 0.0f;
  if (api > 0.0f && s.g1 > 0.0f) {
    float dth = std::fmax(s.thi - s.thwp, 0.0f);
    s.zd = s.zfl;
    if (dth > 0.0f) {
      float z = api / dth;
      if (z >= s.zfl) {
        s.fant = s.zfl * dth;
        s.zd = s.zfl + 0.001f;
        s.thi2 = TH2OTH1(st, k, s.thwp, svc);
        s.defi2 = (1.0f - s.ro2) * (s.ths2 - s.thi2);
      } else {
        s.fant = api;
        s.zd = z;
        s.thi = std::fmin(s.thwp, s.thi);
        if (s.twolay) {
          s.cumc = rock1 * (s.ths1 - s.thi) * s.zfl;
          s.thi2 = TH2OTH1(st, k, s.thi, svc);
          s.defi2 = (1.0f - s.ro2) * (s.ths2 - s.thi2);
        }
        f0 = api;
        api_profile = true;
      }
    }
  }

  for (int j = 1; j <= n; ++j) {
    SoilNode& nd = st.node[k][j];
    st.ksn[j] = s.ks1;
    nd.tho = s.report.init_theta;
    nd.thiu = s.report.init_theta;
    nd.fs = f0;
    if (api_profile) {
      nd.ziu = s.zd;
      nd.fw = s.fant;
    }
    nd.f1 = nd.fs;
    nd.roomu = s.cumc;
  }

  if (in.diagnostics) diagnosticsBlocks(st, s, svc);
}
