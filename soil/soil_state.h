// Soil state of the infiltration model: the parameters of an element's soil
// (its slot), the water state of every node interval, and the few working
// values one node interval leaves for the next.
//
// All depths are lengths of water in the run's length unit (m or ft),
// conductivities and rates are lengths per second, times are seconds, water
// contents are volume fractions. Slots and nodes are indexed from 1 (entry 0
// unused); a plane's soil is slot 1.
#pragma once

#include <array>
#include <string>

#include "common/arrays.h"
#include "soil/soil_report.h"

constexpr int SOIL_SLOTS = 2;          // soils the state can hold at once
constexpr float SOIL_GAMMA = 0.8f;     // weighting coefficient of the three-parameter infiltration equation

// The soil of one element.
struct SoilSlot {
  float ks1 = 0.0f, ks2 = 0.0f;      // saturated conductivity, upper / lower layer [length/s]
  float g1 = 0.0f, g2 = 0.0f;        // capillary drive, upper / lower layer [length]
  float g2u = 0.0f;                  // capillary drive of the wetted lower layer [length]
  float gu = 0.0f;                   // capillary drive in use, renewed by SETG [length]
  float alam1 = 0.0f, alam2 = 0.0f;  // pore-size distribution index [-]
  float hb1 = 0.0f, hb2 = 0.0f;      // scale head [length]
  float eps1 = 0.0f, eps2 = 0.0f;    // exponent of the relative conductivity [-]
  float po1 = 0.0f, po2 = 0.0f;      // porosity [-]
  float ro1 = 0.0f, ro2 = 0.0f;      // rock fraction [-]
  float sr1 = 0.0f, sr2 = 0.0f;      // residual saturation [-]
  float ths1 = 0.0f, ths2 = 0.0f;    // saturated water content [-]
  float thr1 = 0.0f, thr2 = 0.0f;    // residual water content [-]
  float thi = 0.0f, thi2 = 0.0f;     // initial water content [-]
  float sa = 0.0f;                   // initial relative saturation [-]
  float ki1 = 0.0f;                  // conductivity at the initial saturation, upper layer [length/s]
  float defi1 = 0.0f, defi2 = 0.0f;  // initial moisture deficit, rock excluded [-]
  float cv = 0.0f;                   // coefficient of variation of the saturated conductivity [-]
  float zfl = 0.0f;                  // thickness of the upper layer; 1000 for a single layer [length]
  float cumc = 0.0f;                 // pore storage of the upper layer; 1000 for a single layer [length]
  float ksl = 0.0f;                  // conductivity once the front is in the lower layer [length/s]
  float thsl = 0.0f;                 // water content of the wetted lower layer [-]
  float thsu = 0.0f;                 // largest water content of the wetted upper layer [-]
  float fcu = 0.0f;                  // infiltrability of the upper layer when it holds cumc [length/s]
  float aratio = 0.0f;               // weighting ratio of the two-layer capillary drive [-]
  float thwp = 0.0f, thfc = 0.0f;    // water content at the wilting point and at field capacity [-]
  float fant = 0.0f;                 // antecedent water taken from the upper layer [length]
  float zd = 0.0f;                   // depth of the dried top zone set from the antecedent water [length]
  bool twolay = false;               // the soil has two layers
  bool lperch = false;               // the lower layer restricts the flow enough to perch the upper one
  float tcum = 0.0f;                 // elapsed time of the slot [s]
  int element_id = 0;                // the element the slot belongs to
  SoilReport report;                 // what the slot reports to the writer
};

