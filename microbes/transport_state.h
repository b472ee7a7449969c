// TransportState: the transport cells, concentrations, soil compartments and
// converted microbial parameters of the plane being simulated (set up by GRID,
// advanced by FCTRANSPORT and PELOR), the working arrays of the transport step,
// sized once so that a step allocates nothing, and the element's microbial
// budget. The cells are the flow's intervals: cell k = 1..N-1 lies between
// nodes k and k+1 and holds the water the box scheme stores there; node i is
// the face between cells i-1 and i (node 1 the upper edge, node N the outlet).
// Arrays are indexed from 1 (entry 0 unused).
#pragma once

#include <array>
#include <cstddef>

constexpr int MAX_TRANSPORT_NODES = 250;  // nodes the transport arrays hold (the plane uses at most 200)
// Node and cell arrays, with room for the place N + 1 beyond the outlet.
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

// The microbes that entered and left the water of a plane since its set-up,
// per unit width [MCU/length] while the plane runs, in MCU once scaled by the
// width (elementBudget). Whatever entered the water either left it by one of
// the ways below or is still in it.
struct MicrobialBudget {
  double released = 0.0;   // released by the surface source into the water
  double arrived = 0.0;    // arrived with the upstream inflow
  double rain = 0.0;       // brought by the rain that fell on the water
  double outlet = 0.0;     // left through the outlet
  double decayed = 0.0;    // lost in the water (first-order loss)
  double carried = 0.0;    // carried into the soil by the infiltration
  double exchanged = 0.0;  // taken up by the soil compartments less what they gave back
  double discarded = 0.0;  // arrived at a plane without transport, which drops them
  double stored = 0.0;     // held by the water at the end (elementBudget fills it)
};

// What the run's length unit is in the units the microbial parameters are
// read in and the microbial output is written in, whatever the unit system:
// concentrations per millilitre, source amounts per square centimetre and the
// release law's rain in centimetres per hour.
struct MicrobialUnits {
  float ml_per_volume = 1000000.0f;  // millilitres (cm^3) in a cubic length unit
  float cm2_per_area = 10000.0f;     // square centimetres in a square length unit
  float cmh_per_rate = 360000.0f;    // cm/h in one length unit per second
  float per_metre = 1.0f;            // length units in a metre
};

// The metric units (unit_system 1: metres) or the English ones (feet).
MicrobialUnits microbialUnits(int unit_system);

struct TransportState {
  int mic_nodes = 0;  // node count N; 0 while the element has no transport
  int mode = 1;       // 2 or 3: the exchange variant; anything else: no transport
  float dx = 0.0f;    // cell length, the plane's node spacing [length]
  MicrobialUnits units;  // the run's length unit in the units of the microbial file

  // Microbial parameters converted from P1..P16 of the element's record.
  float a1 = 0.0f;   // dispersivity: dispersion coefficient = a1*|discharge| + 1e-12 [length]
  float a2 = 0.0f;   // water-to-compartment transfer: times depth in mode 2 [1/s], times a5*f in mode 3
  float a3 = 0.0f;   // transfer rate from the water into s_att [1/s]
  float a4 = 0.0f;   // return rate from s_att to the water [1/s]
  float a5 = 0.0f;   // fraction of the infiltration that carries microbes into the soil [-]
  float a6 = 0.0f;   // release coefficient of the surface source; 0: from the rain intensity [1/h]
  float a7 = 0.0f;   // shape exponent of the release [-]
  float a8 = 0.0f;   // amount held by the surface source [MCU/length^2] (P8 in MCU/cm^2)
  float a9 = 0.0f;   // factor of the release [-]
  float a10 = 0.0f;  // initial s_att of every cell [MCU/g of soil]
  float a11 = 0.0f;  // concentration of microbes in the rain [MCU/length^3] (P11 in MCU/ml)
  float a12 = 0.0f;  // thickness of the soil compartments [length]
  float a13 = 0.0f;  // decay rate of the surface source over the event [1/s]
  float a14 = 0.0f;  // first-order loss rate of the water concentration [1/s]
  float a15 = 0.0f;  // second return rate from s_att to the water [1/s]
  float a16 = 0.0f;  // loss rate of s_soil (mode 2) [1/s]

  float released = 0.0f;      // cumulative release of the surface source [MCU/length^2]
  float rel_conc = 0.0f;      // concentration the source adds to the rain in the latest split step [MCU/length^3]
  float porosity = 0.0f;      // porosity of the upper soil layer [-]
  float bulk_density = 0.0f;  // (1 - porosity) * 2.65 g/cm^3 [g per length^3]

  // State carried from sub-step to sub-step, per cell.
  TransportArray c_old{};   // concentration of the cell's water at the start of the sub-step [MCU/length^3]
  TransportArray c_new{};   // concentration reported at its end: 0 for a film [MCU/length^3]
  TransportArray s_soil{};  // second compartment of mode 2 [MCU per length^3 of pore water]
  TransportArray s_att{};   // compartment exchanged with the water [MCU per unit of soil mass]

  // Inputs of the sub-step, filled by FCTRANSPORT from the flow (cellInputs).
  TransportArray vol_old{};  // cell: water at the start of the sub-step, still layer included [length^2]
  TransportArray vol_new{};  // cell: water at its end, still layer included [length^2]
  TransportArray flux{};     // node: water flux through it, constant over the sub-step [length^2/s]
  TransportArray gain{};     // cell: rain falling on its water [length^2/s]
  TransportArray loss{};     // cell: infiltration leaving its water [length^2/s]
  TransportArray conduct{};  // node: dispersion conductance between the cells on either side [length^2/s]
  float gain_all = 0.0f;     // the gains of all cells [length^2/s]

  // Working arrays of one sub-step.
  // Working concentration of the split steps [MCU/length^3]: cell k at entry k + 1;
  // entries 0 and 1 hold the inflow concentration (cell 1's while nothing flows
  // in) and entries M + 2 and M + 3 the last cell's (M = N - 1 cells), the ghost
  // cells of the upwind face values (see cWork below).
  std::array<float, MAX_TRANSPORT_NODES + 4> c_work{};
  TransportArray vol_step{};  // cell: water at the end of the latest split step [length^2]
  TransportArray face_c{};    // node: limited upwind concentration of an explicit face [MCU/length^3]
  TransportArray adv{};       // node: explicit advective flux; node 1 the inflow [MCU/(length s)]
  TransportArray imp{};       // node: water flux whose microbes the face passes at the new concentration of
                              // its upwind cell (a film's outflow; the outlet) [length^2/s]
  TransportArray k_fix{};     // cell: exchange and infiltration loss coefficient without the decay [length^2/s]
  TransportArray k_ex{};      // cell: the exchange part of it, for the budget [length^2/s]
  TransportArray att_gain{};  // mode 3: gain of s_att per unit carried concentration [length^3 per soil mass]
  TransportArray g_fix{};     // mode 2: the part of g that does not depend on depth [length/s]
  std::array<TridiagRow, MAX_TRANSPORT_NODES> rows{};  // interior rows: entry j is the row of cell j+1
  TsysoWork tsyso;

  int split_steps = 0;    // split steps of the latest sub-step
  float out_flux = 0.0f;  // microbes that left through the outlet in the latest sub-step [MCU/length]
  MicrobialBudget budget; // since the plane's set-up, per unit width
};

// Working concentration of cell k (k = -1..M+2, the ghost cells included).
inline float& cWork(TransportState& t, int k) { return t.c_work[static_cast<std::size_t>(k + 1)]; }
