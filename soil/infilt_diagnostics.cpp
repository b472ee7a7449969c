// Diagnostics rows and failure lines of the infiltration step (called by INFILT and its compound profile).
#include <string>

#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "soil/infilt_steps.h"
#include "soil/node_work.h"
#include "soil/soil_state.h"

namespace {

// Appends to l without clearing it, so a caller can put a tag or integers first and the values
// line up in w-wide columns after them.
void gValues(std::string& l, std::initializer_list<float> values, int w, int d) {
  for (float v : values) putG(l, v, w, d);
}

// The mode array holds six characters and no terminator, so the string is built from pointer and
// size; reading it as a C string would run past its end.
std::string modeText(const NodeWork& w) { return std::string(w.mode.data(), w.mode.size()); }

}  // namespace

// The array reference accepts only a literal of exactly six characters plus its terminator, so a
// shorter name must be padded with blanks to compile. The loop drops the terminator.
void setMode(NodeWork& w, const char (&name)[7]) {
  for (std::size_t i = 0; i < 6; ++i) w.mode[i] = name[i];
}

void diagSupplyRow(const SoilState& st, const NodeWork& w, int k, Services& svc) {
  writeLine(svc.files, DIAG_UNIT, "");
  writeLine(svc.files, DIAG_UNIT,
            "   time        ref         fpot       vmin        ziu          zb          fr           ht");
  std::string l;
  // Rates are multiplied by rconv to turn length per second into depth units per hour; in metric
  // runs 1e-6 m/s prints as 3.6 mm/h. Depths stay in length units. The node shown is jdiag, which
  // INFL0 sets to the smaller of 5 and the node count.
  gValues(l,
          {st.slot[k].tcum / 60.0f, w.ref * st.rconv, w.fpot * st.rconv, st.vmin * st.rconv,
           st.node[k][st.jdiag].ziu, st.node[k][st.jdiag].zb, st.node[k][st.jdiag].fr, w.hw},
          12, 4);
  writeLine(svc.files, DIAG_UNIT, l);
}

void diagFrontRow(const SoilState& st, const NodeWork& w, int j, float start, float lower, float upper, float cap,
                  Services& svc) {
  std::string l = " t, etc.:";
  putI(l, j, 5);
  gValues(l, {start, w.f2l, lower, upper, w.fnew, w.dnew / w.dt * st.rconv, cap * st.rconv, w.apu}, 12,
          4);
  writeLine(svc.files, DIAG_UNIT, l);
}

void diagNodeRows(const SoilState& st, const NodeWork& w, int k, int j, Services& svc) {
  const SoilNode& nd = st.node[k][j];
  if (st.slot[k].twolay) {
    writeLine(svc.files, DIAG_UNIT, " lowet topfil    qki      tho         thiu         defl       rxv");
    std::string l;
    putX(l, 3);
    putL(l, nd.lowet, 2);
    putX(l, 4);
    putL(l, nd.topfil, 2);
    gValues(l, {nd.qki, nd.tho, nd.thiu, st.defl, st.rxv}, 12, 4);
    writeLine(svc.files, DIAG_UNIT, l);
  } else {
    std::string l = " tho/thiu: ";
    gValues(l, {nd.tho, nd.thiu}, 12, 4);
    writeLine(svc.files, DIAG_UNIT, l);
  }
  writeLine(svc.files, DIAG_UNIT,
            " infl:t  j iter  mode    rf         f          Ks(eff)      Fs         Fv          F(1)        zp");
  std::string l;
  putF(l, st.slot[k].tcum / 60.0f, 6, 1);
  putI(l, st.jdiag, 3);
  putI(l, st.iter, 4);
  putX(l, 1);
  putA(l, modeText(w), 6);
  gValues(l, {w.rf * st.rconv, w.finf * st.rconv, st.vmin * st.rconv, nd.depth(), nd.fv, nd.held(), nd.zp}, 12, 4);
  writeLine(svc.files, DIAG_UNIT, l);
}

void diagBounds(const char* tag, int j, std::initializer_list<float> values, Services& svc) {
  std::string l = tag;
  putI(l, j, 3);
  gValues(l, values, 13, 4);
  writeLine(svc.files, DIAG_UNIT, l);
}

