// INFILT — one interval of infiltration for every node interval of a plane (called by PLANE's time loop)
//
// A point model applied to each node interval: a wetting front whose
// infiltrability follows the three-parameter equation (gamma = 0.8), an areal
// factor for a conductivity that varies over the surface, redistribution of
// the infiltrated water while the supply stays below the conductivity,
// rewetting of a redistributed profile as a compound profile, and an optional
// lower layer more or less permeable than the upper one.
//
// Readings of the procedure where it admits two:
// - A perched node (lperch and lowet) tests its upper layer for saturation and
//   becomes impervious over a lower layer without seepage only inside that
//   case.
// - During redistribution after the front has entered the lower layer, both
//   the upper-layer water and the lower front depth are renewed unless the
//   upper layer has filled (topfil).
// - The surface content follows the perched water (tho = f1 / zfl + thi, the
//   rock fraction excluded) only when such water was added in the interval
//   (rxv > 0).
// - The capacity rate FCAPV feeds only the diagnostics and is evaluated only
//   when they are on.
// - The constants of the procedure (the +-1e-4 shape-factor thresholds, the
//   1e-4 profile offsets, 0.01, the suctions 153 and 3.33) are the same in
//   both unit systems.
#include "soil/infilt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "numerics/iter.h"
#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "soil/infilt_steps.h"
#include "soil/layers.h"
#include "soil/node_work.h"
#include "soil/redistribution.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float SUPPLY_NONE = 1.0e-8f;    // supply of a constant-rate soil taken as none [length/s]
constexpr float DEPTH_NONE = 1.0e-6f;     // surface water taken as none [length]
constexpr float CV_AREAL = 0.05f;         // cv above which a constant-rate soil takes the areal factor
constexpr float CV_UNIFORM = 0.1f;        // cv below which the explicit start of a front solve is used
constexpr float PROFILE_NONE = 0.0005f;   // pre-ponding water below which there is no profile to fold [length]
constexpr float DRY_NODE = 1.0e-5f;       // cumulative depth of a node that has not yet infiltrated [length]
constexpr float NO_CAP = 10.0f;           // supply cap once a node has infiltrated [length/s]
constexpr float G2_FIXED = 1.0e-4f;       // lower drive below which the lower layer seeps at its conductivity [length]
constexpr float CONTENT_GAIN = 1.0e-6f;   // content gain below which a profile has no depth
constexpr float BELOW_INTERFACE = 0.01f;  // depth below the interface of a front in a lower layer without a curve [length]
constexpr float LOWER_REPORT = 1.0e-6f;   // mean lower-layer depth worth a report [length]

float relativeK(const SoilSlot& s, float thiu) {
  float se = (thiu - s.thr1) / (s.ths1 - s.thr1);
  return se > 0.0f ? std::pow(se, s.eps1) : 0.0f;
}

// Depth of a front holding `water` in the lower layer at a content gain dth.
// A lower layer without a retention curve (or one the front has not wetted)
// keeps the front just below the interface.
float lowerFrontDepth(const SoilSlot& s, float water, float dth) {
  return dth > CONTENT_GAIN ? water / dth + s.zfl : s.zfl + BELOW_INTERFACE;
}

// Supply of the interval before the caps: rain, and surface water once more
// when no run-on renews it.
float offeredSupply(const NodeWork& w) {
  float r = w.rf;
  if (w.hw + w.qon > 0.0f) {
    r += w.hw / w.dt;
    if (w.hw > 0.0f && w.qon <= 0.0f) r += w.hw / w.dt;
  }
  return r;
}

void constantRate(SoilState& st, NodeWork& w, const SoilSlot& s, SoilNode& nd, float& wf) {
  // standing water is offered over the interval as well as rain and run-on
  float supply = w.rf + w.qon + w.hw / w.dt;
  st.vmin = s.cv > CV_AREAL ? s.ks1 * VFM(w.vfm, w.rf / s.ks1, s.cv) : s.ks1;
  if (st.vmin < w.rf) wf = 1.0f;
  w.finf = 0.0f;
  if (supply > SUPPLY_NONE || w.hw > DEPTH_NONE)
    w.finf = std::fmax(std::fmin(std::fmin(wf > 0.0f ? supply / wf : st.vmin, st.vmin), w.cap), 0.0f);
  setMode(w, "fix_fc");
  // the wetted part takes the rate, the part the rills leave dry its rain
  // (below the rate, or the whole surface is wetted)
  nd.take(w.dt * (wf * w.finf + (1.0f - wf) * w.rf));
}

