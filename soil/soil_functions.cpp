// Soil hydraulic functions (called by INFL0, INFILT, RECTR, SETG, ERRLY and the front solves).
#include "soil/soil_functions.h"

#include <cmath>
#include <string>

#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "soil/node_work.h"
#include "soil/soil_state.h"
#include "soil/soil_stop.h"

namespace {

constexpr float SE_TINY = 1.0e-10f;        // relative saturation taken as residual
constexpr float B_TINY = 1.1e-6f;          // capillary term below which FAVDI takes the conductivity alone [length]
constexpr float U_GRAVITY = 100.0f;        // F/B beyond which the capillary term has vanished
constexpr float EXP_LIMIT = 80.0f;         // exponent beyond which ERRVF takes the linear form
constexpr float CV_UNIFORM = 0.1f;         // cv below which the conductivity counts as uniform
// Dimensionless interval, as a fraction of the time at its start, below which
// FAVDI takes FISOTS's growth term by term: there the difference of the two
// values loses more than a few tenths of a per cent in float (up to 2 % at
// 1/1024 min deep in the soil).
constexpr float SHORT_INTERVAL = 1.0e-3f;

// FISOTS at t with the weight a = 1 / (8 - 6 gam^2) of its coefficient gam
float fisotsAt(float t, float a) {
  if (!(t > 0.0f)) return 0.0f;
  float s = t / 8.0f;
  return (0.75f - a) * t + std::sqrt(t * t + 8.0f * t) / 4.0f - 2.0f * std::log(std::sqrt(s) + std::sqrt(s + 1.0f)) +
         std::sqrt(t / 2.0f + a * a * t * t) +
         std::log(a * std::sqrt(2.0f * t) + std::sqrt(2.0f * a * a * t + 1.0f)) / (2.0f * a);
}

// FISOTS(t + h) - FISOTS(t) for t > 0 without subtracting the two values:
// each term's growth is written as a quotient (roots) or log1p (logarithms)
// of h, so it keeps its digits when h is tiny against t, where the difference
// of the two values is all round-off.
float fisotsGrowth(float t, float h, float gam) {
  const float a = 1.0f / (8.0f - 6.0f * gam * gam);
  const float t2 = t + h;
  const float linear = (0.75f - a) * h;
  const float root8 = h * (t + t2 + 8.0f) / (4.0f * (std::sqrt(t2 * t2 + 8.0f * t2) + std::sqrt(t * t + 8.0f * t)));
  // ln(sqrt(s) + sqrt(s + 1)) with s = t / 8
  const float s = t / 8.0f, s2 = t2 / 8.0f, ds = h / 8.0f;
  const float grow_s = ds / (std::sqrt(s2) + std::sqrt(s)) + ds / (std::sqrt(s2 + 1.0f) + std::sqrt(s + 1.0f));
  const float log_s = -2.0f * std::log1p(grow_s / (std::sqrt(s) + std::sqrt(s + 1.0f)));
  const float root_a = h * (0.5f + a * a * (t + t2)) /
                       (std::sqrt(t2 / 2.0f + a * a * t2 * t2) + std::sqrt(t / 2.0f + a * a * t * t));
  // ln(a sqrt(2t) + sqrt(2 a^2 t + 1)) / (2a)
  const float grow_a = 2.0f * a * h / (std::sqrt(2.0f * t2) + std::sqrt(2.0f * t)) +
                       2.0f * a * a * h / (std::sqrt(2.0f * a * a * t2 + 1.0f) + std::sqrt(2.0f * a * a * t + 1.0f));
  const float log_a = std::log1p(grow_a / (a * std::sqrt(2.0f * t) + std::sqrt(2.0f * a * a * t + 1.0f))) / (2.0f * a);
  return linear + root8 + log_s + root_a + log_a;
}

}  // namespace

float GOFP(float alam, Services& svc) {
  if (!(alam > 0.0f)) STOP(svc, " call to Gofp with alam out of range");
  return (3.0f * alam + 3.4f) / (5.0f * alam + 2.0f);
}

float APARM(float alam, Services& svc) {
  if (!(alam > 0.0f)) STOP(svc, " call to Aparm with alam out of range");
  return 0.75f * (3.0f * alam + 2.0f) / (3.0f * alam + 1.0f);
}

float BPARM(float alam, Services& svc) {
  if (!(alam > 0.0f)) STOP(svc, " call to Bparm with alam out of range");
  return 2.1f * alam + 1.8f;
}

float HSOFS(const SoilState& st, float se, float alam, Services& svc) {
  if (!(se > 0.0f) || se > 1.0f) STOP(svc, " Call to hsofs with Se out of range");
  if (!(alam > 0.0f)) soilStop(st, "pore size index out of range in hsofs", svc);
  return std::pow(std::pow(se, -5.0f / alam) - 1.0f, 0.2f) + 0.05f;
}

