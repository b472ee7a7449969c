// Test fixture of the microbial transport: one plane's transport state and
// microbial record, the flow of a sub-step written straight into node arrays
// as the plane keeps them (depths at both ends of the sub-step, the fluxes
// through the nodes and the net lateral inflow of the intervals, keeping the
// box scheme's continuity), and a kinematic-wave plane that supplies the flow
// of whole events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "common/arrays.h"
#include "microbes/pelor.h"
#include "microbes/transport.h"
#include "plane/flow_record.h"
#include "tests/support/test_services.h"

namespace mic_test {

// P1..P16 of a microbial record, all zero except P5 = 1 (no microbes leave
// with the infiltration): a conservative tracer unless a test sets more.
inline std::array<float, 16> tracerParameters() {
  std::array<float, 16> p{};
  p[4] = 1.0f;
  return p;
}

// The flow of one sub-step as the plane holds it (nodes 1..n, entry 0 unused).
struct Flow {
  NodeArray h_old{}, h_new{};  // depth at the start and end of the sub-step [length]
  NodeArray face_flux{};       // flux through the node over the sub-step [length^2/s]
  NodeArray net_applied{};     // net lateral inflow of the interval ending at the node [length/s]
  NodeArray wet_frac{};        // wetted fraction of the interval ending at the node [-]
  float dx = 0.0f;             // node spacing [length]
};

struct TransportRun {
  testing_support::TestServices services;
  TransportState t;
  MicrobialRecord mic;
  Flow flow;
  FlowRecord rec;  // the flow record of the latest step, as the plane publishes it
  float porosity = 0.0f;  // of the upper soil layer
  int n = 0;              // nodes; the cells are the n-1 intervals

  // A plane of n nodes spaced dx with the given mode, P1..P16 and porosity.
  void setUp(int mode, int nodes, float dx, const std::array<float, 16>& P, float soil_porosity = 0.0f) {
    mic.mic_mode = mode;
    mic.mic_nodes = nodes;
    mic.element_id = 7;
    for (int k = 0; k < 16; ++k) mic.mic_par[static_cast<std::size_t>(k)] = P[static_cast<std::size_t>(k)];
    porosity = soil_porosity;
    flow = Flow{};
    flow.dx = dx;
    n = nodes;
    GRID(t, mic, dx, nodes, services.svc);
    rec = FlowRecord{};
    rec.nodes = nodes;
    rec.dx = dx;
    rec.film = DEPTH_WET * dx;
  }

  // What the plane's sweep leaves for the flow record of a sub-step of dt.
  SweepFlow sweep(float dt, float rain, bool on_wetted = false) const {
    return {.h_old = flow.h_old,
            .h_new = flow.h_new,
            .face_flux = flow.face_flux,
            .net_applied = flow.net_applied,
            .wet_frac = flow.wet_frac,
            .dt = dt,
            .dx = flow.dx,
            .per_metre = 1.0f,
            .rain_rate = rain,
            .rain_on_wetted = on_wetted};
  }

  // What FCTRANSPORT reads besides the flow record for a sub-step ending at time.
  MicrobialStepIn in(float time, float rain, float c_in) const {
    return {.time = time, .rain_rate = rain, .c_up = c_in, .porosity = porosity, .element_id = mic.element_id};
  }

  // Still water going from depth h0 to h1 on every node over a sub-step of
  // dt: no flux through any node, so the water gained is the net lateral
  // inflow (the rain less what soaks in).
  void stillWater(float h0, float h1, float dt) {
    for (int i = 1; i <= n; ++i) {
      flow.h_old[i] = h0;
      flow.h_new[i] = h1;
      flow.face_flux[i] = 0.0f;
      flow.net_applied[i] = (h1 - h0) / dt;
    }
  }

  // Steady water: the same depths at both ends of the sub-step and the flux q
  // through every node; each interval takes in what it passes on more than it receives.
  void steadyFlow(const std::vector<float>& h, const std::vector<float>& q) {
    for (int i = 1; i <= n; ++i) {
      flow.h_old[i] = flow.h_new[i] = h[static_cast<std::size_t>(i)];
      flow.face_flux[i] = q[static_cast<std::size_t>(i)];
      if (i >= 2) flow.net_applied[i] = (flow.face_flux[i] - flow.face_flux[i - 1]) / flow.dx;
    }
  }