// A perched upper layer over a lower layer without seepage: until it is full
// it takes what is offered (as the perched accounting does), then nothing.
void overBarrier(SoilState& st, NodeWork& w, const SoilSlot& s, SoilNode& nd, float& wf) {
  w.finf = 0.0f;
  if (!nd.topfil) {
    float room = std::fmax(s.cumc - nd.held(), 0.0f);
    float take = std::fmin(std::fmin(offeredSupply(w), w.cap) * w.dt, room);
    nd.f1 = take >= room ? static_cast<double>(s.cumc) : nd.f1 + static_cast<double>(take);
    nd.take(take);
    w.finf = take / w.dt;
  }
  wf = 1.0f;
  setMode(w, "imperv");
  st.rxv = 0.0f;
}

// Supply below the effective conductivity: the supply enters whole.
void noPonding(SoilState& st, NodeWork& w, int k, int j, SoilSlot& s, SoilNode& nd, float ksn, Services& svc) {
  const float dt = w.dt;
  const bool diag = w.diag;
  const float rock1 = 1.0f - s.ro1;
  w.finf = w.ref;
  if (nd.fv > 0.0f) {
    // a ponded period has just ended: its water joins the redistributing profile
    nd.fr = nd.fr + nd.fv + nd.fw;
    w.fup = 0.0f;
    nd.zp = 0.0f;
    nd.fdrn = 0.0f;
    nd.fv = 0.0f;
    nd.fw = 0.0f;
    nd.topfil = false;
  }
  w.finc = w.wgt * w.ref * dt + (1.0f - w.wgt) * w.rfdt;
  w.rinc = w.finc / dt;
  float thl = s.thi2;  // lower-layer content when the redistribution computes none

  if (nd.fr > 0.0f) {
    setMode(w, " redis");
    if (diag && j == st.jdiag && nd.tho < 0.0f) diagProfileError(w, j, nd.fr, svc);
    RECTR(w.rectr, st, w, k, nd.fr, nd.tho, s.thi, w.rinc, thl, "redis  ", svc);
    nd.take(w.finc);
    nd.thiu = nd.tho;
    if (nd.tho - s.thi > CONTENT_GAIN) nd.zb = nd.depth() / (nd.tho - s.thi);
    nd.ziu = nd.zb;
    if (s.twolay) {
      nd.roomu = rock1 * (s.ths1 - nd.thiu) * s.zfl;
      if (nd.lowet) {
        if (!nd.topfil) {
          nd.f1 = rock1 * (nd.tho - s.thi) * s.zfl;
          nd.zb = lowerFrontDepth(s, nd.below(), thl - s.thi2);
        }
      } else {
        nd.f1 += static_cast<double>(w.finc);
        if (nd.zb >= s.zfl) nd.lowet = true;
      }
    }
    nd.qki = relativeK(s, nd.thiu);
    return;
  }

  setMode(w, " prewt");
  float z;
  if (nd.fw > 0.0f && nd.tho > s.thi) {
    z = nd.fw / (nd.tho - s.thi);
  } else {
    nd.tho = s.thi + 0.001f;
    z = 0.001f;
  }
  float thg = nd.thiu;
  if (s.twolay && z >= s.zfl) {
    thg = TH2OTH1(st, k, nd.thiu, svc);
    // the front meets the lower layer at the content equivalent to the upper one
    st.thil = thg;
    if (s.lperch) {
      nd.lowet = true;
      nd.zb = z;
    }
  }
  float kc = ksn;
  if (ksn > 0.0f) SETG(st, w, thg, z, nd.fw, 0.0f, s.gu, k, kc, "pw", 0, svc);
  st.ksn[j] = kc;
  nd.qki = relativeK(s, nd.thiu);
  if (diag && j == st.jdiag && nd.tho < 0.0f) diagProfileError(w, j, nd.fw, svc);
  float pi = nd.fw, th = nd.tho;
  RECTR(w.rectr, st, w, k, pi, th, s.thi, w.rinc, thl, "prewt  ", svc);
  nd.tho = std::fmin(0.99f * s.ths1, th);
  nd.thiu = s.twolay ? nd.tho : 0.6f * nd.tho + 0.4f * s.thi;
  nd.ziu = z;
  if (pi > 1.0e-8f && nd.thiu > s.thi) nd.ziu = pi / (nd.thiu - s.thi);
  if (s.twolay) nd.roomu = rock1 * (s.ths1 - nd.thiu) * s.zfl;
  nd.fw += w.finc;
  nd.take(w.finc);
  if (s.lperch) nd.f1 = nd.topfil ? static_cast<double>(rock1 * (nd.tho - s.thi) * s.zfl) : nd.fs;
}

