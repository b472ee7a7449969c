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
#include "shell/run_context.h"
#include "soil/infilt_steps.h"
#include "soil/layers.h"
#include "soil/redistribution.h"
#include "soil/soil_functions.h"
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
float offeredSupply(const SoilState& st) {
  float r = st.rf;
  if (st.hw + st.qon > 0.0f) {
    r += st.hw / st.dt;
    if (st.hw > 0.0f && st.qon <= 0.0f) r += st.hw / st.dt;
  }
  return r;
}

void constantRate(SoilState& st, const SoilSlot& s, SoilNode& nd, float& wf) {
  // standing water is offered over the interval as well as rain and run-on
  float supply = st.rf + st.qon + st.hw / st.dt;
  st.vmin = s.cv > CV_AREAL ? s.ks1 * VFM(st.rf / s.ks1, s.cv) : s.ks1;
  if (st.vmin < st.rf) wf = 1.0f;
  st.finf = 0.0f;
  if (supply > SUPPLY_NONE || st.hw > DEPTH_NONE)
    st.finf = std::fmax(std::fmin(std::fmin(wf > 0.0f ? supply / wf : st.vmin, st.vmin), st.cap), 0.0f);
  setMode(st, "fix_fc");
  // the wetted part takes the rate, the part the rills leave dry its rain
  // (below the rate, or the whole surface is wetted)
  nd.fs += st.dt * (wf * st.finf + (1.0f - wf) * st.rf);
}

// A perched upper layer over a lower layer without seepage: until it is full
// it takes what is offered (as the perched accounting does), then nothing.
void overBarrier(SoilState& st, const SoilSlot& s, SoilNode& nd, float& wf) {
  st.finf = 0.0f;
  if (!nd.topfil) {
    float room = std::fmax(s.cumc - nd.f1, 0.0f);
    float take = std::fmin(std::fmin(offeredSupply(st), st.cap) * st.dt, room);
    nd.f1 = take >= room ? s.cumc : nd.f1 + take;
    nd.fs += take;
    st.finf = take / st.dt;
  }
  wf = 1.0f;
  setMode(st, "imperv");
  st.rxv = 0.0f;
}

// Supply below the effective conductivity: the supply enters whole.
void noPonding(Run& run, int k, int j, SoilSlot& s, SoilNode& nd, float ksn) {
  SoilState& st = run.soil;
  const float dt = st.dt;
  const bool diag = run.elem.diagnostics_on;
  const float rock1 = 1.0f - s.ro1;
  st.finf = st.ref;
  if (nd.fv > 0.0f) {
    // a ponded period has just ended: its water joins the redistributing profile
    nd.fr = nd.fr + nd.fv + nd.fw;
    st.fup = 0.0f;
    nd.zp = 0.0f;
    nd.fdrn = 0.0f;
    nd.fv = 0.0f;
    nd.fw = 0.0f;
    nd.topfil = false;
  }
  st.finc = st.wgt * st.ref * dt + (1.0f - st.wgt) * st.rfdt;
  st.rinc = st.finc / dt;
  float thl = s.thi2;  // lower-layer content when the redistribution computes none

  if (nd.fr > 0.0f) {
    setMode(st, " redis");
    if (diag && j == st.jdiag && nd.tho < 0.0f) diagProfileError(run, j, nd.fr);
    RECTR(run, k, nd.fr, nd.tho, s.thi, st.rinc, thl, "redis  ");
    nd.fs += st.finc;
    nd.thiu = nd.tho;
    if (nd.tho - s.thi > CONTENT_GAIN) nd.zb = nd.fs / (nd.tho - s.thi);
    nd.ziu = nd.zb;
    if (s.twolay) {
      nd.roomu = rock1 * (s.ths1 - nd.thiu) * s.zfl;
      if (nd.lowet) {
        if (!nd.topfil) {
          nd.f1 = rock1 * (nd.tho - s.thi) * s.zfl;
          nd.zb = lowerFrontDepth(s, nd.fs - nd.f1, thl - s.thi2);
        }
      } else {
        nd.f1 += st.finc;
        if (nd.zb >= s.zfl) nd.lowet = true;
      }
    }
    nd.qki = relativeK(s, nd.thiu);
    return;
  }

  setMode(st, " prewt");
  float z;
  if (nd.fw > 0.0f && nd.tho > s.thi) {
    z = nd.fw / (nd.tho - s.thi);
  } else {
    nd.tho = s.thi + 0.001f;
    z = 0.001f;
  }
  float thg = nd.thiu;
  if (s.twolay && z >= s.zfl) {
    thg = TH2OTH1(run, k, nd.thiu);
    // the front meets the lower layer at the content equivalent to the upper one
    st.thil = thg;
    if (s.lperch) {
      nd.lowet = true;
      nd.zb = z;
    }
  }
  float kc = ksn;
  if (ksn > 0.0f) SETG(run, thg, z, nd.fw, 0.0f, s.gu, k, kc, "pw", 0);
  st.ksn[j] = kc;
  nd.qki = relativeK(s, nd.thiu);
  if (diag && j == st.jdiag && nd.tho < 0.0f) diagProfileError(run, j, nd.fw);
  float pi = nd.fw, th = nd.tho;
  RECTR(run, k, pi, th, s.thi, st.rinc, thl, "prewt  ");
  nd.tho = std::fmin(0.99f * s.ths1, th);
  nd.thiu = s.twolay ? nd.tho : 0.6f * nd.tho + 0.4f * s.thi;
  nd.ziu = z;
  if (pi > 1.0e-8f && nd.thiu > s.thi) nd.ziu = pi / (nd.thiu - s.thi);
  if (s.twolay) nd.roomu = rock1 * (s.ths1 - nd.thiu) * s.zfl;
  nd.fw += st.finc;
  nd.fs += st.finc;
  if (s.lperch) nd.f1 = nd.topfil ? rock1 * (nd.tho - s.thi) * s.zfl : nd.fs;
}

