// INFL0 — soil input of an element (called by PLANE before its first time step)
//
// Reads the soil keys of the element's block (the block read last), converts
// them to the run's units, derives the hydraulic values of one or two layers,
// sets the initial water state of every node and the soil-water values the
// element output and the tabular summary print.
#include <algorithm>
#include <cmath>
#include <string>

#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "soil/infilt.h"
#include "soil/infl0_steps.h"
#include "soil/layers.h"
#include "soil/soil_state.h"

namespace {

// Every value a later path reads belongs to this element, whatever ran before;
// the values common to the slots are set for slot 1.
void startElement(SoilState& st, const SoilSetup& in) {
  const int k = in.slot;
  st.slot[k] = SoilSlot{};
  st.node[k].fill(SoilNode{});
  st.ksn.fill(0.0f);
  st.soil_porosity = 0.0f;
  // The working values a node interval leaves for the next start from none:
  // the diagnostics of this element never show another element's.
  st.vmin = st.vmu = st.thil = st.defl = st.rxv = 0.0f;

  st.slot[1].tcum = 0.0f;
  st.slot[2].tcum = 0.0f;
  st.elem_label = "element " + fmtI(in.element_id, 3);
  SoilSlot& s = st.slot[k];
  s.element_id = in.element_id;
  st.iter = 0;
  st.compound = 0;
  st.slot[1].report = SoilReport{};
  st.slot[2].report = SoilReport{};
  s.report.water_lines = true;
  if (k == 1) {
    st.nodes = in.nodes;
    st.um = in.unit_system == 1 ? 1.0f : 3.28f;
    st.rconv = in.depth_per_length * 3600.0f;
    st.gam = SOIL_GAMMA;
    st.jdiag = std::min(5, in.nodes);
  }
  s.zfl = 0.0f;
}

// Reported soil-water values. Without a curve (G absent) the report is off
// and only the initial content the soil is given is kept.
void reportSoilWater(SoilSlot& s, bool curve1, float delta1) {
  s.report.init_relsat = s.sa;
  s.report.init_theta = s.thi;
  if (curve1) {
    s.report.wp_theta = s.thwp;
    s.report.fc_theta = s.thfc;
    s.report.fc_relsat = (s.thfc - s.thr1) / delta1;
    s.report.wp_relsat = (s.thwp - s.thr1) / delta1;
  }
}

// The initial profile the antecedent water leaves in the upper layer.
struct Antecedent {
  float f0 = 0.0f;       // water in the profile of every node [length]
  bool profile = false;  // the water forms a wet top zone over drier soil
};

// Antecedent water: only a soil with a capillary drive keeps a profile it
// could shape; fant is the water actually taken from the upper layer.
Antecedent antecedentWater(SoilState& st, int k, float api, Services& svc) {
  SoilSlot& s = st.slot[k];
  const float rock1 = 1.0f - s.ro1;
  Antecedent a;
  s.fant = 0.0f;
  s.zd = 0.0f;
  if (!(api > 0.0f && s.g1 > 0.0f)) return a;
  float dth = std::fmax(s.thi - s.thwp, 0.0f);
  s.zd = s.zfl;
  if (!(dth > 0.0f)) return a;
  float z = api / dth;
  if (z >= s.zfl) {
    s.fant = s.zfl * dth;
    s.zd = s.zfl + 0.001f;
    s.thi2 = TH2OTH1(st, k, s.thwp, svc);
    s.defi2 = (1.0f - s.ro2) * (s.ths2 - s.thi2);
    return a;
  }
  s.fant = api;
  s.zd = z;
  s.thi = std::fmin(s.thwp, s.thi);
  if (s.twolay) {
    s.cumc = rock1 * (s.ths1 - s.thi) * s.zfl;
    s.thi2 = TH2OTH1(st, k, s.thi, svc);
    s.defi2 = (1.0f - s.ro2) * (s.ths2 - s.thi2);
  }
  a.f0 = api;
  a.profile = true;
  return a;
}

// The water state of nodes 1..n before the first interval.
void initialNodes(SoilState& st, int k, int n, const Antecedent& a) {
  const SoilSlot& s = st.slot[k];
  for (int j = 1; j <= n; ++j) {
    SoilNode& nd = st.node[k][j];
    st.ksn[j] = s.ks1;
    nd.tho = s.report.init_theta;
    nd.thiu = s.report.init_theta;
    nd.fs = a.f0;
    if (a.profile) {
      nd.ziu = s.zd;
      nd.fw = s.fant;
    }
    nd.f1 = a.f0;
    nd.roomu = s.cumc;
  }
}

void diagnosticsBlocks(const SoilState& st, const SoilSlot& s, Services& svc) {
  auto block = [&](const char* head, std::initializer_list<float> values) {
    writeLine(svc.files, DIAG_UNIT, "");
    writeLine(svc.files, DIAG_UNIT, "");
    writeLine(svc.files, DIAG_UNIT, head);
    std::string l;
    for (float v : values) putG(l, v, 12, 4);
    writeLine(svc.files, DIAG_UNIT, l);
  };
  block(" vmu          cumc         G1          G2         G2U         GU         CV(K)",
        {st.vmu * st.rconv, s.cumc, s.g1, s.g2, s.g2u, s.gu, s.cv});
  block(" thi          thi(2)      ths1        ths2       zfl    zd         thr1 ",
        {s.thi, s.thi2, s.ths1, s.ths2, s.zfl, s.zd, s.thr1});
}

}  // namespace

void INFL0(SoilState& st, const SoilSetup& in, Services& svc) {
  const int k = in.slot, n = in.nodes;
  if (k < 1 || k > SOIL_SLOTS) STOP(svc, " error - soil slot out of range in infl0");
  if (n < 0 || n > MAX_NODES) STOP(svc, " error - more than 200 nodes for the soil of element " + fmtI(in.element_id, 3));
  startElement(st, in);
  const TypedSoil typed = readSoilKeys(st, k, in, svc);
  if (!typed.pervious) return;
  SoilSlot& s = st.slot[k];
  const float delta1 = deriveUpperLayer(s, typed, st.um);
  deriveLowerLayer(st, k, typed.curve1, svc);
  layerInterface(st, k, svc);
  reportSoilWater(s, typed.curve1, delta1);
  initialNodes(st, k, n, antecedentWater(st, k, in.api_length, svc));
  if (in.diagnostics) diagnosticsBlocks(st, s, svc);
}