// The front solve of a capacity-limited interval (w.apu, w.f2l and the
// node's vmin set): the increment w.dnew, never more than the supply, its end
// value w.fnew and rate w.rnew.
void frontSolve(SoilState& st, NodeWork& w, int k, int j, const SoilSlot& s, const SoilNode& nd, Services& svc) {
  const float dt = w.dt;
  const bool diag = w.diag;
  if (!(w.apu > 0.0f)) soilStop(st, "no capillary term for the front solve", svc);
  st.vmu = st.vmin;
  const float u = w.f2l / w.apu;
  float cap = diag ? FCAPV(w.ref, st.vmu, w.apu, s.cv, st.gam, w.f2l, svc) : 0.0f;
  const FrontBracket fb =
      frontBracket(w.favdi, w.apu, st.vmu, w.f2l, dt, u <= 0.05f && s.cv < CV_UNIFORM, 1.01f, svc);
  // the bounds and the start as end values, as the diagnostics show them
  const float lower = w.f2l + fb.lower, upper = w.f2l + fb.upper, start = w.f2l + fb.start;
  if (diag && (upper < 0.0f || lower < 0.0f || w.f2l < 0.0f))
    diagBounds(" b", j, {nd.depth(), w.fup, nd.held(), nd.fv}, svc);
  int status = 0;
  w.dnew = solveFront(st, w, fb, status, svc);
  if (status == ITER_CONTRADICTION) reportBracketContradiction(svc, "infiln", lower, upper);
  if (status > 0) failFrontSolve(st, w, k, j, status, start, lower, upper, start, u, svc);
  if (j == st.jdiag) st.iter -= status;
  w.dnew = std::fmin(w.dnew, w.ref * dt);
  w.fnew = w.f2l + w.dnew;
  w.rnew = w.dnew / dt;
  if (diag && j == st.jdiag) diagFrontRow(st, w, j, start, lower, upper, cap, svc);
}

// The front's depth at the end of the interval, and its passage into the
// lower layer; true when it enters a restricting lower layer in this
// interval. A lower layer of fixed seepage keeps the front's water within the
// upper layer's storage.
bool frontDepths(NodeWork& w, const SoilSlot& s, SoilNode& nd) {
  const float dt = w.dt;
  bool crossed = false;
  if (nd.tho > s.thi) nd.zb = w.fnew / (nd.tho - s.thi);
  if (s.twolay) {
    if (s.lperch) {
      if (nd.lowet) {
        nd.zb = lowerFrontDepth(s, w.fnew, s.thsl - s.thi2);
      } else if (nd.zb > s.zfl) {
        nd.lowet = true;
        crossed = true;
      }
    } else if (w.fnew > s.cumc) {
      if (s.g2 > 0.0f) {
        nd.zb = lowerFrontDepth(s, w.fnew - s.cumc, s.thsl - s.thi2);
      } else if (w.dnew > 0.0f && (w.fnew - s.cumc) / w.dnew * s.ks2 * dt <= s.cumc) {
        w.dnew = std::fmax(s.cumc - w.f2l, 0.0f);
        w.fnew = w.f2l + w.dnew;
      }
    }
  }
  return crossed;
}

