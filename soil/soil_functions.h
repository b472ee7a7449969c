// Soil hydraulic functions of the infiltration model: suction and capillary
// drive curves, relative conductivity, the rate of change of a rectangular
// profile, the three-parameter infiltrability and its time integral, the areal
// corrections for a conductivity that varies over the surface (coefficient of
// variation cv), and the residual of the front solves.
//
// Water contents are volume fractions, heads and drives lengths of water,
// conductivities and rates lengths per second. Functions that take Run only
// need it for their range stops and diagnostic lines.
#pragma once

#include <string_view>

struct Run;
struct SoilSlot;

// Capillary drive over scale head, (3 lam + 3.4)/(5 lam + 2); stops for lam <= 0.
float GOFP(Run& run, float alam);
// Shape parameters of the drive curve; stop for lam <= 0.
float APARM(Run& run, float alam);
float BPARM(Run& run, float alam);
// Suction over scale head at relative saturation se; stops for se outside (0, 1].
float HSOFS(Run& run, float se, float alam);
// Capillary drive from theta to saturation in units of the scale head. theta
// above ths is lowered to ths in the caller's variable. label names the caller
// in the diagnostic of a near-residual content (6 characters).
float FLAMS(Run& run, float alam, float& theta, float ths, float thr, std::string_view label);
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
float FAVDI(Run& run, float b, float k, float f, float dt);
// Curvature of the areal capacity curve for a supply of x times the conductivity.
float VCURF(Run& run, float x, float cv);
// Areal factor on the saturated conductivity for a supply of x times it.
float VFM(float x, float cv);
// Areal infiltration capacity [length/s] at cumulative depth f for supply ref,
// conductivity vmu and capillary term apu.
float FCAPV(Run& run, float ref, float vmu, float apu, float cv, float gam, float f);
// Residual of the front solves: the three-parameter equation integrated over
// the interval run.soil.dt from run.soil.f2l to x, with B = run.soil.apu and
// K = run.soil.vmu. Sets fx and its derivative dfx.
void ERRVF(Run& run, float x, float& fx, float& dfx);
