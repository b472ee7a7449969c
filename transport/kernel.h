// The transport kernel: advection and dispersion of any number of
// concentrations on the cells of a flow record over one routing sub-step, in
// split steps (called by a process, which brings each quantity's losses and
// sources).
//
// Each split step takes the cells' water linearly in time from its start to
// its end of the sub-step, so every split step keeps the flow's own
// continuity,
//   V(s) - V(s-1) = delta*(flux in - flux out + rain - infiltration),
// and solves, for every cell, the mass balance of its water over the split
// step: the mass held at its end and at its start, the advective fluxes
// through the nodes (explicit, from limited upwind quadratic face values; at
// the new concentration of the upwind cell where that cell is a film, and
// through the outlet), dispersion, and the process's first-order loss and
// source (implicit in the loss). A flux through a node leaves one cell and
// enters the next, so a quantity's water gains only what the source and the
// inflow bring and loses only what the loss takes and the outlet lets out.
//
// The process is a client of this shape (s the quantity, i the cell):
//   void beginSplit(const SplitStep&)       before the rows of a split step
//   CellRate rate(int s, int i, float v)    cell i's loss and source over the split step, its water ending
//                                           it at v; its concentration at the split step's start is
//                                           cWork(quantity s, i)
//   or CellRate rate(int s, int i, float v, float ahead)
//                                           the same, told also the mass its water would hold at the end
//                                           per unit of the split step's time had only its faces acted, at
//                                           the start's concentrations (for a process whose law switches
//                                           on where the cell is heading)
//   and, where it has one, void beginSpecies(int s)
//                                           before the rows of quantity s in each split step
//   void settle(int s, int i, float v, float c, float removed)
//                                           cell i's new concentration c, and the mass [per unit width]
//                                           the film rule took from it (0 where the film keeps it)
//   void endSplit(int s, const SplitStep&, const EdgeFluxes&)
//                                           what passed the upper edge and the outlet in the split step
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "transport/flow_record.h"
#include "transport/thomas.h"
#include "transport/tsyso.h"

constexpr float DISPERSION_FLOOR = 1.0e-12f;  // dispersion of still water [length^3/s]

// How an explicit face takes its concentration from the cells upwind of it.
enum class FaceLimiter {
  // the quadratic through the three cells upwind, kept between the upwind and
  // the downwind cell and within what the Courant limit allows: sharp, but
  // where the concentration falls steeply it may take the downwind cell's
  // value, so that a cell drained by a strong sink (a settling class) may
  // pass nothing on, a steady state of its own
  upwind_quadratic,
  // van Leer's: the upwind value plus the harmonic mean of the slopes on
  // either side of it, never the downwind value unless the profile is flat there
  van_leer,
};

// How the rows of a split step are solved.
enum class RowSolver {
  tsyso,   // TSYSO's scaled elimination, whatever the rows
  thomas,  // elimination without pivoting (thomasSolve), TSYSO where a pivot vanishes
};

// One transported concentration on the cells: what it carries from sub-step
// to sub-step, what it reports, and the kernel's working values for it.
// Concentrations are in the quantity's mass per cubic length unit.
struct Species {
  TransportArray c_old{};  // cell: concentration of its water at the start of the sub-step
  TransportArray c_new{};  // cell: concentration reported at its end: 0 for a film
  float c_in = 0.0f;       // concentration of the inflow through the upper edge
  // A film's water keeps its concentration (it only reports 0); otherwise the
  // film rule takes the film's mass out of the water and hands it to the process.
  bool film_keeps = true;
  FaceLimiter limiter = FaceLimiter::upwind_quadratic;
  RowSolver solver = RowSolver::tsyso;
  float out = 0.0f;        // what left through the outlet over the sub-step [mass per unit width]

  // Working concentration of the split steps: cell k at entry k + 1; entries
  // 0 and 1 hold the inflow concentration (cell 1's while nothing flows in)
  // and entries M + 2 and M + 3 the last cell's (M = N - 1 cells), the ghost
  // cells of the upwind face values (see cWork below).
  std::array<float, MAX_TRANSPORT_NODES + 4> c_work{};
  TransportArray face_c{};  // node: limited upwind concentration of an explicit face
  TransportArray adv{};     // node: explicit advective flux; node 1 the inflow [mass/(length s)]
  TransportArray imp{};     // node: water flux whose mass the face passes at the new concentration of
                            // its upwind cell (a film's outflow; the outlet) [length^2/s]
};

// Working concentration of cell k (k = -1..M+2, the ghost cells included).
inline float& cWork(Species& q, int k) { return q.c_work[static_cast<std::size_t>(k + 1)]; }