// The accounting of a capacity-limited interval: the returned rate, the
// perched upper layer's water and the node's depths. crossed: the front
// entered the restricting lower layer in this interval.
void accountCapacity(SoilState& st, NodeWork& w, const SoilSlot& s, SoilNode& nd, bool crossed) {
  const float dt = w.dt;
  const float rock1 = 1.0f - s.ro1;
  // the returned rate never exceeds the supply
  st.rxv = 0.0f;
  w.finf = std::fmin(w.dend / dt + st.vmin * nd.qki, w.ref);
  float excess = std::fmax(w.rf - w.finf, 0.0f) * dt;
  const float wgt = w.wgt;
  if (s.lperch) {
    if (nd.lowet && !nd.topfil) {
      st.rxv = (w.ref - w.finf) * dt * wgt + (1.0f - wgt) * excess;
      if (st.rxv > 0.0f) {
        st.defl = std::fmax(s.cumc - nd.held(), 0.0f);
        if (st.rxv <= st.defl) {
          nd.f1 += static_cast<double>(st.rxv);
          w.finf = w.ref;
        } else {
          st.rxv = st.defl;
          nd.f1 = s.cumc + 1.0e-8f;
          w.finf = st.defl / dt + w.finf;
        }
        nd.tho = nd.held() / (rock1 * s.zfl) + s.thi;
      }
    }
    const float into_upper = (1.0f - wgt) * std::fmin(w.finf * dt, w.rfdt) + wgt * w.dend;
    if (!nd.lowet) {
      nd.f1 += static_cast<double>(into_upper);
    } else if (crossed) {
      // The interval in which the front reaches the interface still fills the
      // upper layer, up to its storage; only what lies beyond passes on. Left
      // out, the upper layer stayed a hair short of full whenever the front's
      // surface content was a hair below saturation, and the lower layer's
      // fresh front then took all the rain for minutes at fine steps.
      nd.f1 = std::min(nd.f1 + static_cast<double>(into_upper), std::max(nd.f1, static_cast<double>(s.cumc)));
    }
  }
  const float gain = st.rxv + wgt * w.dend + (1.0f - wgt) * (w.rfdt - excess);
  nd.fv = w.fup + w.f2l + nd.fdrn + gain;
  nd.take(gain);
}

// Supply at or above the effective conductivity: the front is capacity-limited.
void capacityLimited(SoilState& st, NodeWork& w, int k, int j, SoilSlot& s, SoilNode& nd, float& wf,
                     bool seep_front, Services& svc) {
  const float dt = w.dt;
  w.fnet = nd.depthLess(w.fup);
  w.f2l = std::fmax(w.fnet, 0.0f);

  // The pre-ponding water is already part of fs (and so of f2l): folding the
  // profile adds nothing to f2l, and without an old profile there is no
  // drainage term.
  bool rewet = false;
  bool crossed = false;  // the front enters the restricting lower layer in this interval
  if (nd.fw > PROFILE_NONE) {
    float c = (s.ths1 - nd.tho) * nd.ziu;
    if (s.lperch && nd.lowet) {
      nd.fw = 0.0f;
      nd.fv = nd.depth();
      nd.qki = 0.0f;
    } else if (w.ref * dt < c) {
      nd.zb = nd.ziu;
      nd.ziu = 0.0f;
      nd.fr += nd.fw;
      nd.fw = 0.0f;
      w.rnew = w.ref;
      w.dnew = w.ref * dt + (w.fnet - w.f2l);
      w.fnew = w.ref * dt + w.fnet;
      setMode(w, "rewet ");
      rewet = true;
    } else {
      nd.fw = 0.0f;
      nd.thiu = s.thi;
      nd.qki = 0.0f;
    }
  } else {
    nd.ziu = 0.0f;
    nd.fw = 0.0f;
    if (!(nd.fr > 0.0f)) nd.qki = 0.0f;
  }

  if (!rewet) {
    setMode(w, "base  ");
    float thg = s.thi;
    if (s.twolay && nd.zb >= s.zfl) {
      st.thil = s.thi2;
      thg = st.thil;
    }
    SETG(st, w, thg, nd.zb, nd.depth(), w.hw, s.gu, k, st.ksn[j], "bs", 0, svc);
    // The lower layer takes water at a fixed rate when it has no drive of its
    // own, or when the front meets no deficit there (no capillary term).
    bool fixed = s.twolay && ((s.g2 <= G2_FIXED && (nd.zb > s.zfl || seep_front)) ||
                              (nd.zb >= s.zfl && !(w.apu > 0.0f)));
    if (fixed) {
      // the lower layer takes a fixed seepage rate, never more than the supply
      w.dnew = dt * std::fmin(s.ksl, w.ref);
      w.fnew = w.f2l + w.dnew;
      w.rnew = w.dnew / dt;
    } else {
      if (!nd.lowet) {
        if (w.ref > st.vmin && nd.tho < s.ths1) {
          float pi = std::fmax(nd.depth(), 0.0f);
          float th = std::fmax(s.thi + 0.01f, nd.tho);
          float thl = s.thi2;
          RECTR(w.rectr, st, w, k, pi, th, s.thi, w.ref, thl, "base   ", svc);
          nd.tho = std::fmin(th, s.ths1);
        }
      } else {
        float x = (s.ths1 - s.thi) * nd.held() / s.cumc + s.thi;
        nd.tho = std::fmax(nd.tho, x);
      }

      frontSolve(st, w, k, j, s, nd, svc);
      crossed = frontDepths(w, s, nd);
    }
  }

  if (nd.fr > 0.0f) {
    compoundProfile(st, w, k, j, wf, svc);
  } else {
    nd.zp = 0.0f;
    w.dend = w.dnew;
  }

  accountCapacity(st, w, s, nd, crossed);
}