// Supply at or above the effective conductivity: the front is capacity-limited.
void capacityLimited(Run& run, int k, int j, SoilSlot& s, SoilNode& nd, float& wf, bool seep_front) {
  SoilState& st = run.soil;
  const float dt = st.dt;
  const bool diag = run.elem.diagnostics_on;
  const float rock1 = 1.0f - s.ro1;
  st.fnet = nd.fs - st.fup;
  st.f2l = std::fmax(st.fnet, 0.0f);

  // The pre-ponding water is already part of fs (and so of f2l): folding the
  // profile adds nothing to f2l, and without an old profile there is no
  // drainage term.
  bool rewet = false;
  if (nd.fw > PROFILE_NONE) {
    float c = (s.ths1 - nd.tho) * nd.ziu;
    if (s.lperch && nd.lowet) {
      nd.fw = 0.0f;
      nd.fv = nd.fs;
      nd.qki = 0.0f;
    } else if (st.ref * dt < c) {
      nd.zb = nd.ziu;
      nd.ziu = 0.0f;
      nd.fr += nd.fw;
      nd.fw = 0.0f;
      st.rnew = st.ref;
      st.fnew = st.ref * dt + st.fnet;
      setMode(st, "rewet ");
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
    setMode(st, "base  ");
    float thg = s.thi;
    if (s.twolay && nd.zb >= s.zfl) {
      st.thil = s.thi2;
      thg = st.thil;
    }
    SETG(run, thg, nd.zb, nd.fs, st.hw, s.gu, k, st.ksn[j], "bs", 0);
    // The lower layer takes water at a fixed rate when it has no drive of its
    // own, or when the front meets no deficit there (no capillary term).
    bool fixed = s.twolay && ((s.g2 <= G2_FIXED && (nd.zb > s.zfl || seep_front)) ||
                              (nd.zb >= s.zfl && !(st.apu > 0.0f)));
    if (fixed) {
      // the lower layer takes a fixed seepage rate, never more than the supply
      st.fnew = st.f2l + dt * std::fmin(s.ksl, st.ref);
      st.rnew = (st.fnew - st.f2l) / dt;
    } else {
      if (!nd.lowet) {
        if (st.ref > st.vmin && nd.tho < s.ths1) {
          float pi = std::fmax(nd.fs, 0.0f);
          float th = std::fmax(s.thi + 0.01f, nd.tho);
          float thl = s.thi2;
          RECTR(run, k, pi, th, s.thi, st.ref, thl, "base   ");
          nd.tho = std::fmin(th, s.ths1);
        }
      } else {
        float x = (s.ths1 - s.thi) * nd.f1 / s.cumc + s.thi;
        nd.tho = std::fmax(nd.tho, x);
      }

      // front solve
      if (!(st.apu > 0.0f)) soilStop(run, "no capillary term for the front solve");
      st.vmu = st.vmin;
      const float u = st.f2l / st.apu;
      float cap = diag ? FCAPV(run, st.ref, st.vmu, st.apu, s.cv, st.gam, st.f2l) : 0.0f;
      const FrontBracket fb = frontBracket(run, st.apu, st.vmu, st.f2l, dt, u <= 0.05f && s.cv < CV_UNIFORM, 1.01f);
      st.fnew = fb.start;
      const float lower = fb.lower, upper = fb.upper;
      if (diag && (upper < 0.0f || lower < 0.0f || st.f2l < 0.0f))
        diagBounds(run, " b", j, {nd.fs, st.fup, nd.f1, nd.fv});
      const float start = st.fnew;
      int status = 0;
      ITER([&](float x, float& fx, float& dfx) { ERRVF(run, x, fx, dfx); }, st.fnew, lower, upper, status);
      if (status == ITER_CONTRADICTION) reportBracketContradiction(run.svc, "infiln", lower, upper);
      if (status > 0) failFrontSolve(run, k, j, status, start, lower, upper, st.fnew, u);
      if (j == st.jdiag) st.iter -= status;
      st.fnew = std::fmin(st.fnew, st.f2l + st.ref * dt);
      st.rnew = (st.fnew - st.f2l) / dt;
      if (diag && j == st.jdiag) diagFrontRow(run, j, start, lower, upper, cap);
      if (nd.tho > s.thi) nd.zb = st.fnew / (nd.tho - s.thi);
      if (s.twolay) {
        if (s.lperch) {
          if (nd.lowet) {
            nd.zb = lowerFrontDepth(s, st.fnew, s.thsl - s.thi2);
          } else if (nd.zb > s.zfl) {
            nd.lowet = true;
          }
        } else if (st.fnew > s.cumc) {
          if (s.g2 > 0.0f) {
            nd.zb = lowerFrontDepth(s, st.fnew - s.cumc, s.thsl - s.thi2);
          } else if (st.fnew > st.f2l &&
                     (st.fnew - s.cumc) / (st.fnew - st.f2l) * s.ks2 * dt <= s.cumc) {
            st.fnew = std::fmax(s.cumc, st.f2l);
          }
        }
      }
    }
  }

  if (nd.fr > 0.0f) {
    compoundProfile(run, k, j, wf);
  } else {
    nd.zp = 0.0f;
    st.fend = st.fnew;
  }

  // accounting of the interval; the returned rate never exceeds the supply
  st.rxv = 0.0f;
  st.finf = std::fmin((st.fend - st.f2l) / dt + st.vmin * nd.qki, st.ref);
  float excess = std::fmax(st.rf - st.finf, 0.0f) * dt;
  const float wgt = st.wgt;
  if (s.lperch) {
    if (nd.lowet && !nd.topfil) {
      st.rxv = (st.ref - st.finf) * dt * wgt + (1.0f - wgt) * excess;
      if (st.rxv > 0.0f) {
        st.defl = std::fmax(s.cumc - nd.f1, 0.0f);
        if (st.rxv <= st.defl) {
          nd.f1 += st.rxv;
          st.finf = st.ref;
        } else {
          st.rxv = st.defl;
          nd.f1 = s.cumc + 1.0e-8f;
          st.finf = st.defl / dt + st.finf;
        }
        nd.tho = nd.f1 / (rock1 * s.zfl) + s.thi;
      }
    }
    if (!nd.lowet) nd.f1 += (1.0f - wgt) * std::fmin(st.finf * dt, st.rfdt) + wgt * (st.fend - st.f2l);
  }
  const float gain = st.rxv + wgt * (st.fend - st.f2l) + (1.0f - wgt) * (st.rfdt - excess);
  nd.fv = st.fup + st.f2l + nd.fdrn + gain;
  nd.fs = st.fup + st.fnet + gain;
}

// One node interval: wf is its wetted fraction (in/out), hw its mean surface
// water depth [length], qon its run-on supply rate [length/s].
void nodeStep(Run& run, int k, int j, float& wf, float hw, float qon) {
  SoilState& st = run.soil;
  SoilSlot& s = st.slot[k];
  SoilNode& nd = st.node[k][j];
  const float dt = st.dt;
  st.rfdt = st.rf * dt;
  st.hw = hw;
  st.qon = qon;

  if (!(s.ks1 > 0.0f)) {
    st.finf = 0.0f;
    wf = 1.0f;
    setMode(st, "imperv");
    st.rxv = 0.0f;
    return;
  }
  if (!(s.g1 > 0.0f)) {
    constantRate(st, s, nd, wf);
    return;
  }

  // conductivity and deficit in use
  float& ksn = st.ksn[j];
  ksn = s.ks1;
  st.defc = s.defi1;
  st.fup = nd.lowet ? nd.f1 : 0.0f;
  if (s.lperch && nd.lowet) {
    ksn = s.ks2;
    if (!nd.topfil && nd.f1 >= s.cumc) {
      nd.topfil = true;
      nd.tho = s.ths1;
      if (j == st.nodes && !s.report.saturated) {
        s.report.saturated = true;
        s.report.saturated_depth = std::fmax(s.cumc - s.fant, 0.0f);
        s.report.saturated_time = s.tcum;
      }
    }
    if (s.ks2 <= 0.0f) {
      overBarrier(st, s, nd, wf);
      return;
    }
  } else if (s.lperch) {
    ksn = s.ks1;
  } else if (nd.fs > s.cumc) {
    ksn = s.ksl;
    st.defc = s.defi2;
  }

  // A front in a lower layer of fixed seepage has no capillary term.
  const bool seep_front = s.twolay && s.g2 <= 0.0f && !s.lperch && nd.fs > s.cumc;
  st.ref = st.rf;
  st.apu = (st.hw + s.gu) * st.defc;
  if (!(st.apu > 0.0f) && !seep_front) failApu(run, k, j);

  // effective conductivity
  float w = 0.9f * wf + 0.1f;
  st.vfac = w + (1.0f - w) * VFM(st.rf / ksn, s.cv);
  st.vmin = ksn * st.vfac;
  st.wgt = 1.0f;

  // supply and potential rate
  if (st.hw + st.qon <= 0.0f) {
    st.fpot = -0.0f;
    wf = 1.0f;
  } else {
    st.vmax = NO_CAP;
    if (nd.fs <= DRY_NODE) st.vmax = 2.0f * st.vmin * (1.0f + std::sqrt(st.apu / (2.0f * dt * st.vmin)));
    float f0 = (nd.zp > 0.0f ? nd.fv : nd.fs) - st.fup;
    st.fpot = seep_front ? st.vmin : FAVDI(run, st.apu, st.vmin, f0, dt) / dt;
    if (nd.lowet) st.fpot += (s.cumc - nd.f1) / dt;
    if (st.rf > st.fpot) {
      wf = 1.0f;
    } else {
      st.ref = std::fmin(std::fmin(1.01f * st.fpot, st.vmax), offeredSupply(st));
      st.wgt = wf;
    }
  }
  st.ref = std::fmin(st.ref, st.cap);
  if (run.elem.diagnostics_on && j == st.jdiag) diagSupplyRow(run, k);

  if (st.ref < st.vmin) {
    noPonding(run, k, j, s, nd, ksn);
  } else {
    capacityLimited(run, k, j, s, nd, wf, seep_front);
  }
}

}  // namespace