// What all quantities share in a sub-step: the dispersion, the water of the
// split steps and the rows of the solve.
struct KernelWork {
  TransportArray conduct{};  // node: dispersion conductance between the cells on either side [length^2/s]
  // cell: water at the start (water[start]) and end of the current split step [length^2];
  // between split steps water[start] holds the latest split step's end
  std::array<TransportArray, 2> water{};
  int start = 0;
  std::array<TridiagRow, MAX_TRANSPORT_NODES> rows{};  // interior rows: entry j is the row of cell j+1
  TransportArray held{};  // cell: its water over the split step's length and its nodes' conductances [length^2/s]
  std::array<bool, MAX_TRANSPORT_NODES + 2> implicit{};  // cell: a face of it is implicit (a film's, the outlet)
  TsysoWork tsyso;
  // the first and last rows of the system of a split step
  float d1 = 0.0f, u1 = 0.0f, r1 = 0.0f, lN = 0.0f, dN = 0.0f, rN = 0.0f;
};

// The water each cell held at the end of the latest split step (or of a
// sub-step without duration) [length^2].
inline const TransportArray& heldWater(const KernelWork& w) { return w.water[static_cast<std::size_t>(w.start)]; }

struct SplitStep {
  int k = 0;           // 1..steps
  int steps = 0;
  float delta = 0.0f;  // split-step length [s]
};

// A cell's terms of one split step: the first-order loss [length^2/s] that
// takes loss*c of its new concentration c, and the source [mass/(length s)].
struct CellRate {
  float loss = 0.0f, source = 0.0f;
};

// Mass passed in a split step per unit time [mass/(length s)]: through the
// upper edge into the plane (negative where water leaves through it) and
// through the outlet.
struct EdgeFluxes {
  float inflow = 0.0f, outlet = 0.0f;
};

// Dispersion conductances of f's nodes for the dispersivity [length]: the
// dispersion coefficient is dispersivity*|flux| + DISPERSION_FLOOR.
void dispersion(KernelWork& w, const FlowRecord& f, float dispersivity);
// Advective fluxes through the nodes of the cells for q's working
// concentrations (ghost cells included) and the water vol of the cells at
// the split step's start: adv and imp of every node; face_c of the explicit
// interior faces.
void faceValues(Species& q, const float* vol, const FlowRecord& f);
// A sub-step without duration moves nothing: the working concentrations are
// c_old, a film reports 0.
void holdSubStep(KernelWork& w, const FlowRecord& f, std::span<Species> species);

// Start of a sub-step: the working concentrations from c_old, the upper edge
// and the outlet, the water at the sub-step's start, out = 0.
inline void startSubStep(KernelWork& w, const FlowRecord& f, std::span<Species> species) {
  const int m = f.nodes - 1;
  TransportArray& vol = w.water[static_cast<std::size_t>(w.start)];
  for (int i = 1; i <= m; ++i) vol[static_cast<std::size_t>(i)] = f.vol_old[static_cast<std::size_t>(i)];
  // The upper edge brings the inflow's concentration, or takes cell 1's water
  // at its new concentration where water leaves through it; the outlet passes
  // the last cell's water at its new concentration. Beyond the upper edge lies
  // the inflow's water where there is inflow; where there is none, nothing
  // beyond it differs from cell 1 (as nothing beyond the outlet differs from
  // the last cell), so the face values see no slope there (prepareFaces).
  const float f_in = f.flux[1];
  for (Species& q : species) {
    for (int i = 1; i <= m; ++i) cWork(q, i) = q.c_old[static_cast<std::size_t>(i)];
    cWork(q, -1) = q.c_in;
    cWork(q, 0) = q.c_in;
    q.adv[1] = f_in >= 0.0f ? f_in * q.c_in : 0.0f;
    q.imp[1] = std::min(f_in, 0.0f);
    q.adv[static_cast<std::size_t>(m + 1)] = 0.0f;
    q.imp[static_cast<std::size_t>(m + 1)] = f.flux[static_cast<std::size_t>(m + 1)];
    q.out = 0.0f;
  }
}

// End of a sub-step: c_old takes the concentration each cell's water has.
inline void endSubStep(const FlowRecord& f, std::span<Species> species) {
  for (Species& q : species)
    for (int k = 1; k <= f.nodes - 1; ++k) q.c_old[static_cast<std::size_t>(k)] = cWork(q, k);
}