// One node interval: wf is its wetted fraction (in/out), hw its mean surface
// water depth [length], qon its run-on supply rate [length/s].
void nodeStep(SoilState& st, NodeWork& w, int k, int j, float& wf, float hw, float qon, Services& svc) {
  SoilSlot& s = st.slot[k];
  SoilNode& nd = st.node[k][j];
  const float dt = w.dt;
  w.rfdt = w.rf * dt;
  w.hw = hw;
  w.qon = qon;

  if (!(s.ks1 > 0.0f)) {
    w.finf = 0.0f;
    wf = 1.0f;
    setMode(w, "imperv");
    st.rxv = 0.0f;
    return;
  }
  if (!(s.g1 > 0.0f)) {
    constantRate(st, w, s, nd, wf);
    return;
  }

  // conductivity and deficit in use
  float& ksn = st.ksn[j];
  ksn = s.ks1;
  w.defc = s.defi1;
  w.fup = nd.lowet ? nd.held() : 0.0f;
  if (s.lperch && nd.lowet) {
    ksn = s.ks2;
    if (!nd.topfil && nd.held() >= s.cumc) {
      nd.topfil = true;
      nd.tho = s.ths1;
      if (j == st.nodes && !s.report.saturated) {
        s.report.saturated = true;
        s.report.saturated_depth = std::fmax(s.cumc - s.fant, 0.0f);
        s.report.saturated_time = s.tcum;
      }
    }
    if (s.ks2 <= 0.0f) {
      overBarrier(st, w, s, nd, wf);
      return;
    }
  } else if (s.lperch) {
    ksn = s.ks1;
  } else if (nd.depth() > s.cumc) {
    ksn = s.ksl;
    w.defc = s.defi2;
  }

  // A front in a lower layer of fixed seepage has no capillary term.
  const bool seep_front = s.twolay && s.g2 <= 0.0f && !s.lperch && nd.depth() > s.cumc;
  w.ref = w.rf;
  w.apu = (w.hw + s.gu) * w.defc;
  if (!(w.apu > 0.0f) && !seep_front) failApu(st, w, k, j, svc);

  // effective conductivity
  const float wetted = 0.9f * wf + 0.1f;
  w.vfac = wetted + (1.0f - wetted) * VFM(w.vfm, w.rf / ksn, s.cv);
  st.vmin = ksn * w.vfac;
  w.wgt = 1.0f;

  // supply and potential rate
  if (w.hw + w.qon <= 0.0f) {
    w.fpot = -0.0f;
    wf = 1.0f;
  } else {
    w.vmax = NO_CAP;
    if (nd.depth() <= DRY_NODE) w.vmax = 2.0f * st.vmin * (1.0f + std::sqrt(w.apu / (2.0f * dt * st.vmin)));
    float f0 = nd.zp > 0.0f ? nd.fv - w.fup : nd.depthLess(w.fup);
    w.fpot = seep_front ? st.vmin : FAVDI(w.favdi, w.apu, st.vmin, f0, dt, svc) / dt;
    if (nd.lowet) w.fpot += (s.cumc - nd.held()) / dt;
    if (w.rf > w.fpot) {
      wf = 1.0f;
    } else {
      w.ref = std::fmin(std::fmin(1.01f * w.fpot, w.vmax), offeredSupply(w));
      w.wgt = wf;
    }
  }
  w.ref = std::fmin(w.ref, w.cap);
  if (w.diag && j == st.jdiag) diagSupplyRow(st, w, k, svc);

  if (w.ref < st.vmin) {
    noPonding(st, w, k, j, s, nd, ksn, svc);
  } else {
    capacityLimited(st, w, k, j, s, nd, wf, seep_front, svc);
  }
}

}  // namespace