float FLAMS(const SoilState& st, float alam, float& theta, float ths, float thr, std::string_view label,
            Services& svc) {
  if (theta > ths) theta = ths;
  if (!(ths - thr > 0.0f)) soilStop(st, "saturated water content not above the residual in flams", svc);
  float se = (theta - thr) / (ths - thr);
  float c = alam >= 0.2f ? 1.0f : 0.2f * alam + 0.96f;
  float gp = GOFP(alam, svc);
  if (!(se > SE_TINY)) {
    if (isOpen(svc.files, DIAG_UNIT)) {
      writeLine(svc.files, DIAG_UNIT, " Se too small in flams from " + padded(label, 6));
      std::string l;
      putG(l, theta, 13, 4);
      putG(l, ths, 13, 4);
      putG(l, se, 13, 4);
      putG(l, alam, 13, 4);
      writeLine(svc.files, DIAG_UNIT, l);
    }
    return (1.0f - c) * gp;
  }
  float hs = HSOFS(st, se, alam, svc);
  float b = BPARM(alam, svc);
  if (std::fabs(hs - 0.05f) <= SE_TINY) return gp;
  float a = APARM(alam, svc);
  return gp * (1.0f - c * std::pow(1.0f + std::pow(a / (hs - 0.05f), b), -1.0f / b));
}

float FLAMS(KeptValue<4>& kept, const SoilState& st, float alam, float& theta, float ths, float thr,
            std::string_view label, Services& svc) {
  // the content lowered to ths first, as FLAMS lowers it, so that the value
  // is kept for the content it is worked out at
  if (theta > ths) theta = ths;
  const KeptValue<4>::Args args{alam, theta, ths, thr};
  if (const float* v = kept.find(args)) return *v;
  const float v = FLAMS(st, alam, theta, ths, thr, label, svc);
  if ((theta - thr) / (ths - thr) > SE_TINY) kept.keep(args, {v});
  return v;
}

float RKOHY(float hb, float alam, float s, int n, float& dk) {
  // a layer without a scale head has no unsaturated range: it conducts fully
  if (!(hb > 0.0f) || s < hb) {
    if (n > 0) dk = 0.0f;
    return 1.0f;
  }
  float m = 3.0f * alam + 2.0f;
  float x = s / hb;
  if (n > 0) dk = -(m / hb) * std::pow(x, -m - 1.0f);
  return std::pow(x, -m);
}

float FUNK(const SoilSlot& s, float vmin, float pi, float r, float theta, float g, float p, float thi, int layer) {
  const bool upper = layer == 1;
  const float eps = upper ? s.eps1 : s.eps2;
  const float ths = upper ? s.ths1 : s.ths2;
  const float thr = upper ? s.thr1 : s.thr2;
  float thc = std::fmax(theta, thr);
  float d = thc - thi;
  float se = std::fmax(thc - thr, 0.0f) / (ths - thr);
  float kr = std::pow(se, eps);
  // q is the reciprocal of the profile depth; 1e-4 keeps it finite for a thin profile
  float q = (pi > 0.0f && d > 1.0e-4f) ? (d + 1.0e-4f) / (pi + 1.0e-4f) : 5.0f;
  return ((kr + 0.85f * p * g * q) * vmin - r) * q;
}

float FGEX(float f, float b, float gam) {
  float u = f / b;
  float v;
  if (!(u > 1.0e-8f)) {
    v = 1.0e8f;
  } else if (u <= 1.0e-5f) {
    v = 1.0f / u;
  } else {
    v = gam / (std::exp(gam * u) - 1.0f);
  }
  return 1.0f + v;
}

float FISOTS(float t, float gam) { return fisotsAt(t, 1.0f / (8.0f - 6.0f * gam * gam)); }

float FAVDI(float b, float k, float f, float dt, Services& svc) {
  if (!(b > B_TINY)) {
    std::string l;
    putG(l, f, 13, 3);
    putG(l, b, 13, 3);
    writeLine(svc.files, OUT_UNIT, l);
    return k * dt;
  }
  // a cumulative depth below zero is round-off of a difference: the front starts at 0
  float u = std::fmax(f / b, 0.0f);
  if (u > U_GRAVITY) return k * dt;
  const float gam = SOIL_GAMMA;
  float t1 = (u - std::log((std::exp(gam * u) - 1.0f + gam) / gam)) / (1.0f - gam);
  float h = dt * k / b;
  if (t1 > 0.0f && h < SHORT_INTERVAL * t1) return fisotsGrowth(t1, h, gam) * b;
  float t2 = t1 + h;
  // FISOTS's weight at the fixed coefficient, worked out once, as FAVDI is compiled
  constexpr float a = 1.0f / (8.0f - 6.0f * SOIL_GAMMA * SOIL_GAMMA);
  return (fisotsAt(t2, a) - fisotsAt(t1, a)) * b;
}

float FAVDI(KeptValue<4>& kept, float b, float k, float f, float dt, Services& svc) {
  const KeptValue<4>::Args args{b, k, f, dt};
  if (const float* v = kept.find(args)) return *v;
  const float v = FAVDI(b, k, f, dt, svc);
  if (b > B_TINY) kept.keep(args, {v});
  return v;
}