namespace {

// At the last time step: the lower layer's share of the element's
// infiltration for the report, and the node lists of the diagnostics.
void eventEndReports(Run& run, int k) {
  SoilState& st = run.soil;
  SoilSlot& s = st.slot[k];
  const int n = st.nodes;
  const bool diag = run.elem.diagnostics_on;
  const float intervals = static_cast<float>(n - 1);
  if (run.plane.current_step >= run.plane.last_step) {
    s.report.lower_infil = 0.0f;
    if (diag && s.ks1 > 0.0f) {
      writeLine(run.files, DIAG_UNIT, " Tot fs:");
      diagNodeList(run, k, false);
    }
    if (s.lperch && n > 1) {
      float sum = 0.0f;
      for (int j = 2; j <= n; ++j) {
        const SoilNode& nd = st.node[k][j];
        if (nd.lowet) sum += std::fmax(nd.fs - nd.f1, 0.0f);
      }
      float mean = sum / intervals;
      if (mean > LOWER_REPORT) {
        s.report.lower = true;
        s.report.lower_depth = mean;
      }
      s.report.lower_infil = mean;
      if (diag) diagNodeList(run, k, true);
    }
  }
}

}  // namespace

FrontBracket frontBracket(Run& run, float apu, float k, float f2l, float dt, bool short_time, float widen) {
  FrontBracket b;
  if (short_time) {
    const float u = f2l / apu;
    const float sx = std::exp(-u) + u - 1.0f;
    b.y = dt * k / apu + sx;
    b.ysq = b.y + std::sqrt(2.0f * b.y);
    b.start = apu * b.ysq;
    b.upper = 1.5f * b.start;
  } else {
    const float df = FAVDI(run, apu, k, f2l, dt);
    b.start = f2l + df;
    b.upper = f2l + widen * df;
  }
  // the capacity is never below the conductivity: a bound under the lower
  // one is round-off of FAVDI's difference of two large values
  b.lower = f2l + k * dt;
  b.upper = std::fmax(b.upper, b.lower);
  return b;
}

