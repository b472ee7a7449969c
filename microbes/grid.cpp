// GRID — transport grid and microbial parameters of a plane (called by PLANE once, right after dx is known).
#include <cmath>
#include <string>

#include "microbes/pelor.h"
#include "microbes/transport.h"
#include "shell/errors.h"
#include "shell/run_context.h"

static_assert(MAX_NODES <= MAX_TRANSPORT_NODES, "the transport arrays must hold every node of a plane");

namespace {

// Weights of the quadratic through (x1, Y1), (x2, Y2), (x3, Y3) at xm. The
// abscissae are taken from the interval's upper node and measured in interval
// lengths, so the weights keep their digits however far down the plane the
// interval lies.
FaceWeights quadraticWeights(float x1, float x2, float x3, float xm) {
  FaceWeights w;
  w.w1 = (xm - x2) * (xm - x3) / ((x1 - x2) * (x1 - x3));
  w.w2 = (xm - x1) * (xm - x3) / ((x2 - x1) * (x2 - x3));
  w.w3 = (xm - x1) * (xm - x2) / ((x3 - x1) * (x3 - x2));
  return w;
}

void convertParameters(TransportState& t, const MicrobialRecord& mic) {
  const auto P = [&mic](int k) { return mic.mic_par[static_cast<std::size_t>(k - 1)]; };
  t.a1 = P(1);
  t.a2 = P(2) / 36.0f;
  t.a3 = P(3) / 3600.0f;
  t.a4 = P(4) / 3600.0f;
  t.a5 = 1.0f - P(5);
  t.a6 = P(6);
  t.a7 = P(7);
  t.a8 = P(8) * 10000.0f;     // per cm^2 to per m^2
  t.a9 = P(9);
  t.a10 = P(10);
  t.a11 = P(11) * 1000000.0f; // per ml to per m^3
  t.a12 = P(12);
  t.a13 = P(13) / 3600.0f;    // rates per hour to per second
  t.a14 = P(14) / 3600.0f;
  t.a15 = P(15) / 3600.0f;
  t.a16 = P(16) / 3600.0f;
}

// Stencil weights of every interval, for both flow directions. Points beyond
// the upper edge carry the inflow concentration and points beyond the outlet
// the outlet's (their values are the ghosts of c_work).
void faceStencils(TransportState& t, int n) {
  const auto& dxn = t.dx_node;
  for (int i = 1; i <= n - 1; ++i) {
    const float len = dxn[i + 1];
    const float xm = 0.5f;
    // flow downslope: the two nodes above and node i itself
    float b1, b2;  // distances of the two upper points above node i
    if (i == 1) {
      b2 = dxn[2];
      b1 = 2.0f * dxn[2];
    } else if (i == 2) {
      b2 = dxn[2];
      b1 = dxn[2] + dxn[2];
    } else {
      b2 = dxn[i];
      b1 = dxn[i] + dxn[i - 1];
    }
    t.w_down[i] = quadraticWeights(-b1 / len, -b2 / len, 0.0f, xm);
    // flow upslope: node i+1 and the two points below it
    const float d1 = dxn[i + 1];
    float d2, d3;
    if (i == n - 1) {
      d2 = d1 + dxn[n];
      d3 = d1 + 2.0f * dxn[n];
    } else if (i == n - 2) {
      d2 = d1 + dxn[n];
      d3 = d2 + dxn[n];
    } else {
      d2 = d1 + dxn[i + 2];
      d3 = d2 + dxn[i + 3];
    }
    t.w_up[i] = quadraticWeights(d1 / len, d2 / len, d3 / len, xm);
    t.courant_len[i] = COURANT_MAX * len;
  }
}

}  // namespace

void GRID(Run& run, float dx, int n) {
  TransportState& t = run.transport;
  if (run.mic.mic_mode != 2 && run.mic.mic_mode != 3) {
    t.mic_nodes = 0;
    return;
  }
  if (n < 2 || n > MAX_NODES)
    ERRXIT(run, "GRID",
           "the transport grid needs 2 to " + std::to_string(MAX_NODES) + " nodes; the plane has " + std::to_string(n));
  if (!(dx > 0.0f) || !std::isfinite(dx)) ERRXIT(run, "GRID", "the node spacing of the transport grid is not positive");

  t = TransportState{};
  convertParameters(t, run.mic);
  t.mic_nodes = n;
  t.released = 0.0f;

  t.x_node[1] = 0.0f;
  t.dx_node[1] = 0.0f;
  t.dx_node[static_cast<std::size_t>(n + 1)] = 0.0f;
  t.cell[1] = dx / 2.0f;
  for (int i = 1; i <= n; ++i) {
    if (i >= 2) {
      t.x_node[i] = static_cast<float>(i - 1) * dx;
      t.dx_node[i] = t.x_node[i] - t.x_node[i - 1];
      t.cell[i] = t.dx_node[i];
    }
    t.s_att[i] = t.a10;
    t.c_old[i] = 0.0f;
    t.s_soil[i] = 0.0f;
    t.q_tr_old[i] = 0.0f;
  }
  t.cell[static_cast<std::size_t>(n)] = dx / 2.0f;
  faceStencils(t, n);
}