// Ghost cells of q and its face values for the split step's starting water.
inline void prepareFaces(const KernelWork& w, const FlowRecord& f, Species& q) {
  const int m = f.nodes - 1;
  float* cw = q.c_work.data() + 1;  // cw[k] is cell k; cw[-1], cw[0], cw[m+1], cw[m+2] are ghosts
  cw[m + 1] = cw[m];
  cw[m + 2] = cw[m];
  if (!(f.flux[1] > 0.0f)) cw[-1] = cw[0] = cw[1];
  faceValues(q, w.water[static_cast<std::size_t>(w.start)].data(), f);
}

// Solve the rows of w for q's new concentrations (c_new).
inline void solveRows(KernelWork& w, const FlowRecord& f, Species& q) {
  const int m = f.nodes - 1;
  if (m == 1) {
    q.c_new[1] = w.r1 / w.d1;
    return;
  }
  if (q.solver == RowSolver::thomas &&
      thomasSolve(q.c_new.data(), w.d1, w.u1, w.r1, w.lN, w.dN, w.rN, w.rows.data(), m, w.tsyso))
    return;
  TSYSO(q.c_new.data(), w.d1, w.u1, w.r1, w.lN, w.dN, w.rN, w.rows.data(), m, w.tsyso);
}

namespace transport_detail {

// The client's rate takes what the faces alone would leave in the cell.
template <class Client>
constexpr bool readsAhead = requires(Client& c) { c.rate(0, 0, 0.0f, 0.0f); };
// The client is told which quantity's rows come next.
template <class Client>
constexpr bool startsSpecies = requires(Client& c) { c.beginSpecies(0); };

// Rows of one quantity for a split step; rate supplies each cell's loss and
// source. The first quantity sets the cells' water at the split step's end
// (in the loop that uses it, as cheap as it was before there were quantities
// to share it), the others read it.
template <bool FIRST, class Client>
void assembleRows(KernelWork& w, const FlowRecord& f, Species& q, int s, const SplitStep& split, Client& client) {
  const int m = f.nodes - 1;
  const float* cw = q.c_work.data() + 1;
  const float* vol = w.water[static_cast<std::size_t>(w.start)].data();
  float* vol_end = w.water[static_cast<std::size_t>(1 - w.start)].data();
  const float* vol_old = f.vol_old.data();
  const float* vol_new = f.vol_new.data();
  const bool last = split.k == split.steps;
  const float kf = static_cast<float>(split.k);
  const float nf = static_cast<float>(split.steps);
  const float inv_delta = 1.0f / split.delta;
  const float* conduct = w.conduct.data();
  const float* adv = q.adv.data();
  const float* imp = q.imp.data();
  TridiagRow* rows = w.rows.data();
  for (int i = 1; i <= m; ++i) {
    float v;
    if constexpr (FIRST) {
      // the last split step ends on the sub-step's own water
      v = last ? vol_new[i] : vol_old[i] + kf * (vol_new[i] - vol_old[i]) / nf;
      vol_end[i] = v;
    } else {
      v = vol_end[i];
    }
    const float M = vol[i] * cw[i] * inv_delta;
    // the two nodes of the cell: what an implicit face takes out of the cell
    // (diagonal) and brings in from the neighbour (off-diagonal)
    const float in_l = std::max(imp[i], 0.0f), out_l = std::max(-imp[i], 0.0f);
    const float out_r = std::max(imp[i + 1], 0.0f), in_r = std::max(-imp[i + 1], 0.0f);
    CellRate rate;
    if constexpr (readsAhead<Client>) {
      // what the faces alone would leave in the cell: the explicit ones, and
      // the implicit ones (of films, and the outlet, which passes the cell's
      // own concentration whichever way it runs) at the start's concentrations
      float ahead = M + adv[i] - adv[i + 1];
      // the implicit faces are every quantity's (a node without one has imp
      // 0, whose bits tell it cheaper than a comparison of floats)
      bool implicit;
      if constexpr (FIRST) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(imp[i]) | std::bit_cast<std::uint32_t>(imp[i + 1]);
        implicit = i == m || (bits << 1) != 0;
        w.implicit[static_cast<std::size_t>(i)] = implicit;
      } else {
        implicit = w.implicit[static_cast<std::size_t>(i)];
      }
      if (implicit) {
        const float faces_out = i == m ? imp[i + 1] * cw[i] : out_r * cw[i] - in_r * cw[i + 1];
        ahead = ahead + in_l * cw[i - 1] - out_l * cw[i] - faces_out;
      }
      rate = client.rate(s, i, v, ahead);
    } else {
      rate = client.rate(s, i, v);
    }
    // sums in the inherited order (kept so, byte for byte); the cell's water
    // and its dispersion are every quantity's, as are the off-diagonals
    // (the implicit faces are those of films), which the solve leaves as
    // they are: the first quantity sets them, the others keep them
    float held;
    if constexpr (FIRST) {
      held = v * inv_delta + conduct[i] + conduct[i + 1];
      w.held[static_cast<std::size_t>(i)] = held;
    } else {
      held = w.held[static_cast<std::size_t>(i)];
    }
    const float diag = held + rate.loss + out_l;
    const float rhs = M + rate.source + adv[i] - adv[i + 1];
    if (i == m) {
      // the outlet passes the last cell's water at its new concentration, whichever way it runs
      if constexpr (FIRST) w.lN = conduct[i] + in_l;
      w.dN = diag + imp[i + 1];
      w.rN = -rhs;
      if (i == 1) {
        w.d1 = w.dN;
        w.r1 = rhs;
      }
    } else if (i == 1) {
      w.d1 = diag + out_r;
      if constexpr (FIRST) w.u1 = conduct[i + 1] + in_r;
      w.r1 = rhs;
    } else {
      TridiagRow& row = rows[i - 1];
      if constexpr (FIRST) {
        row.l = conduct[i] + in_l;
        row.u = conduct[i + 1] + in_r;
      }
      row.d = diag + out_r;
      row.r = rhs;
    }
  }
}

