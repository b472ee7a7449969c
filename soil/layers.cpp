// TH2OTH1, SETG, ERRLY — layered soil (called by INFL0, INFILT and RECTR).
#include "soil/layers.h"

#include <cmath>
#include <string>

#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "soil/node_work.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float DRY_SUCTION = 100000.0f;  // suction of an upper layer at or below its residual content [length]
constexpr float ERRLY_STEPS = 50.0f;      // steps of the steady-profile integration
constexpr float SURFACE_SUCTION = 0.01f;  // suction at which the integration has reached the surface [length]

// "sg", the caller's two characters and the case.
std::string setgLabel(const char* caller, int node, const char* which) {
  std::string l = "sg";
  if (node > 0) {
    putI(l, node, 2);
  } else {
    l += caller;
  }
  l += which;
  return l;
}

[[noreturn]] void negativeDrive(const std::string& label, int k, float v1, float v2, float v3, float v4, float v5,
                                const char* head, const char* stop, Services& svc) {
  writeLine(svc.files, OUT_UNIT, head);
  std::string l;
  putA(l, padded(label, 6), 6);
  putI(l, k, 3);
  for (float v : {v1, v2, v3, v4, v5}) putG(l, v, 13, 4);
  writeLine(svc.files, OUT_UNIT, l);
  STOP(svc, stop);
}

}  // namespace

float TH2OTH1(const SoilState& st, int k, float th1, Services& svc) {
  const SoilSlot& s = st.slot[k];
  if (!(s.hb2 > 0.0f)) return s.thi2;
  if (!(s.alam1 > 0.0f) || !(s.ths1 - s.thr1 > 0.0f)) soilStop(st, "upper soil curve undefined in th2oth1", svc);
  float se = (th1 - s.thr1) / (s.ths1 - s.thr1);
  // a content at or below the residual has no finite suction
  float suction = se > 0.0f ? s.hb1 / std::pow(se, 1.0f / s.alam1) : DRY_SUCTION;
  if (suction > s.hb2) return (s.ths2 - s.thr2) * std::pow(s.hb2 / suction, s.alam2) + s.thr2;
  return 0.99f * s.ths2;
}

void SETG(const SoilState& st, NodeWork& w, float thg, float z, float f, float h, float& g, int k, float& kc,
          const char* caller, int node, Services& svc) {
  const SoilSlot& s = st.slot[k];
  const float gam = st.gam;
  if (s.twolay && z >= s.zfl && s.ks1 < s.ks2) {
    // case " a": the front has entered a more permeable lower layer
    float su = (1.0f - s.ro1) * (s.ths1 - thg) * s.zfl;
    float d2 = (s.thsl - st.thil) * (1.0f - s.ro2);
    float thl = st.thil;
    float gl = s.g2u - s.hb2 * FLAMS(w.flams, st, s.alam2, thl, s.ths2, s.thr2, "setg a", svc);
    // The upper layer's share of the drive, from the infiltrability fcu of the
    // full upper layer, is only defined where it comes out positive (fcu above
    // ksl and a logarithm above -1, upper storage and lower deficit positive).
    // Elsewhere the lower layer's own drive is the drive of the front.
    float gu_part = -1.0f;
    if (s.fcu > s.ksl && su > 0.0f && d2 > 0.0f) {
      float den = std::log(gam * s.ksl / (s.fcu - s.ksl)) + 1.0f;
      if (den > 0.0f) gu_part = su * gam / den / d2;
    }
    kc = s.ksl;
    float gnew = gl;
    if (gu_part > 0.0f) {
      float x = std::fmax(f / su - 1.0f, 0.0f);
      float share = std::exp(-x * s.aratio / 16.7f);
      gnew = share * gu_part + (1.0f - share) * gl;
    }
    if (!(gnew > 0.0f) || !(d2 > 0.0f)) {
      // A lower layer already as wet as the steady interface content has no
      // deficit and no drive at the front: the front passes at the steady
      // flux ksl with no capillary term (apu = 0), and the drive in use stays.
      w.apu = 0.0f;
      return;
    }
    g = gnew;
    w.apu = (g + h) * d2;
    return;
  }
  if (s.twolay && z >= s.zfl) {
    // case " b": the front has entered a restricting (or equal) lower layer
    kc = s.ks2;
    if (s.ks2 <= 0.0f) {
      w.apu = 1.0f;
      return;
    }
    if (s.g2 < 1.0e-4f) return;
    g = s.g2u - s.hb2 * FLAMS(w.flams, st, s.alam2, thg, s.ths2, s.thr2, "setg b", svc);
    w.apu = (g + h) * (s.thsl - st.thil) * (1.0f - s.ro2);
    if (!(w.apu > 0.0f))
      negativeDrive(setgLabel(caller, node, " b"), k, g, thg, st.thil, s.thsl, g, " APU negative in INFILT/s: ",
                    " negative value of cap. drive in setg for thiselement ", svc);
    return;
  }
  // case " 0": the front is in the upper layer
  kc = s.ks1;
  g = s.g1 - s.hb1 * FLAMS(w.flams, st, s.alam1, thg, s.ths1, s.thr1, "setg 0", svc);
  w.apu = (g + h) * (s.ths1 - thg) * (1.0f - s.ro1);
  if (!(g > 0.0f))
    negativeDrive(setgLabel(caller, node, " 0"), k, g, s.hb1, thg, s.g1, h, " Gu negative in setg: ",
                  " negative value of cap. drive in setg for this element ", svc);
}

void ERRLY(SoilState& st, int k, float x, float& fx, float& dfx) {
  const SoilSlot& s = st.slot[k];
  float dkr2 = 0.0f, unused = 0.0f;
  float kr2 = RKOHY(s.hb2, s.alam2, x, 1, dkr2);
  float q = s.ks2 * kr2;
  float dq = s.ks2 * dkr2;
  float k1 = s.ks1 * RKOHY(s.hb1, s.alam1, x, 0, unused);
  st.vmu = q;
  // steady profile of the upper layer from the interface (suction x) to the surface
  float step = std::fabs(x / ERRLY_STEPS);
  float sig = x, z = 0.0f, d = 0.0f;
  do {
    float sig_prev = sig;
    sig = std::fmax(sig - step, 0.0f);
    float km = s.ks1 * RKOHY(s.hb1, s.alam1, (sig + sig_prev) / 2.0f, 0, unused);
    // where the upper layer conducts at least the flux there is no steady profile
    if (!(q - km > 0.0f) || !(step * km > 0.0f)) {
      fx = 10.0f * x;
      dfx = 50.0f;
      return;
    }
    float dz = step * km / (q - km);
    z += dz;
    d += dz / (q - km);
  } while (sig > SURFACE_SUCTION);
  fx = z - s.zfl;
  dfx = k1 / (q - k1) - dq * d;
  st.vmu = q;
}
