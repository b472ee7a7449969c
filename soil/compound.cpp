// compoundProfile — a new front inside an old redistributing profile (called by INFILT for a capacity-limited interval)
//
// The old profile (water fr, depth zb) drains at its relative conductivity
// qki while the new front (depth zp) advances through it; the two merge when
// the new front reaches the old one. The interval's rate then carries the old
// profile's drainage (kbase) as well as the new front's intake.
//
// Readings: the conductivity factor of the node (w + (1 - w) VFM) is the one
// of the node's conductivity for the interval, reused for the new front's
// conductivity; the drive blending and its failure apply only while the
// front's conductivity is that of the node; "Kb = ref" is an exact comparison.
#include <cmath>

#include "numerics/iter.h"
#include "soil/infilt_steps.h"
#include "soil/layers.h"
#include "soil/node_work.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float CV_UNIFORM = 0.1f;   // cv at or below which the explicit start of the solve is used
constexpr float MERGE_STEP = 1.0e-8f;  // step past the old front that forces a merge [length]
constexpr float WET_AS_FRONT = 1.0e-6f;  // content gain below which a new front adds nothing to the old profile

// What the start of the compound profile decides for the node interval.
struct CompoundStart {
  bool merge = false;    // the old profile is taken into the new front at once
  bool reached = false;  // the procedure ends at the merge test
  float z = 0.0f;        // depth of the new front relative to the old one [-]
  float kb = 0.0f;       // conductivity of the new front's layer, areal factor applied [length/s]
  float kbase = 0.0f;    // drainage rate of the old profile [length/s]
};

// Whether the old profile merges at once or the new front has already
// reached it; sets the old profile's drainage rate.
CompoundStart compoundStart(SoilState& st, NodeWork& w, int k, int j) {
  const SoilSlot& s = st.slot[k];
  SoilNode& nd = st.node[k][j];
  CompoundStart c;
  // Merge at once without an old profile depth (nothing left to rewet) or when
  // the old profile is as wet as a new front can make it (to float resolution).
  c.merge = !(nd.zb > 0.0f) || !(s.thsu - nd.thiu > WET_AS_FRONT);
  c.z = c.merge ? 0.0f : nd.zp / nd.zb;
  c.kb = st.vmin;
  if (c.merge) return c;
  if (c.z < 1.0f && nd.zp < s.zfl) {
    c.kb = s.ks1 * w.vfac;
  } else if (s.lperch && nd.zp > s.zfl) {
    // The new front has passed the perched upper layer: the old profile is
    // given up. Its drainage is taken off the front's water once, and with
    // no old profile left there is no drainage term.
    nd.fv = w.fup + w.f2l - nd.fdrn;
    nd.fr = 0.0f;
    nd.fdrn = 0.0f;
    nd.qki = 0.0f;
  }
  c.kbase = c.kb * nd.qki;
  w.fnew2 = w.f2l + w.ref * w.dt;
  if (w.rnew < c.kbase || c.kb > w.ref) {
    nd.zp = nd.zb + MERGE_STEP;
    c.reached = true;
  } else if (c.kb == w.ref) {
    c.reached = true;
  }
  return c;
}

// The capillary term of the new front; false when the front passes at the
// steady flux below the upper layer (the interval's intake is then set).
bool newFrontDrive(SoilState& st, NodeWork& w, int k, int j, CompoundStart& c, float& wf, Services& svc) {
  SoilSlot& s = st.slot[k];
  const SoilNode& nd = st.node[k][j];
  const float dt = w.dt;
  float thg = nd.thiu;
  const float g0 = s.gu;
  if (s.twolay && nd.zp >= s.zfl) {
    if (s.g2 <= 0.0f) {
      // fixed seepage below the upper layer, never more than the supply
      w.dend = dt * std::fmin(s.ksl, w.ref);
      if (w.rf > s.ksl) wf = 1.0f;
      return false;
    }
    st.thil = TH2OTH1(st, k, nd.thiu, svc);
    thg = st.thil;
  }
  SETG(st, w, thg, nd.zp, nd.fv, w.hw, s.gu, k, st.ksn[j], "", j, svc);
  if (!(w.apu > 0.0f)) {
    // no deficit where the new front is: it passes at the steady flux
    w.dend = dt * std::fmin(s.ksl, w.ref);
    if (w.rf > s.ksl) wf = 1.0f;
    return false;
  }
  c.kb = st.ksn[j] * w.vfac;
  if (std::fabs(st.vmin - c.kb) <= 0.001f * c.kb) {
    float z = c.z;
    float sr = (s.ths1 - nd.thiu) / (s.ths1 - s.thi);
    if (sr < 0.15f) z = z * std::fmax(1.0f - 0.15f * z, 0.5f);
    float blend = (z > 0.0f && z < 0.999f) ? std::pow(z, 1.5f) : 0.0f;
    if (!(s.gu > 0.0f)) soilStop(st, "no capillary drive for the compound profile", svc);
    w.apu = ((g0 - s.gu) * blend + s.gu) / s.gu * w.apu;
    if (!(w.apu > 0.0f)) failCompoundApu(st, w, k, j, g0, thg, svc);
  }
  if (!(w.apu > 0.0f)) soilStop(st, "no capillary term for the compound-profile solve", svc);
  return true;
}