// The film rule and the new working concentrations; settle hands each cell to the process.
template <class Client>
void settleCells(const KernelWork& w, const FlowRecord& f, Species& q, int s, Client& client) {
  const int m = f.nodes - 1;
  float* cw = q.c_work.data() + 1;
  float* c_new = q.c_new.data();
  const float* vol = w.water[static_cast<std::size_t>(1 - w.start)].data();
  for (int i = 1; i <= m; ++i) {
    const float cs = c_new[i];
    const float v = vol[i];
    float removed = 0.0f;
    cw[i] = cs;
    // a film this thin reports nothing; its water keeps the concentration it
    // has, or, where the quantity does not stay in a film, gives it up
    if (!(v > f.film)) {
      c_new[i] = 0.0f;
      if (!q.film_keeps) {
        removed = v * cs;
        cw[i] = 0.0f;
      }
    }
    client.settle(s, i, v, cs, removed);
  }
}

}  // namespace transport_detail

// One split step of every quantity.
template <class Client>
void advanceSplitStep(KernelWork& w, const FlowRecord& f, std::span<Species> species, const SplitStep& s,
                      Client& client) {
  const int m = f.nodes - 1;
  client.beginSplit(s);
  for (std::size_t n = 0; n < species.size(); ++n) {
    Species& q = species[n];
    const int id = static_cast<int>(n);
    if constexpr (transport_detail::startsSpecies<Client>) client.beginSpecies(id);
    prepareFaces(w, f, q);
    if (n == 0)
      transport_detail::assembleRows<true>(w, f, q, id, s, client);
    else
      transport_detail::assembleRows<false>(w, f, q, id, s, client);
    solveRows(w, f, q);
    // the edges pass the new concentrations the rows solved for, before the
    // film rule (cell 1's new working value, as the microbes' budget always took it)
    const float c_last = q.c_new[static_cast<std::size_t>(m)];
    const float out_rate = q.imp[static_cast<std::size_t>(m + 1)] * c_last;
    const float in_rate = q.adv[1] + q.imp[1] * q.c_new[1];
    // the outlet's mass, summed in the inherited order over the split steps (kept so, byte for byte)
    q.out += q.imp[static_cast<std::size_t>(m + 1)] * c_last * s.delta;
    transport_detail::settleCells(w, f, q, id, client);
    client.endSplit(id, s, EdgeFluxes{in_rate, out_rate});
  }
  w.start = 1 - w.start;
}

// Advance every quantity over f's sub-step (f.split_steps split steps; a
// sub-step without them moves nothing), the cells' dispersion from the
// dispersivity [length]. Afterwards c_old holds the concentration each cell's
// water has, c_new what it reports, out what left through the outlet.
template <class Client>
void advanceSubStep(KernelWork& w, const FlowRecord& f, std::span<Species> species, float dispersivity,
                    Client& client) {
  dispersion(w, f, dispersivity);
  if (f.split_steps < 1) {
    holdSubStep(w, f, species);
  } else {
    startSubStep(w, f, species);
    for (int k = 1; k <= f.split_steps; ++k)
      advanceSplitStep(w, f, species, SplitStep{k, f.split_steps, f.split_len}, client);
  }
  endSubStep(f, species);
}