  // One call of the coupling: returns c_out.
  float step(float dt, float time, float rain, float c_in, bool on_wetted = false) {
    float c_out = -1.0f;
    publishFlow(rec, sweep(dt, rain, on_wetted), transportNodes(t));
    FCTRANSPORT(t, rec, in(time, rain, c_in), c_out, services.svc);
    return c_out;
  }

  std::string console() const { return services.consoleText(); }

  // Microbes held by the water of the plane, per unit width [MCU/length].
  double stored() const {
    double m = 0.0;
    for (int k = 1; k <= n - 1; ++k) m += double(rec.vol_new[k]) * double(t.microbes.c_old[k]);
    return m;
  }
  double planeLength() const { return double(n - 1) * double(flow.dx); }
};

// A kinematic-wave plane of nodes 1..n spaced dx: q = alpha*h^m, box scheme
// with time weight 0.8 solved node by node down the slope, net lateral inflow
// rain - infiltration, unit inflow q0 at the upper edge. Double precision. It
// keeps the fluxes through its nodes as the box scheme passes them (an
// interval that runs dry passes on what its continuity leaves).
struct KinematicPlane {
  int n;
  double dx, alpha, m;
  std::vector<double> h, q, flux;
  double net = 0.0;
  KinematicPlane(int nodes, double spacing, double a, double expo)
      : n(nodes),
        dx(spacing),
        alpha(a),
        m(expo),
        h(std::size_t(nodes) + 1, 0.0),
        q(std::size_t(nodes) + 1, 0.0),
        flux(std::size_t(nodes) + 1, 0.0) {}

  void advance(double dt, double net_rate, double q0) {
    const double theta = 0.8;
    net = net_rate;
    std::vector<double> hn(h.size()), qn(q.size());
    qn[1] = q0;
    hn[1] = q0 > 0.0 ? std::pow(q0 / alpha, 1.0 / m) : 0.0;
    flux[1] = theta * qn[1] + (1.0 - theta) * q[1];
    for (int i = 1; i < n; ++i) {
      const double st0 = ((0.0 - h[i + 1]) + (hn[i] - h[i])) * 0.5 / dt;
      const auto F = [&](double x) {
        return st0 + x * 0.5 / dt + (theta * alpha * std::pow(x, m) + (1.0 - theta) * q[i + 1] - flux[i]) / dx - net;
      };
      double lo = 0.0, hi = 1.0;
      if (F(lo) >= 0.0) {
        hn[i + 1] = 0.0;
        // a dry interval passes on what its continuity leaves
        flux[i + 1] = flux[i] + (net - st0) * dx;
      } else {
        while (F(hi) < 0.0) hi *= 2.0;
        for (int it = 0; it < 80; ++it) {
          const double mid = 0.5 * (lo + hi);
          (F(mid) < 0.0 ? lo : hi) = mid;
        }
        hn[i + 1] = 0.5 * (lo + hi);
        flux[i + 1] = theta * alpha * std::pow(hn[i + 1], m) + (1.0 - theta) * q[i + 1];
      }
      qn[i + 1] = alpha * std::pow(hn[i + 1], m);
    }
    h = hn;
    q = qn;
  }

  // Hand the step from h_prev to h to the flow the transport reads.
  void toFlow(Flow& f, const std::vector<double>& h_prev) const {
    for (int i = 1; i <= n; ++i) {
      f.h_old[i] = float(h_prev[std::size_t(i)]);
      f.h_new[i] = float(h[std::size_t(i)]);
      f.face_flux[i] = float(flux[std::size_t(i)]);
      f.net_applied[i] = float(net);
    }
  }
};

// Manning plane: slope 0.05, n = 0.05, metric.
constexpr double ALPHA = 4.47213595;  // sqrt(0.05)/0.05
constexpr double EXPO = 5.0 / 3.0;

}  // namespace mic_test