void diagProfileError(const NodeWork& w, int j, float water, Services& svc) {
  std::string l = " rerr:";
  putA(l, modeText(w), 6);
  putI(l, j, 2);
  putG(l, water, 12, 4);
  writeLine(svc.files, DIAG_UNIT, l);
}

void diagNodeList(const SoilState& st, int k, bool upper, Services& svc) {
  std::string l;
  int on_line = 0;
  for (int j = 2; j <= st.nodes; ++j) {
    if (on_line == 0 && upper) l = " fl:";
    putG(l, upper ? st.node[k][j].held() : st.node[k][j].depth(), 12, 4);
    if (++on_line == 8) {
      writeLine(svc.files, DIAG_UNIT, l);
      l.clear();
      on_line = 0;
    }
  }
  if (on_line > 0) writeLine(svc.files, DIAG_UNIT, l);
}

void failApu(const SoilState& st, const NodeWork& w, int k, int j, Services& svc) {
  const SoilSlot& s = st.slot[k];
  // The message goes to the diagnostics file when that is open, otherwise to the main output, so
  // it is written even with diagnostics off.
  int unit = isOpen(svc.files, DIAG_UNIT) ? DIAG_UNIT : OUT_UNIT;
  writeLine(svc.files, unit, " APU negative in INFILT: ");
  std::string l;
  putI(l, j, 3);
  gValues(l, {s.g1, s.zfl, s.tcum / 60.0f, w.hw, s.gu, st.node[k][j].thiu, w.defc}, 12, 4);
  writeLine(svc.files, unit, l);
  STOP(svc, " negative value of cap. drive in INFILT for thiselement ");
}

void failFrontSolve(const SoilState& st, const NodeWork& w, int k, int j, int status, float start, float lower,
                    float upper, float left, float u, Services& svc) {
  std::string l = " infilt err:";
  putI(l, status, 3);
  putI(l, j, 3);
  putF(l, st.slot[k].tcum / 60.0f, 7, 1);
  // left is the water content of the profile at which the solver gave up; the rate after vmu is
  // what that value would mean over dt.
  gValues(l, {w.f2l, start, lower, upper, left, st.vmu * st.rconv, (left - w.f2l) / w.dt * st.rconv, u}, 12, 4);
  writeLine(svc.files, OUT_UNIT, l);
  STOP(svc, " error - no convergence (errvf) base");
}

void failCompoundApu(const SoilState& st, const NodeWork& w, int k, int j, float g0, float thg, Services& svc) {
  const SoilSlot& s = st.slot[k];
  std::string l = " APU negative in infilt-rw: ";
  putI(l, j, 3);
  putI(l, k, 3);
  // Here tcum is printed as stored, not divided by 60 as in the other failure lines that show it.
  gValues(l, {s.tcum, st.node[k][j].zb, w.hw, g0, s.gu, thg}, 13, 5);
  writeLine(svc.files, OUT_UNIT, l);
  STOP(svc, " negative value of cap. drive in INFILT/rw for this element ");
}

void failCompoundSolve(const SoilState& st, const NodeWork& w, int j, float lower, float upper, float start,
                       float ysq, float y, Services& svc) {
  std::string l;
  putI(l, j, 3);
  // The bracket comes before the start value here, the reverse of failFrontSolve. FrontBracket
  // leaves ysq and y at zero when the short-time closed form was not used.
  gValues(l, {w.ref * st.rconv, w.f2l, w.fnew2, lower, upper, start, ysq, y}, 13, 4);
  writeLine(svc.files, OUT_UNIT, l);
  STOP(svc, " error - no convergence (errvf) rewet");
}

void failCompoundBelow(const SoilState& st, const NodeWork& w, int j, float lower, float upper, float kbase,
                       Services& svc) {
  std::string l;
  putI(l, j, 3);
  // Only ref, rnew and kbase are scaled by rconv; the other values are printed as stored.
  gValues(l, {w.ref * st.rconv, w.f2l, w.fnew2, lower, st.vmu, upper, w.rnew * st.rconv, kbase * st.rconv}, 13, 4);
  writeLine(svc.files, OUT_UNIT, l);
  STOP(svc, " error - infilt/iter: Fnew less than Flast");
}
