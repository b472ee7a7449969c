// RECTR — redistribution of a rectangular profile (called by INFILT between and before ponded periods).
//
// The surface content of the profile falls at the rate FUNK; the interval is
// integrated with fourth-order Runge-Kutta sub-steps, each limited to a change
// of the surface content of about 0.002, halved when it would take the content
// below the residual. The content never falls below the initial content of the
// layer it wets (the stages and each sub-step's result are bounded by it).
//
// Readings: the lower-layer content thl is left as the caller gave it when no
// sub-step runs (the callers give thi2, the lower layer's own content); the
// growth limit of a sub-step refers to the step actually taken, after cuts.
#include "soil/redistribution.h"

#include <cmath>
#include <string>

#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "soil/layers.h"
#include "soil/node_work.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float STEP_CHANGE = 0.002f;  // change of the surface content aimed at per sub-step
constexpr float STEP_GROWTH = 1.5f;    // largest growth of a sub-step over the one before
constexpr int MAX_CUTS = 10;           // halvings of sub-steps allowed in one call
constexpr int DIAG_LOOPS = 100;        // sub-steps after which the diagnostics follow each one
constexpr int MAX_DIAG_LOOPS = 200;    // sub-steps after which a run with diagnostics stops
// Sub-steps one call may take: the input limits on KS and G keep a run far below
// it, so reaching it means a profile draining out of all proportion.
constexpr int MAX_SUBSTEPS = 1000000;

struct Layer {
  float lam, ths, thr, hb, thi;
  int layer;
};

struct Stages {
  float d1 = 0.0f, d2 = 0.0f, d3 = 0.0f, d4 = 0.0f;
  float tha = 0.0f, thb = 0.0f, thc = 0.0f;
};

// The dump of a profile that reached its residual content (to the diagnostics
// file; nowhere when it is not open).
void dump(const SoilSlot& s, float vmin, std::string_view label, int n, float pi, const Layer& ly, float th_entry,
          float th, float r, const Stages& g, Services& svc) {
  float kr = std::pow(std::fmax((ly.thi - ly.thr) / (ly.ths - ly.thr), 0.0f), s.eps1) * vmin;
  std::string l = " ";
  putPadded(l, label, 7);
  putI(l, n, 3);
  for (float v : {pi, ly.thr, ly.thi, th_entry, th, r, kr}) putG(l, v, 12, 4);
  writeLine(svc.files, DIAG_UNIT, l);
  l.clear();
  for (float v : {g.d1, g.d2, g.d3, g.d4, g.tha, g.thb, g.thc}) putG(l, v, 12, 4);
  writeLine(svc.files, DIAG_UNIT, l);
}

// The line of one sub-step once a call has taken many (to the diagnostics file).
void subStepLine(std::string_view label, int n, float h, float t, float ic, float th, const Stages& g,
                 Services& svc) {
  std::string l;
  putPadded(l, label, 7);
  putI(l, n, 3);
  putF(l, h, 9, 4);
  putF(l, t, 9, 4);
  putF(l, ic, 9, 4);
  writeLine(svc.files, DIAG_UNIT, l);
  l.clear();
  for (float v : {th, g.d1, g.d2, g.d3, g.d4}) putG(l, v, 13, 4);
  writeLine(svc.files, DIAG_UNIT, l);
  l.clear();
  putX(l, 10);
  for (float v : {g.tha, g.thb, g.thc, (g.d1 + 2.0f * g.d2 + 2.0f * g.d3 + g.d4) / 6.0f}) putG(l, v, 12, 4);
  writeLine(svc.files, DIAG_UNIT, l);
}

// What every sub-step of one call reads: the layer the profile wets, its
// drive exponent and the rate into the profile.
struct Drainage {
  const SoilState& st;
  const SoilSlot& s;
  Layer ly;
  std::string_view label;  // caller's label, as the diagnostics show it
  std::string_view lab6;   // its first six characters, for FLAMS's messages
  float r;                 // rate into the profile [length/s]
  float p;                 // exponent of the drainage rate [-]
};