// The new front's increment over the interval, held between the old
// profile's drainage and the supply; books the drainage.
void newFrontIncrement(SoilState& st, NodeWork& w, int k, int j, const CompoundStart& c, Services& svc) {
  const SoilSlot& s = st.slot[k];
  SoilNode& nd = st.node[k][j];
  const float dt = w.dt;
  // fv counts the water of the upper layer excluded from the front (fup) and
  // the old profile's drainage (fdrn); the front starts from what is left,
  // never below 0 (fv starts at 0 with each compound profile).
  w.f2l = std::fmax(nd.fv - w.fup - nd.fdrn, 0.0f);
  st.vmu = (1.0f - nd.qki) * c.kb;
  const float u = w.f2l / w.apu;
  const FrontBracket fb =
      frontBracket(w.favdi, w.apu, st.vmu, w.f2l, dt, u < 0.05f && s.cv <= CV_UNIFORM, 1.02f, svc);
  // the bounds and the start as end values, as the diagnostics show them
  const float lower = w.f2l + fb.lower, upper = w.f2l + fb.upper, start = w.f2l + fb.start;
  w.fnew2 = start;
  if (w.diag && (upper < 0.0f || lower < 0.0f || w.f2l < 0.0f))
    diagBounds(" p", j, {nd.depth(), 0.0f, nd.held(), nd.fv, w.f2l}, svc);
  int status = 0;
  w.dnew2 = solveFront(st, w, fb, status, svc);
  w.fnew2 = w.f2l + w.dnew2;
  if (status == ITER_CONTRADICTION) reportBracketContradiction(svc, "infilr", lower, upper);
  if (status > 0) failCompoundSolve(st, w, j, lower, upper, start, fb.ysq, fb.y, svc);
  if (w.dnew2 < 0.0f) failCompoundBelow(st, w, j, lower, upper, c.kbase, svc);

  w.dnew2 = std::fmin(w.dnew2, w.ref * dt - c.kbase * dt);
  if (w.dnew2 / dt + c.kbase < w.rnew) w.dnew2 = (w.rnew - c.kbase) * dt;
  w.fnew2 = w.f2l + w.dnew2;
  nd.fdrn += c.kbase * dt;
}

// Where the new front stands after the interval, the layer interface
// included.
void placeNewFront(SoilState& st, NodeWork& w, int k, int j) {
  const SoilSlot& s = st.slot[k];
  SoilNode& nd = st.node[k][j];
  nd.zp = w.fnew2 / (s.thsu - nd.thiu);
  if (!(s.twolay && nd.zp > s.zfl)) return;
  if (s.g2 <= 0.0f) {
    // the front keeps at least the water it started from
    if (w.dnew2 > 0.0f && (w.fnew2 - nd.roomu) / w.dnew2 * s.ks2 * w.dt <= nd.roomu) {
      w.dnew2 = std::fmax(nd.roomu - w.f2l, 0.0f);
      w.fnew2 = w.f2l + w.dnew2;
    }
    nd.zp = s.zfl + 0.01f;
  } else {
    // water beyond the upper layer's room wets the lower layer; none: the
    // front stands at the interface
    float dth = s.thsl - st.thil;
    nd.zp = dth > 1.0e-6f ? std::fmax(w.fnew2 - nd.roomu, 0.0f) / dth + s.zfl : s.zfl + 0.01f;
  }
}

// The interval's intake; a merged profile becomes the capacity front.
void closeCompound(SoilState& st, NodeWork& w, int k, int j, bool merge) {
  const SoilSlot& s = st.slot[k];
  SoilNode& nd = st.node[k][j];
  if (!(merge || nd.zp >= nd.zb)) {
    w.dend = w.dnew2;
    return;
  }
  nd.fr = 0.0f;
  nd.fdrn = 0.0f;
  // the interval's intake is the capacity front's, counted from the start
  // depth the merged front takes (fs less the excluded upper water), which
  // lies below the capacity front's start only when that is below 0
  w.dend = w.dnew + std::fmax(-w.fnet, 0.0f);
  w.f2l = w.fnet;
  nd.thiu = s.thi;
  nd.qki = 0.0f;
  nd.zp = 0.0f;
  nd.roomu = s.cumc;
}

}  // namespace

void compoundProfile(SoilState& st, NodeWork& w, int k, int j, float& wf, Services& svc) {
  ++st.compound;
  w.mode[4] = 'r';
  w.mode[5] = 'w';
  CompoundStart c = compoundStart(st, w, k, j);
  if (!c.merge && !c.reached) {
    if (!newFrontDrive(st, w, k, j, c, wf, svc)) return;
    newFrontIncrement(st, w, k, j, c, svc);
    placeNewFront(st, w, k, j);
  }
  closeCompound(st, w, k, j, c.merge);
}
