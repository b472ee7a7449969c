// deriveUpperLayer, deriveLowerLayer, layerInterface — the hydraulic values of
// an element's layers and the flow through their interface (called by INFL0)
#include <cmath>

#include "numerics/iter.h"
#include "platform/fatal.h"
#include "soil/infl0_steps.h"
#include "soil/layers.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float DI_DEFAULT = 0.2f;       // index taken when DI is 0 (a negative DI stops at input)
constexpr float ONE_LAYER = 1000.0f;     // thickness and storage of a single-layer soil [length]
constexpr float WP_SUCTION = 153.0f;     // suction of the wilting point [length]
constexpr float FC_SUCTION = 3.33f;      // suction of field capacity [length]

float residualEstimate(float um, float g) {
  return 0.1f + 0.3f / std::pow(1.0f + std::pow(um / g, 4.0f), 0.25f);
}

float scaleHead(float g, float alam) { return g * (5.0f * alam + 2.0f) / (3.0f * alam + 3.4f); }

// A lower layer more permeable than the upper one: the suction at the
// interface under the steady flux, and from it the conductivity, the water
// contents and the drive of a front that has passed the interface, and the
// weighting of the two layers' drives. s0 is the depth of the upper layer's
// steady profile without suction [length].
void interfaceSuction(SoilState& st, int k, float s0, Services& svc) {
  SoilSlot& s = st.slot[k];
  s.fcu = s.ks1 * (1.0f + st.gam / (std::exp(st.gam * s.cumc / s.g1) - 1.0f));
  s0 = std::fabs(s0);
  if (s0 > s.hb2) {
    float suction = s0;
    int status = 0;
    // the residual sets st.vmu to the steady flux at each suction it is given
    ITER([&](float x, float& fx, float& dfx) { ERRLY(st, k, x, fx, dfx); }, suction, s.hb2, 100.0f * s.hb2, status);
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

}  // namespace

float deriveUpperLayer(SoilSlot& s, const TypedSoil& typed, float um) {
  float delta1 = 0.0f;
  if (typed.curve1) {
    if (s.sr1 < 0.0f) s.sr1 = residualEstimate(um, typed.g_curve);
    s.thr1 = s.sr1 * s.po1;
    delta1 = s.ths1 - s.thr1;
    s.thi = s.sa * delta1 + s.thr1;
    s.defi1 = (1.0f - s.ro1) * (s.ths1 - s.thi);
    if (s.alam1 <= 0.0f) s.alam1 = DI_DEFAULT;
    s.hb1 = scaleHead(typed.g_curve, s.alam1);
    s.eps1 = (3.0f * s.alam1 + 2.0f) / s.alam1;
    s.ki1 = std::pow(s.sa, s.eps1) * s.ks1;
    s.thwp = std::pow(s.hb1 / WP_SUCTION, s.alam1) * delta1 + s.thr1;
    s.thfc = std::pow(s.hb1 / FC_SUCTION, s.alam1) * delta1 + s.thr1;
  }
  s.report.initial_theta = s.thi;
  return delta1;
}

void deriveLowerLayer(SoilState& st, int k, bool curve1, Services& svc) {
  SoilSlot& s = st.slot[k];
  // Its index default comes first: the scale head and the equivalent initial
  // content depend on it.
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
}

void layerInterface(SoilState& st, int k, Services& svc) {
  SoilSlot& s = st.slot[k];
  s.gu = s.g1;
  s.thsu = s.ths1;
  s.cumc = ONE_LAYER;
  if (!s.twolay) {
    st.vmu = s.ks1;
    s.thsu = s.ths1;
    s.zfl = ONE_LAYER;
    s.cumc = ONE_LAYER;
    s.ks2 = s.ks1;
    return;
  }
  // Storage of the upper layer counts its pores only, as its deficit does.
  const float rock1 = 1.0f - s.ro1;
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
      if (s.g1 > 0.0f) interfaceSuction(st, k, s0, svc);
    } else {
      s.g2u = s.g2;
      st.vmu = s.ks2;
      s.lperch = 2.0f * s.ks2 < s.ks1;
    }
  } else {
    s.g2u = s.g2;
    s.lperch = 2.0f * s.ks2 < s.ks1;
  }
}