void INFILT(Run& run, NodeArray& wet_frac, float rain_rate, const NodeArray& mean_depth, const NodeArray& net_rate,
            float dt, NodeArray& infil_rate, int k) {
  SoilState& st = run.soil;
  if (k < 1 || k > SOIL_SLOTS) STOP(run.svc, " error - soil slot out of range in infilt");
  SoilSlot& s = st.slot[k];
  // an interval without length infiltrates nothing and changes nothing
  st.taken.dt = 0.0f;
  if (!(dt > 0.0f)) return;
  s.tcum += dt;
  st.routine = "infilt";
  st.cur = k;
  st.dt = dt;
  st.rf = rain_rate;
  const bool diag = run.elem.diagnostics_on;
  const int n = st.nodes;

  SoilState::Taken& tk = st.taken;
  tk.k = k;
  tk.rf = rain_rate;
  tk.dt = dt;
  for (int j = 2; j <= n; ++j) {
    const std::size_t u = static_cast<std::size_t>(j);
    tk.node[u] = st.node[k][j];
    tk.gu[u] = s.gu;
    tk.ksn[u] = st.ksn[u];
    tk.wet[u] = wet_frac[u];
    tk.hw[u] = mean_depth[u];
    tk.qon[u] = net_rate[u];
    nodeStep(run, k, j, wet_frac[u], mean_depth[u], net_rate[u]);
    infil_rate[u] = st.finf;
    if (s.ks1 > 0.0f && diag && j == st.jdiag) diagNodeRows(run, k, j);
  }
  tk.gu_after = s.gu;
  const float intervals = static_cast<float>(n - 1);
  if (diag && n > 1) {
    float sum = 0.0f;
    for (int j = 2; j <= n; ++j) sum += st.node[k][j].fs;
    std::string l = " net inf:";
    putG(l, sum * run.plane.result.totals.area / intervals, 12, 4);
    writeLine(run.files, DIAG_UNIT, l);
  }
  eventEndReports(run, k);
}

void INFILT_RETAKE(Run& run, int j, float cap, NodeArray& infil_rate) {
  SoilState& st = run.soil;
  SoilState::Taken& tk = st.taken;
  const int k = tk.k;
  if (j < 2 || j > st.nodes || !(tk.dt > 0.0f)) return;
  SoilSlot& s = st.slot[k];
  const std::size_t u = static_cast<std::size_t>(j);
  st.node[k][j] = tk.node[u];
  s.gu = tk.gu[u];
  st.ksn[u] = tk.ksn[u];
  st.dt = tk.dt;
  st.rf = tk.rf;
  st.cur = k;
  st.cap = cap;
  // the diagnostics show the interval as it was first taken
  const bool diag = run.elem.diagnostics_on;
  const int iter = st.iter;
  run.elem.diagnostics_on = false;
  float wf = tk.wet[u];
  nodeStep(run, k, j, wf, tk.hw[u], tk.qon[u]);
  run.elem.diagnostics_on = diag;
  st.iter = iter;
  st.cap = std::numeric_limits<float>::infinity();
  s.gu = tk.gu_after;
  infil_rate[u] = st.finf;
  eventEndReports(run, k);
}
