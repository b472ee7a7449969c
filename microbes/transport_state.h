// TransportState: the microbes of the plane being simulated (set up by GRID,
// advanced by FCTRANSPORT and PELOR on the transport kernel): their
// concentration on the cells of the flow record (transport/flow_record.h),
// the soil compartments, the converted microbial parameters, the kernel's
// working arrays and the process's own, sized once so that a step allocates
// nothing, and the element's microbial budget. Arrays are indexed from 1
// (entry 0 unused).
#pragma once

#include "transport/kernel.h"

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

  // Microbial parameters converted from P1..P16 of the element's record (the
  // inherited symbol a1..a16 of each in its comment).
  float dispersivity = 0.0f;     // a1: dispersion coefficient = a1*|discharge| + 1e-12 [length]
  float transfer = 0.0f;         // a2: water-to-compartment transfer, times depth (mode 2) or a5*f (mode 3) [1/s]
  float attach_rate = 0.0f;      // a3: transfer rate from the water into s_att [1/s]
  float detach_rate = 0.0f;      // a4: return rate from s_att to the water [1/s]
  float carried_share = 0.0f;    // a5: fraction of the infiltration that carries microbes into the soil [-]
  float release_coef = 0.0f;     // a6: release coefficient of the surface source; 0: from the rain intensity [1/h]
  float release_shape = 0.0f;    // a7: shape exponent of the release [-]
  float source_amount = 0.0f;    // a8: amount held by the surface source [MCU/length^2] (P8 in MCU/cm^2)
  float release_factor = 0.0f;   // a9: factor of the release [-]
  float att_initial = 0.0f;      // a10: initial s_att of every cell [MCU/g of soil]
  float rain_conc = 0.0f;        // a11: concentration of microbes in the rain [MCU/length^3] (P11 in MCU/ml)
  float soil_depth = 0.0f;       // a12: thickness of the soil compartments [length]
  float source_decay = 0.0f;     // a13: decay rate of the surface source over the event [1/s]
  float water_decay = 0.0f;      // a14: first-order loss rate of the water concentration [1/s]
  float detach_rate2 = 0.0f;     // a15: second return rate from s_att to the water [1/s]
  float soil_decay = 0.0f;       // a16: loss rate of s_soil (mode 2) [1/s]

  float released = 0.0f;      // cumulative release of the surface source [MCU/length^2]
  float rel_conc = 0.0f;      // concentration the source adds to the rain in the latest split step [MCU/length^3]
  float porosity = 0.0f;      // porosity of the upper soil layer [-]
  float bulk_density = 0.0f;  // (1 - porosity) * 2.65 g/cm^3 [g per length^3]

  // The microbes of the water on the kernel's cells [MCU/length^3] (c_old:
  // what each cell's water holds, c_new: what it reports, 0 for a film), and
  // the kernel's working arrays.
  Species microbes;
  KernelWork kernel;
  // State carried from sub-step to sub-step, per cell.
  TransportArray s_soil{};  // second compartment of mode 2 [MCU per length^3 of pore water]
  TransportArray s_att{};   // compartment exchanged with the water [MCU per unit of soil mass]

  // Working arrays of the process in one sub-step.
  TransportArray k_fix{};     // cell: exchange and infiltration loss coefficient without the decay [length^2/s]
  TransportArray k_ex{};      // cell: the exchange part of it, for the budget [length^2/s]
  TransportArray att_gain{};  // mode 3: gain of s_att per unit carried concentration [length^3 per soil mass]
  TransportArray g_fix{};     // mode 2: the part of g that does not depend on depth [length/s]
  int split_steps = 0;    // split steps of the latest sub-step
  float out_flux = 0.0f;  // microbes that left through the outlet in the latest sub-step [MCU/length]
  MicrobialBudget budget; // since the plane's set-up, per unit width
};
