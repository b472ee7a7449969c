// TransportState: the transport grid, concentrations, soil compartments and
// converted microbial parameters of the plane being simulated (set up by GRID,
// advanced by FCTRANSPORT and PELOR), and the working arrays of the transport
// step, sized once so that a step allocates nothing. Node arrays are indexed
// 1..mic_nodes (entry 0 unused); intervals i = 1..N-1 lie between nodes i and i+1.
#pragma once

#include <array>
#include <cstddef>

constexpr int MAX_TRANSPORT_NODES = 250;  // nodes the transport arrays hold (the plane uses at most 200)
// Node arrays with room for the place N + 1 beyond the outlet.
using TransportArray = std::array<float, MAX_TRANSPORT_NODES + 2>;

constexpr int TSYSO_MAX_NODES = 499;  // largest system TSYSO solves (498 reduced rows)

// One interior row of a tridiagonal system: -l*c(i-1) + d*c(i) - u*c(i+1) = r.
struct TridiagRow {
  float l = 0.0f, d = 0.0f, u = 0.0f, r = 0.0f;
};

// Reduced rows of TSYSO's elimination, E(j)*c(j) - F(j)*c(j+1) = R(j), j = 1..N-1.
struct TsysoWork {
  std::array<float, TSYSO_MAX_NODES + 1> e{}, f{}, r{};
};

// Weights of the quadratic through three upwind points, evaluated at an
// interval midpoint: face value = w1*Y1 + w2*Y2 + w3*Y3. They depend only on
// the grid, so GRID computes them once per plane.
struct FaceWeights {
  float w1 = 0.0f, w2 = 0.0f, w3 = 0.0f;
};

struct TransportState {
  int mic_nodes = 0;  // node count N; 0 while the element has no transport

  // Microbial parameters converted from P1..P16 of the element's record.
  float a1 = 0.0f;   // dispersivity: dispersion coefficient = a1*|discharge| + 1e-12 [length]
  float a2 = 0.0f;   // water-to-compartment transfer: times depth in mode 2 [1/s], times a5*f in mode 3
  float a3 = 0.0f;   // transfer rate from the water into s_att [1/s]
  float a4 = 0.0f;   // return rate from s_att to the water [1/s]
  float a5 = 0.0f;   // fraction of the infiltration that carries microbes into the soil [-]
  float a6 = 0.0f;   // release coefficient of the surface source; 0: from the rain intensity [1/h]
  float a7 = 0.0f;   // shape exponent of the release [-]
  float a8 = 0.0f;   // amount held by the surface source [MCU/length^2]
  float a9 = 0.0f;   // factor of the release [-]
  float a10 = 0.0f;  // initial s_att of every node [MCU per unit of soil mass]
  float a11 = 0.0f;  // concentration of microbes in the rain [MCU/length^3]
  float a12 = 0.0f;  // thickness of the soil compartments [length]
  float a13 = 0.0f;  // decay rate of the surface source over the event [1/s]
  float a14 = 0.0f;  // first-order loss rate of the water concentration [1/s]
  float a15 = 0.0f;  // second return rate from s_att to the water [1/s]
  float a16 = 0.0f;  // loss rate of s_soil (mode 2) [1/s]

  float released = 0.0f;      // cumulative release of the surface source [MCU/length^2]
  float rel_conc = 0.0f;      // concentration the source adds to the rain in the latest split step [MCU/length^3]
  float porosity = 0.0f;      // porosity of the upper soil layer [-]
  float bulk_density = 0.0f;  // (1 - porosity) * 2.65e6 [soil mass per length^3]

  // Grid.
  TransportArray x_node{};   // coordinate of node i [length]
  TransportArray dx_node{};  // distance from node i-1 to node i; 0 for node 1 and for N+1 [length]
  TransportArray cell{};     // width of the cell of node i [length]
  std::array<FaceWeights, MAX_TRANSPORT_NODES> w_down{};  // interval i, discharge >= 0 (upslope stencil)
  std::array<FaceWeights, MAX_TRANSPORT_NODES> w_up{};    // interval i, discharge < 0 (downslope stencil)
  TransportArray courant_len{};  // interval i: 0.25 * its length, the distance a split step may carry [length]

  // State carried from sub-step to sub-step.
  TransportArray c_old{}, c_new{};  // water concentration at the start and end of the sub-step [MCU/length^3]
  TransportArray s_soil{};          // second compartment of mode 2 [MCU per length^3 of pore water]
  TransportArray s_att{};           // compartment exchanged with the water [MCU per unit of soil mass]
  TransportArray q_tr_old{};        // discharge per unit width of the previous sub-step [length^2/s]

  // Inputs of the sub-step, filled by FCTRANSPORT.
  TransportArray q_tr{};        // discharge per unit width at the end of the sub-step [length^2/s]
  TransportArray h_tr_old{};    // depth at the start of the sub-step, at least 1e-6 [length]
  TransportArray h_tr_new{};    // depth at the end of the sub-step, at least 1e-6 [length]
  TransportArray disp_coef{};   // dispersion coefficient times depth [length^3/s]
  TransportArray rain_src{};    // -a11 * rain rate [MCU/(length^2 s)]
  TransportArray infil_rate{};  // infiltration rate of the interval ending at node i [length/s]

  // Working arrays of one sub-step.
  // Working concentration of the split steps [MCU/length^3]: node i at entry i + 1;
  // entries 0 and 1 hold the inflow concentration and entries N + 2 and N + 3 the
  // outlet's, the ghost points of the upwind face values (see cWork below).
  std::array<float, MAX_TRANSPORT_NODES + 4> c_work{};
  TransportArray q_step{};   // node discharge at the end of the split step [length^2/s]
  TransportArray h_step{};   // node depth at the end of the latest split step [length]
  TransportArray face_q{};   // interval i: discharge through its midpoint [length^2/s]
  TransportArray face_c{};   // interval i: limited upwind concentration at its midpoint [MCU/length^3]
  TransportArray flux{};     // entry 0: inflow q_tr(1)*c_in; entry i: face_q(i)*face_c(i) [MCU/(length s)]
  TransportArray conduct{};  // interval i: dispersion conductance [length^2/s]
  TransportArray cell_dt{};  // cell(i)/split step [length/s]
  TransportArray k_fix{};    // exchange loss coefficient of node i without the decay [length/s]
  TransportArray att_gain{}; // mode 3: gain of s_att per unit carried concentration [length^3 per soil mass]
  TransportArray g_fix{};    // mode 2: the part of g(i) that does not depend on depth [length/s]
  std::array<TridiagRow, MAX_TRANSPORT_NODES> rows{};  // interior rows: entry j is the row of node j+1
  TsysoWork tsyso;

  int split_steps = 0;   // split steps of the latest sub-step
  float out_flux = 0.0f; // microbes that left through the outlet in the latest sub-step [MCU/length]
};

// Working concentration of node i (i = -1..N+2, the ghost points included).
inline float& cWork(TransportState& t, int i) { return t.c_work[static_cast<std::size_t>(i + 1)]; }
