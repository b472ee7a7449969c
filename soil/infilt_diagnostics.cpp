// Diagnostics rows and failure lines of the infiltration step (called by INFILT and its compound profile).
#include <string>

#include "format/format.h"
#include "platform/channels.h"
#include "platform/fatal.h"
#include "shell/run_context.h"
#include "soil/infilt_steps.h"

namespace {

void gValues(std::string& l, std::initializer_list<float> values, int w, int d) {
  for (float v : values) putG(l, v, w, d);
}

std::string modeText(const SoilState& st) { return std::string(st.mode.data(), st.mode.size()); }

}  // namespace

void setMode(SoilState& st, const char (&name)[7]) {
  for (std::size_t i = 0; i < 6; ++i) st.mode[i] = name[i];
}

void diagSupplyRow(Run& run, int k) {
  const SoilState& st = run.soil;
  writeLine(run.files, DIAG_UNIT, "");
  writeLine(run.files, DIAG_UNIT,
            "   time        ref         fpot       vmin        ziu          zb          fr           ht");
  std::string l;
  gValues(l,
          {st.slot[k].tcum / 60.0f, st.ref * st.rconv, st.fpot * st.rconv, st.vmin * st.rconv,
           st.node[k][st.jdiag].ziu, st.node[k][st.jdiag].zb, st.node[k][st.jdiag].fr, st.hw},
          12, 4);
  writeLine(run.files, DIAG_UNIT, l);
}

void diagFrontRow(Run& run, int j, float start, float lower, float upper, float cap) {
  const SoilState& st = run.soil;
  std::string l = " t, etc.:";
  putI(l, j, 5);
  gValues(l,
          {start, st.f2l, lower, upper, st.fnew, (st.fnew - st.f2l) / st.dt * st.rconv, cap * st.rconv, st.apu},
          12, 4);
  writeLine(run.files, DIAG_UNIT, l);
}

void diagNodeRows(Run& run, int k, int j) {
  const SoilState& st = run.soil;
  const SoilNode& nd = st.node[k][j];
  if (st.slot[k].twolay) {
    writeLine(run.files, DIAG_UNIT, " lowet topfil    qki      tho         thiu         defl       rxv");
    std::string l;
    putX(l, 3);
    putL(l, nd.lowet, 2);
    putX(l, 4);
    putL(l, nd.topfil, 2);
    gValues(l, {nd.qki, nd.tho, nd.thiu, st.defl, st.rxv}, 12, 4);
    writeLine(run.files, DIAG_UNIT, l);
  } else {
    std::string l = " tho/thiu: ";
    gValues(l, {nd.tho, nd.thiu}, 12, 4);
    writeLine(run.files, DIAG_UNIT, l);
  }
  writeLine(run.files, DIAG_UNIT,
            " infl:t  j iter  mode    rf         f          Ks(eff)      Fs         Fv          F(1)        zp");
  std::string l;
  putF(l, st.slot[k].tcum / 60.0f, 6, 1);
  putI(l, st.jdiag, 3);
  putI(l, st.iter, 4);
  putX(l, 1);
  putA(l, modeText(st), 6);
  gValues(l, {st.rf * st.rconv, st.finf * st.rconv, st.vmin * st.rconv, nd.fs, nd.fv, nd.f1, nd.zp}, 12, 4);
  writeLine(run.files, DIAG_UNIT, l);
}

void diagBounds(Run& run, const char* tag, int j, std::initializer_list<float> values) {
  std::string l = tag;
  putI(l, j, 3);
  gValues(l, values, 13, 4);
  writeLine(run.files, DIAG_UNIT, l);
}

void diagProfileError(Run& run, int j, float water) {
  const SoilState& st = run.soil;
  std::string l = " rerr:";
  putA(l, modeText(st), 6);
  putI(l, j, 2);
  putG(l, water, 12, 4);
  writeLine(run.files, DIAG_UNIT, l);
}

void diagNodeList(Run& run, int k, bool upper) {
  const SoilState& st = run.soil;
  std::string l;
  int on_line = 0;
  for (int j = 2; j <= st.nodes; ++j) {
    if (on_line == 0 && upper) l = " fl:";
    putG(l, upper ? st.node[k][j].f1 : st.node[k][j].fs, 12, 4);
    if (++on_line == 8) {
      writeLine(run.files, DIAG_UNIT, l);
      l.clear();
      on_line = 0;
    }
  }
  if (on_line > 0) writeLine(run.files, DIAG_UNIT, l);
}

void failApu(Run& run, int k, int j) {
  const SoilState& st = run.soil;
  const SoilSlot& s = st.slot[k];
  int unit = isOpen(run.files, DIAG_UNIT) ? DIAG_UNIT : OUT_UNIT;
  writeLine(run.files, unit, " APU negative in INFILT: ");
  std::string l;
  putI(l, j, 3);
  gValues(l, {s.g1, s.zfl, s.tcum / 60.0f, st.hw, s.gu, st.node[k][j].thiu, st.defc}, 12, 4);
  writeLine(run.files, unit, l);
  STOP(run.svc, " negative value of cap. drive in INFILT for thiselement ");
}

void failFrontSolve(Run& run, int k, int j, int status, float start, float lower, float upper, float left, float u) {
  const SoilState& st = run.soil;
  std::string l = " infilt err:";
  putI(l, status, 3);
  putI(l, j, 3);
  putF(l, st.slot[k].tcum / 60.0f, 7, 1);
  gValues(l, {st.f2l, start, lower, upper, left, st.vmu * st.rconv, (left - st.f2l) / st.dt * st.rconv, u}, 12, 4);
  writeLine(run.files, OUT_UNIT, l);
  STOP(run.svc, " error - no convergence (errvf) base");
}

void failCompoundApu(Run& run, int k, int j, float g0, float thg) {
  const SoilState& st = run.soil;
  const SoilSlot& s = st.slot[k];
  std::string l = " APU negative in infilt-rw: ";
  putI(l, j, 3);
  putI(l, k, 3);
  gValues(l, {s.tcum, st.node[k][j].zb, st.hw, g0, s.gu, thg}, 13, 5);
  writeLine(run.files, OUT_UNIT, l);
  STOP(run.svc, " negative value of cap. drive in INFILT/rw for this element ");
}

void failCompoundSolve(Run& run, int j, float lower, float upper, float start, float ysq, float y) {
  const SoilState& st = run.soil;
  std::string l;
  putI(l, j, 3);
  gValues(l, {st.ref * st.rconv, st.f2l, st.fnew2, lower, upper, start, ysq, y}, 13, 4);
  writeLine(run.files, OUT_UNIT, l);
  STOP(run.svc, " error - no convergence (errvf) rewet");
}

void failCompoundBelow(Run& run, int j, float lower, float upper, float kbase) {
  const SoilState& st = run.soil;
  std::string l;
  putI(l, j, 3);
  gValues(l, {st.ref * st.rconv, st.f2l, st.fnew2, lower, st.vmu, upper, st.rnew * st.rconv, kbase * st.rconv}, 13,
          4);
  writeLine(run.files, OUT_UNIT, l);
  STOP(run.svc, " error - infilt/iter: Fnew less than Flast");
}