// Where the walk through the interval stands.
struct Walk {
  float th = 0.0f;  // surface content of the wetted layer [-]
  Stages g;
  int n = 0, cuts = 0;
  bool stepped = false;  // a sub-step was taken
};

// The layer the profile of depth zprof wets and its surface content there;
// false when the profile drains at the fixed seepage into the lower layer
// (pi and th0 are then set).
bool wettedLayer(const SoilState& st, const NodeWork& w, int k, float& pi, float& th0, float thi, float zprof,
                 Layer& ly, float& th, Services& svc) {
  const SoilSlot& s = st.slot[k];
  if (s.twolay && zprof >= s.zfl) {
    if (s.g2 <= 0.0f) {
      // fixed seepage into the lower layer; the profile cannot give more than it holds
      float d = w.dt * s.ks2;
      pi = std::fmax(pi - d, 0.0f);
      th0 = th0 - d / s.zfl;
      if (th0 < thi) th0 = thi;
      return false;
    }
    ly = {s.alam2, s.ths2, s.thr2, s.hb2, s.thi2, 2};
    th = TH2OTH1(st, k, th0, svc);
    if (th < s.thr2) STOP(svc, " thu<thr in 2lay ");
  } else {
    ly = {s.alam1, s.ths1, s.thr1, s.hb1, thi, 1};
    th = th0;
    if (th < s.thr1) STOP(svc, "thu<thr in 1lay");
  }
  return true;
}

// The line of a content outside the layer's range (to the diagnostics file).
void boundsLine(const Drainage& d, float th, Services& svc) {
  if (!(0.99f * th > d.ly.ths || 0.99f * th < d.ly.thr)) return;
  float t99 = 0.99f * th;
  float g99 = d.ly.hb * FLAMS(d.st, d.ly.lam, t99, d.ly.ths, d.ly.thr, d.lab6, svc);
  std::string l = " rect bounds ";
  putI(l, d.ly.layer, 3);
  for (float v : {d.ly.thr, th, d.ly.ths, g99}) putG(l, v, 13, 4);
  writeLine(svc.files, DIAG_UNIT, l);
}

// One Runge-Kutta sub-step of length h from the content th_start, halved
// while it would end below the residual content; returns the profile's water
// at its end [length].
float rungeKutta(const Drainage& d, float pi, float th_start, float& h, Walk& wk, Services& svc) {
  const Layer& ly = d.ly;
  Stages& g = wk.g;
  const float vmin = d.st.vmin, r = d.r, p = d.p;
  float ic;
  for (;;) {
    g.tha = std::fmax(ly.thi, th_start - h / 2.0f * g.d1);
    float ia = pi + r * h / 2.0f;
    float ga = ly.hb * FLAMS(d.st, ly.lam, g.tha, ly.ths, ly.thr, d.lab6, svc);
    g.d2 = FUNK(d.s, vmin, ia, r, g.tha, ga, p, ly.thi, ly.layer);
    g.thb = std::fmax(ly.thi, th_start - h / 2.0f * g.d2);
    g.d3 = FUNK(d.s, vmin, ia, r, g.thb, ga, p, ly.thi, ly.layer);
    g.thc = std::fmax(ly.thi, th_start - h * g.d3);
    ic = pi + r * h;
    float gc = ly.hb * FLAMS(d.st, ly.lam, g.thc, ly.ths, ly.thr, d.lab6, svc);
    g.d4 = FUNK(d.s, vmin, ic, r, g.thc, gc, p, ly.thi, ly.layer);
    // like its stages, the profile drains toward the content it wets, never past it
    wk.th = std::fmax(ly.thi, th_start - h * (g.d1 + 2.0f * g.d2 + 2.0f * g.d3 + g.d4) / 6.0f);
    ++wk.n;
    wk.stepped = true;
    if (!(wk.th < ly.thr)) break;
    if (wk.cuts >= MAX_CUTS) STOP(svc, " unable to resolv small th in RECTR with 10 time step cuts ");
    h /= 2.0f;
    ++wk.cuts;
  }
  return ic;
}