// The water state of one node interval.
struct SoilNode {
  // cumulative infiltrated depth [length]: in double, as the sum of one
  // increment per interval, which at fine steps lies far below the float
  // resolution of the sum; the step's equations read it as a float
  double fs = 0.0;
  float depth() const { return static_cast<float>(fs); }
  // fs less part (the upper layer's water) before it is rounded to float
  float depthLess(float part) const { return static_cast<float>(fs - static_cast<double>(part)); }
  void take(float water) { fs += static_cast<double>(water); }
  float tho = 0.0f;    // water content of the wetted surface zone [-]
  float thiu = 0.0f;   // water content a new wetting front meets in the upper layer [-]
  float fw = 0.0f;     // water of the pre-ponding wetting profile [length]
  float ziu = 0.0f;    // depth of that profile [length]
  float fr = 0.0f;     // water of a redistributing profile left from an earlier ponded period [length]
  float zb = 0.0f;     // depth of the wetting front [length]
  float fv = 0.0f;     // infiltrated depth counted for the front of a compound profile [length]
  float zp = 0.0f;     // depth of the new front inside a compound profile [length]
  float fdrn = 0.0f;   // drainage out of the old profile while a compound profile exists [length]
  float qki = 0.0f;    // relative conductivity of the wetted zone, K(thiu)/Ks [-]
  // water held in the upper layer (two layers) [length]: in double, as fs
  double f1 = 0.0;
  float held() const { return static_cast<float>(f1); }
  // the water beyond the upper layer, fs - f1 [length]
  float below() const { return static_cast<float>(fs - f1); }
  float roomu = 0.0f;  // storage left in the upper layer above thiu [length]
  bool lowet = false;  // the front has entered the lower layer
  bool topfil = false; // the upper layer has filled over a restricting lower layer
};

struct SoilState {
  std::array<SoilSlot, SOIL_SLOTS + 1> slot{};
  std::array<std::array<SoilNode, MAX_NODES + 1>, SOIL_SLOTS + 1> node{};
  std::array<float, MAX_NODES + 1> ksn{};  // conductivity in use at each node [length/s]

  // Values common to the slots.
  float gam = SOIL_GAMMA;    // weighting coefficient of the three-parameter equation
  int nodes = 0;             // node count N given to INFL0
  int jdiag = 0;             // the node shown in the diagnostics, min(5, N)
  int iter = 0;              // accumulated iteration count of the front solves at jdiag
  long long compound = 0;    // node intervals of the element that took the compound-profile procedure
  float um = 1.0f;           // 1.0 in a metric run, 3.28 in an English run
  float rconv = 3600000.0f;  // rate in length/s to depth units per hour
  std::string elem_label;    // "element " and the identifier in three columns

  // Working values a node interval leaves for the ones after it (the other
  // working values of the step are the step's own, soil/node_work.h). Each is
  // read before a later node interval sets it again: thil by the compound
  // profile of a front that has just passed the layer interface; vmin, defl
  // and rxv by the diagnostics rows of a branch that does not set them; vmu by
  // the diagnostics blocks of the soil input when its layers set none. Every
  // element's soil starts them at 0.
  float vmin = 0.0f;    // effective conductivity of the node [length/s]
  float vmu = 0.0f;     // conductivity handed to the front residual (and the steady flux of ERRLY) [length/s]
  float thil = 0.0f;    // lower-layer water content met by the front [-]
  float defl = 0.0f;    // storage left in the perched upper layer [length]
  float rxv = 0.0f;     // water added to the perched upper layer [length]

  // The latest interval as it was taken, so that a node interval whose surface
  // could not give what its rate asked for can take it again (INFILT_RETAKE).
  struct Taken {
    int k = 1;                                   // the slot
    float rf = 0.0f, dt = 0.0f;                  // rain rate [length/s] and length [s] of the interval
    std::array<SoilNode, MAX_NODES + 1> node{};  // the nodes before the interval
    std::array<float, MAX_NODES + 1> gu{};       // the drive in use when each node was taken [length]
    std::array<float, MAX_NODES + 1> ksn{};      // the conductivity in use before each node [length/s]
    std::array<float, MAX_NODES + 1> wet{};      // wetted fraction handed in for each node [-]
    std::array<float, MAX_NODES + 1> hw{};       // mean surface water depth of each node [length]
    std::array<float, MAX_NODES + 1> qon{};      // run-on supply rate of each node [length/s]
    float gu_after = 0.0f;                       // the drive in use after the last node [length]
  } taken;

  // Values of the element read by the microbial transport and the writer.
  float soil_porosity = 0.0f;  // porosity of the upper layer; 0 without a soil curve
};
