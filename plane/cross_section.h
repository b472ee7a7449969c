// Rill cross-section of the microtopography: a symmetric trapezoid per rill.
// A is the flow area of one rill, T its top width, P its wetted perimeter.
// On a plain surface (bottom width 1, full wetted perimeter 1, full depth 0)
// the formulas reduce to flow on a plane.
#pragma once

#include <cmath>

// Top width of a rill of bottom width b and top-width growth k per unit depth holding area a.
inline float ZFU(float b, float a, float k) {
  if (a < 0.0f) return b;
  return std::sqrt(b * b + 2.0f * a * k);
}

// Wetted perimeter at top width t; w is the growth of wetted perimeter per unit depth.
inline float WPRF(float b, float t, float k, float w) { return b + (t - b) * w / k; }

// Discharge of one rill of area a and wetted perimeter p [length^3/s].
inline float QFUNC(float alpha, float a, float p, float m) {
  if (a <= 0.0f) return 0.0f;
  return alpha * a * std::pow(a / p, m - 1.0f);
}

// Derivative of QFUNC with respect to the area (the kinematic celerity) [length/s].
inline float DQDAF(float alpha, float a, float t, float p, float m, float w) {
  if (a <= 0.0f) return 0.0f;
  return alpha * std::pow(a / p, m - 1.0f) * (m - (m - 1.0f) * a * w / (t * p));
}