// The sub-steps through the interval dt, each aimed at a change of about
// STEP_CHANGE of the content; pi follows the profile's water.
void drainInterval(const Drainage& d, float dt, bool diag, float& pi, float th_entry, Walk& wk, Services& svc) {
  const Layer& ly = d.ly;
  float t = 0.0f, hprev = dt;
  while (t < dt) {
    if (wk.th <= ly.thr) {
      dump(d.s, d.st.vmin, d.label, wk.n, pi, ly, th_entry, wk.th, d.r, wk.g, svc);
      break;
    }
    float gd = ly.hb * FLAMS(d.st, ly.lam, wk.th, ly.ths, ly.thr, d.lab6, svc);
    wk.g.d1 = FUNK(d.s, d.st.vmin, pi, d.r, wk.th, gd, d.p, ly.thi, ly.layer);
    float h = std::fmin(STEP_CHANGE / std::fabs(wk.g.d1), STEP_GROWTH * hprev);
    if (t + h > dt) h = dt - t + 1.0e-4f;
    if (!(t + h > t)) soilStop(d.st, "redistribution sub-step too small to advance in rectr", svc);
    const float ic = rungeKutta(d, pi, wk.th, h, wk, svc);
    if (wk.n > MAX_SUBSTEPS)
      soilStop(d.st, "redistribution needs more than 1000000 sub-steps in one time step", svc);
    pi = ic;
    t += h;
    hprev = h;  // the step actually taken, after any cuts
    if (diag && wk.n > DIAG_LOOPS) {
      if (d.r > d.st.vmin && wk.th >= 0.99f * ly.ths) break;
      subStepLine(d.label, wk.n, h, t, ic, wk.th, wk.g, svc);
      if (wk.n > MAX_DIAG_LOOPS) STOP(svc, " too many loops in rectr");
    }
  }
}

}  // namespace

void RECTR(const SoilState& st, const NodeWork& w, int k, float& pi, float& th0, float thi, float r, float& thl,
           std::string_view label, Services& svc) {
  const SoilSlot& s = st.slot[k];
  if (th0 <= thi && r < s.ki1) {
    th0 = thi;
    return;
  }
  // depth of the profile; a surface content below the initial one has none
  float den = th0 - thi + 0.001f;
  float zprof = den > 0.0f ? pi / den : 0.0f;

  Layer ly{};
  Walk wk;
  if (!wettedLayer(st, w, k, pi, th0, thi, zprof, ly, wk.th, svc)) return;
  const float th0_entry = th0;
  const float th_entry = wk.th;

  float p = 2.0f;
  if (r > 1.0e-4f) p = 1.5f;
  if (r < -1.0e-4f) p = 3.0f;
  const Drainage d{st, s, ly, label, label.substr(0, label.size() < 6 ? label.size() : 6), r, p};
  boundsLine(d, wk.th, svc);
  drainInterval(d, w.dt, w.diag, pi, th_entry, wk, svc);
  const float th = wk.th;
  if ((th < ly.thi || th > ly.ths) && th < ly.thr) STOP(svc, " debug rect stop");

  if (ly.layer == 1) {
    th0 = th;
    if (wk.stepped) thl = wk.g.tha;
  } else {
    thl = th;
    th0 = std::fmax(th0_entry + th - th_entry, thi);
  }
}

void RECTR(KeptValue<8, 3>& kept, const SoilState& st, const NodeWork& w, int k, float& pi, float& th0, float thi,
           float r, float& thl, std::string_view label, Services& svc) {
  if (w.diag || isOpen(svc.files, DIAG_UNIT)) {
    RECTR(st, w, k, pi, th0, thi, r, thl, label, svc);
    return;
  }
  const KeptValue<8, 3>::Args args{static_cast<float>(k), st.vmin, w.dt, pi, th0, thi, r, thl};
  if (const float* v = kept.find(args)) {
    pi = v[0];
    th0 = v[1];
    thl = v[2];
    return;
  }
  RECTR(st, w, k, pi, th0, thi, r, thl, label, svc);
  kept.keep(args, {pi, th0, thl});
}
