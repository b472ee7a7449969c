// Soil hydraulic functions of the infiltration model: suction and capillary
// drive curves, relative conductivity, the rate of change of a rectangular
// profile, the three-parameter infiltrability and its time integral, the areal
// corrections for a conductivity that varies over the surface (coefficient of
// variation cv), and the residual of the front solves.
//
// Water contents are volume fractions, heads and drives lengths of water,
// conductivities and rates lengths per second. Functions that take Services
// need them for their range stops and diagnostic lines; those that take the
// soil state and only read its label name the element in their stops.
#pragma once

#include <string_view>

#include "platform/services.h"
#include "soil/kept_value.h"

struct NodeWork;
struct SoilSlot;
struct SoilState;

// Capillary drive over scale head, (3 lam + 3.4)/(5 lam + 2); stops for lam <= 0.
float GOFP(float alam, Services& svc);
// Shape parameters of the drive curve; stop for lam <= 0.
float APARM(float alam, Services& svc);
float BPARM(float alam, Services& svc);
// Suction over scale head at relative saturation se; stops for se outside (0, 1].
float HSOFS(const SoilState& st, float se, float alam, Services& svc);
// Capillary drive from theta to saturation in units of the scale head. theta
// above ths is lowered to ths in the caller's variable. label names the caller
// in the diagnostic of a near-residual content (6 characters).
float FLAMS(const SoilState& st, float alam, float& theta, float ths, float thr, std::string_view label,
            Services& svc);
// FLAMS, found in `kept` when it holds the value for these arguments; a value
// whose evaluation writes the near-residual diagnostic is never kept.
float FLAMS(KeptValue<4>& kept, const SoilState& st, float alam, float& theta, float ths, float thr,
            std::string_view label, Services& svc);
// Relative conductivity at suction s for scale head hb; with n > 0 its
// derivative with respect to s goes to dk [1/length].
float RKOHY(float hb, float alam, float s, int n, float& dk);
// Rate at which the surface water content of a rectangular profile falls [1/s]:
// profile water pi [length], surface flux r [length/s], surface content theta,
// drive g [length], shape factor p, initial content thi, layer 1 or 2; vmin is
// the effective conductivity of the node [length/s].
float FUNK(const SoilSlot& s, float vmin, float pi, float r, float theta, float g, float p, float thi, int layer);
// Infiltrability over conductivity at cumulative depth f for capillary term b.
float FGEX(float f, float b, float gam);
// Dimensionless cumulative infiltration at dimensionless time t (time K / B).
float FISOTS(float t, float gam);
// Potential infiltration depth over dt seconds from cumulative depth f under
// ponding, capillary term b, conductivity k [length].
float FAVDI(float b, float k, float f, float dt, Services& svc);
// FAVDI, found in `kept` when it holds the value for these arguments; the
// line of a capillary term too small is written on every call.
float FAVDI(KeptValue<4>& kept, float b, float k, float f, float dt, Services& svc);
// Curvature of the areal capacity curve for a supply of x times the conductivity.
float VCURF(float x, float cv, Services& svc);
// Areal factor on the saturated conductivity for a supply of x times it.
float VFM(float x, float cv);
// VFM, found in `kept` when it holds the value for these arguments.
float VFM(KeptValue<2>& kept, float x, float cv);
// Areal infiltration capacity [length/s] at cumulative depth f for supply ref,
// conductivity vmu and capillary term apu.
float FCAPV(float ref, float vmu, float apu, float cv, float gam, float f, Services& svc);
// Residual of the front solves: the three-parameter equation integrated over
// the interval w.dt from w.f2l to w.f2l + d, with B = w.apu and K = st.vmu, in
// the increment d [length] (at fine steps d is far below the float resolution
// of the depth it adds to). Sets fx and its derivative with respect to d; its
// diagnostic line names the time of slot w.slot.
void ERRVF(const SoilState& st, const NodeWork& w, float d, float& fx, float& dfx, Services& svc);

// ERRVF for one solve: what does not change while the increment does (B, K,
// F0, dt, and the exponential term of the start) is worked out once, on
// construction, from the same values and in the same operations as ERRVF
// would on each call. The state and working values read must stay as they are
// while it is used; it stops, as ERRVF does, without a capillary term.
class FrontResidual {
 public:
  FrontResidual(const SoilState& st, const NodeWork& w, Services& svc);
  void operator()(float d, float& fx, float& dfx) const;

 private:
  const SoilState& st_;
  const NodeWork& w_;
  Services& svc_;
  float b_, f0_;
  float a_;      // gam F0 / B
  float c_;      // 1 / (1 - (1 - gam) exp(-a))
  float gam_c_;  // gam c
  float kdt_;    // K dt [length]
  float drain_;  // (1 - gam) K dt [length]
};