namespace {

// At the last time step: the lower layer's share of the element's
// infiltration for the report, and the node lists of the diagnostics.
void eventEndReports(SoilState& st, int k, bool diag, bool last_step, Services& svc) {
  SoilSlot& s = st.slot[k];
  const int n = st.nodes;
  const float intervals = static_cast<float>(n - 1);
  if (last_step) {
    s.report.lower_infil = 0.0f;
    if (diag && s.ks1 > 0.0f) {
      writeLine(svc.files, DIAG_UNIT, " Tot fs:");
      diagNodeList(st, k, false, svc);
    }
    if (s.lperch && n > 1) {
      float sum = 0.0f;
      for (int j = 2; j <= n; ++j) {
        const SoilNode& nd = st.node[k][j];
        if (nd.lowet) sum += std::fmax(nd.below(), 0.0f);
      }
      float mean = sum / intervals;
      if (mean > LOWER_REPORT) {
        s.report.lower = true;
        s.report.lower_depth = mean;
      }
      s.report.lower_infil = mean;
      if (diag) diagNodeList(st, k, true, svc);
    }
  }
}

}  // namespace

void INFILT(SoilState& st, const SoilStepIn& in, SoilStepOut& out, Services& svc) {
  const int k = in.slot;
  if (k < 1 || k > SOIL_SLOTS) STOP(svc, " error - soil slot out of range in infilt");
  SoilSlot& s = st.slot[k];
  // an interval without length infiltrates nothing and changes nothing
  st.taken.dt = 0.0f;
  const float dt = in.dt;
  if (!(dt > 0.0f)) return;
  s.tcum += dt;
  NodeWork w;
  w.slot = k;
  w.dt = dt;
  w.rf = in.rain_rate;
  w.diag = in.diagnostics;
  const bool diag = in.diagnostics;
  const int n = st.nodes;

  SoilState::Taken& tk = st.taken;
  tk.k = k;
  tk.rf = in.rain_rate;
  tk.dt = dt;
  for (int j = 2; j <= n; ++j) {
    const std::size_t u = static_cast<std::size_t>(j);
    tk.node[u] = st.node[k][j];
    tk.gu[u] = s.gu;
    tk.ksn[u] = st.ksn[u];
    float wf = in.wet_frac[u];
    tk.wet[u] = wf;
    tk.hw[u] = in.mean_depth[u];
    tk.qon[u] = in.net_rate[u];
    nodeStep(st, w, k, j, wf, in.mean_depth[u], in.net_rate[u], svc);
    out.wet_frac[u] = wf;
    out.infil_rate[u] = w.finf;
    if (s.ks1 > 0.0f && diag && j == st.jdiag) diagNodeRows(st, w, k, j, svc);
  }
  tk.gu_after = s.gu;
  const float intervals = static_cast<float>(n - 1);
  if (diag && n > 1) {
    float sum = 0.0f;
    for (int j = 2; j <= n; ++j) sum += st.node[k][j].depth();
    std::string l = " net inf:";
    putG(l, sum * in.area / intervals, 12, 4);
    writeLine(svc.files, DIAG_UNIT, l);
  }
  eventEndReports(st, k, diag, in.last_step, svc);
  if (out.last) *out.last = w;
}

void INFILT_RETAKE(SoilState& st, const SoilRetakeIn& in, NodeArray& infil_rate, Services& svc) {
  SoilState::Taken& tk = st.taken;
  const int k = tk.k;
  const int j = in.node;
  if (j < 2 || j > st.nodes || !(tk.dt > 0.0f)) return;
  SoilSlot& s = st.slot[k];
  const std::size_t u = static_cast<std::size_t>(j);
  st.node[k][j] = tk.node[u];
  s.gu = tk.gu[u];
  st.ksn[u] = tk.ksn[u];
  NodeWork w;
  w.slot = k;
  w.dt = tk.dt;
  w.rf = tk.rf;
  w.cap = in.cap;
  // the diagnostics show the interval as it was first taken
  w.diag = false;
  const int iter = st.iter;
  float wf = tk.wet[u];
  nodeStep(st, w, k, j, wf, tk.hw[u], tk.qon[u], svc);
  st.iter = iter;
  s.gu = tk.gu_after;
  infil_rate[u] = w.finf;
  eventEndReports(st, k, in.diagnostics, in.last_step, svc);
}
