// Test fixture of the microbial transport: a run with one plane's microbial
// record, flow fields written straight into run.plane, and a kinematic-wave
// plane that supplies the flow of whole events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "microbes/pelor.h"
#include "microbes/transport.h"
#include "tests/support/test_support.h"

namespace mic_test {

// P1..P16 of a microbial record, all zero except P5 = 1 (no microbes leave
// with the infiltration): a conservative tracer unless a test sets more.
inline std::array<float, 16> tracerParameters() {
  std::array<float, 16> p{};
  p[4] = 1.0f;
  return p;
}

struct TransportRun {
  testing_support::TempDir dir;
  testing_support::InProcessRun ip{dir.path};
  ::Run& run = *ip.run;
  TransportState& t = run.transport;
  PlaneState& plane = run.plane;
  int n = 0;

  // A plane of n nodes spaced dx with the given mode, P1..P16 and porosity.
  void setUp(int mode, int nodes, float dx, const std::array<float, 16>& P, float porosity = 0.0f) {
    run.mic.mic_mode = mode;
    run.mic.mic_nodes = nodes;
    run.mic.element_id = 7;
    run.elem.element_id = 7;
    for (int k = 0; k < 16; ++k) run.mic.mic_par[static_cast<std::size_t>(k)] = P[static_cast<std::size_t>(k)];
    run.soil.soil_porosity = porosity;
    plane.mic_nodes = nodes;
    plane.dx = dx;
    n = nodes;
    GRID(run, dx, nodes);
  }

  // The same depth and discharge at the start and end of the sub-step.
  void steadyFlow(const std::vector<float>& h, const std::vector<float>& q) {
    for (int i = 1; i <= n; ++i) {
      plane.h_old[i] = plane.h_new[i] = h[static_cast<std::size_t>(i)];
      plane.q_old[i] = plane.q_new[i] = q[static_cast<std::size_t>(i)];
    }
  }

  // One call of the coupling: returns c_out.
  float step(float dt, float time, float rain, float c_in, float infil = 0.0f) {
    plane.dt_sub = dt;
    NodeArray f{};
    for (int i = 1; i <= n; ++i) f[static_cast<std::size_t>(i)] = infil;
    float c_out = -1.0f;
    FCTRANSPORT(run, time, rain, f, c_in, c_out);
    return c_out;
  }

  // Microbes held by the water of the plane, per unit width [MCU/length].
  double stored() const {
    double m = 0.0;
    for (int i = 1; i <= n; ++i) m += double(t.h_tr_new[i]) * double(t.c_new[i]) * double(t.cell[i]);
    return m;
  }
  double planeLength() const {
    double l = 0.0;
    for (int i = 1; i <= n; ++i) l += double(t.cell[i]);
    return l;
  }
};

// A kinematic-wave plane of nodes 1..n spaced dx: q = alpha*h^m, box scheme
// with time weight 0.8 solved node by node down the slope, net lateral inflow
// rain - infiltration, unit inflow q0 at the upper edge. Double precision.
struct KinematicPlane {
  int n;
  double dx, alpha, m;
  std::vector<double> h, q;
  KinematicPlane(int nodes, double spacing, double a, double expo)
      : n(nodes), dx(spacing), alpha(a), m(expo), h(std::size_t(nodes) + 1, 0.0), q(std::size_t(nodes) + 1, 0.0) {}

  void advance(double dt, double net, double q0) {
    const double theta = 0.8;
    std::vector<double> hn(h.size()), qn(q.size());
    qn[1] = q0;
    hn[1] = q0 > 0.0 ? std::pow(q0 / alpha, 1.0 / m) : 0.0;
    for (int i = 1; i < n; ++i) {
      const auto F = [&](double x) {
        const double qx = alpha * std::pow(x, m);
        return ((x - h[i + 1]) + (hn[i] - h[i])) * 0.5 / dt +
               (theta * (qx - qn[i]) + (1.0 - theta) * (q[i + 1] - q[i])) / dx - net;
      };
      double lo = 0.0, hi = 1.0;
      if (F(lo) >= 0.0) {
        hn[i + 1] = 0.0;
      } else {
        while (F(hi) < 0.0) hi *= 2.0;
        for (int it = 0; it < 80; ++it) {
          const double mid = 0.5 * (lo + hi);
          (F(mid) < 0.0 ? lo : hi) = mid;
        }
        hn[i + 1] = 0.5 * (lo + hi);
      }
      qn[i + 1] = alpha * std::pow(hn[i + 1], m);
    }
    h = hn;
    q = qn;
  }

  // Hand the step from (h_prev, q_prev) to (h, q) to the plane record.
  void toPlane(PlaneState& p, const std::vector<double>& h_prev) const {
    for (int i = 1; i <= n; ++i) {
      p.h_old[i] = float(h_prev[std::size_t(i)]);
      p.h_new[i] = float(h[std::size_t(i)]);
      p.q_new[i] = float(q[std::size_t(i)]);
    }
  }
};

// Manning plane: slope 0.05, n = 0.05, metric.
constexpr double ALPHA = 4.47213595;  // sqrt(0.05)/0.05
constexpr double EXPO = 5.0 / 3.0;

}  // namespace mic_test