float VCURF(float x, float cv, Services& svc) {
  if (cv < CV_UNIFORM) return 21.0f;
  float a = 0.0f, bc = 1.0f;
  if (x >= 0.1f) {
    a = 1.0f - std::exp(-0.6f * (x - 0.1f));
    bc = 0.75f / std::pow(cv, 1.3f);
  }
  float c = a * bc + 1.0f;
  if (!(c >= 1.0f)) STOP(svc, " error - infilt: curve coeff. < 1");
  return c;
}

float VFM(float x, float cv) {
  if (x < 0.2f || cv < CV_UNIFORM) return 1.0f;
  float b = 1.8f / std::pow(cv, 0.85f);
  return std::pow(1.0f + std::pow(1.0f / x, b), -1.0f / b);
}

float VFM(KeptValue<2>& kept, float x, float cv) {
  // a uniform conductivity or a supply below a fifth of it: 1, sooner than a look-up
  if (x < 0.2f || cv < CV_UNIFORM) return 1.0f;
  const KeptValue<2>::Args args{x, cv};
  if (const float* v = kept.find(args)) return *v;
  const float v = VFM(x, cv);
  kept.keep(args, {v});
  return v;
}

float FCAPV(float ref, float vmu, float apu, float cv, float gam, float f, Services& svc) {
  if (f <= 1.0e-6f && cv < CV_UNIFORM) return vmu * FGEX(f, apu, gam);
  float x = ref / vmu;
  if (x <= 1.0f) return ref;
  float u = f / apu;
  float c = VCURF(x, cv, svc);
  if (gam * u >= 38.0f) return vmu;
  float e = std::exp(gam * u);
  if (e - 1.0f <= 0.0f) return x * vmu;
  float y = (x - 1.0f) * (e - 1.0f) / gam;
  float z = c * std::log(y);
  if (z >= 39.0f || c >= 20.0f) return vmu * (1.0f + gam / (e - 1.0f));
  if (z <= -40.0f) return x * vmu;
  return vmu * (1.0f + (x - 1.0f) * std::pow(1.0f + std::pow(y, c), -1.0f / c));
}

namespace {

// The line of an invalid evaluation of ERRVF: two zero integers, then the time
// (or the ratio whose logarithm failed), F0, B and x.
void errvfLine(float first, float f0, float b, float x, Services& svc) {
  std::string l = " neg. F2L or logf invalid in errvf: ";
  putI(l, 0, 4);
  putI(l, 0, 4);
  putG(l, first, 14, 4);
  putG(l, f0, 14, 4);
  putG(l, b, 14, 4);
  putG(l, x, 14, 4);
  writeLine(svc.files, OUT_UNIT, l);
}

}  // namespace

FrontResidual::FrontResidual(const SoilState& st, const NodeWork& w, Services& svc)
    : st_(st), w_(w), svc_(svc), b_(w.apu), f0_(w.f2l) {
  const float k = st.vmu, dt = w.dt;
  const float gam = SOIL_GAMMA;
  if (!(b_ > 0.0f)) soilStop(st, "no capillary term for the front solve", svc);
  a_ = gam * f0_ / b_;
  // read only while a stays below EXP_LIMIT (worked out beyond it too, unused)
  c_ = 1.0f / (1.0f - (1.0f - gam) * std::exp(-a_));
  gam_c_ = gam * c_;
  kdt_ = k * dt;
  drain_ = (1.0f - gam) * k * dt;
}

void FrontResidual::operator()(float d, float& fx, float& dfx) const {
  const float b = b_, f0 = f0_, a = a_, c = c_;
  const float gam = SOIL_GAMMA;
  float da = gam * d / b;
  if (a > EXP_LIMIT || a + da > EXP_LIMIT) {
    // both exponentials are huge: their ratio is exp(da), the equation linear
    fx = d - kdt_;
    dfx = 1.0f;
    if (w_.diag) errvfLine(st_.slot[static_cast<std::size_t>(w_.slot)].tcum / 60.0f, f0, b, f0 + d, svc_);
    return;
  }
  // The ratio R of the exponential terms at the end and at the start is
  // 1 + q, with q = expm1(da) exp(a) / (exp(a) - 1 + gam) = c expm1(da): in
  // this form its logarithm keeps its digits when the increment d is tiny
  // against f0, where R itself would round to 1 in float.
  float em = std::expm1(da);
  float q = c * em;
  if (!(q > -1.0f) || f0 < 0.0f) {
    errvfLine(1.0f + q, f0, b, f0 + d, svc_);
    STOP(svc_, " invalid argument for logf ");
  }
  fx = d - b * std::log1p(q) - drain_;
  // gam E / (E - 1 + gam) with E = exp(a + da), divided through by exp(a)
  dfx = 1.0f - gam_c_ * (em + 1.0f) / (1.0f + q);
}

void ERRVF(const SoilState& st, const NodeWork& w, float d, float& fx, float& dfx, Services& svc) {
  FrontResidual(st, w, svc)(d, fx, dfx);
}
