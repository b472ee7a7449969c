// Time loop of a plane: sub-intervals at rainfall breakpoints, Courant-controlled
// sub-steps, the upper edge, the rising phase and the node sweep of the
// kinematic wave (called by PLANE after its set-up).
#include <algorithm>
#include <cmath>
#include <string>

#include "input/array_store.h"
#include "numerics/iter.h"
#include "format/format.h"
#include "plane/cross_section.h"
#include "plane/flow_record.h"
#include "plane/node_residual.h"
#include "plane/plane_call.h"
#include "platform/fatal.h"
#include "plane/plane_parts.h"
#include "soil/infilt.h"

namespace {

constexpr float BREAK_TOLERANCE = 0.01f;  // a breakpoint this close ahead counts as reached [s]
constexpr float H_MIN = 1.0e-7f;          // depths below this are dry [length]
constexpr float DRY_DEPTHS = 1.0e-8f;     // dry test on the sum of three depths [length]
constexpr float DRY_SUPPLY = 1.0e-11f;    // dry test on the net lateral inflow [length/s]
constexpr float PLAIN_RELIEF = 1.0e-8f;   // relief below this is a plain surface [length]
// Below this depth the root solver accepts a node depth by the absolute size of
// its residual, which at such depths is water made or lost over the sub-step
// [length]; such roots are polished until continuity holds to round-off.
constexpr float THIN_FILM = 1.0e-4f;
constexpr int POLISH_STEPS = 60;          // Newton or bisection steps of a polish
// Sub-steps one time step may take, over all its sub-intervals and Courant
// restarts; more means a flow far too fast for its node spacing (a roughness or
// slope out of all proportion), which would not end.
constexpr long long MAX_SUBSTEPS = 1000000;
// Restarts of the sub-steps of one sub-interval under the Courant control; each
// roughly halves the Courant number, so many more mean a celerity that keeps growing.
constexpr int MAX_RESTARTS = 200;

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Laminar law below the transition, turbulent above it, for one node.
inline void setLaw(PlaneState& p, const PlaneCall& pc, int i, bool turbulent) {
  p.expo[at(i)] = turbulent ? pc.expo_turb : pc.expo_lam;
  p.alpha[at(i)] = turbulent ? pc.alpha_turb : pc.alpha_lam;
}

[[noreturn]] void tooFast(PlaneParts& parts, const PlaneCall& pc) {
  ERRXIT(parts.svc, pc.err_id, "flow too fast for the node spacing: more than " + std::to_string(MAX_SUBSTEPS) +
                             " sub-steps in one time step (ID = " + std::to_string(parts.entry.id) + ")");
}

int subStepCount(PlaneParts& parts, const PlaneCall& pc, float x) {
  if (!(x < static_cast<float>(MAX_SUBSTEPS))) tooFast(parts, pc);
  return static_cast<int>(x);
}

// The powers of the law of exponent m at the upper bound of a node depth.
TopPowers topPowers(const PlaneState& p, float m) {
  return {std::pow(H_UPPER, m), std::pow(std::max(p.spacing * H_UPPER, 0.0f) / p.wp_full, m - 1.0f)};
}

struct Loop {
  float time = 0.0f;       // end of the current sub-interval [s]
  float step_end = 0.0f;   // end of the current time step [s]
  float sub_len = 0.0f;    // length of the sub-interval [s]
  float elapsed = 0.0f;    // start of the sub-interval within the time step [s]
  float sub_time = 0.0f;   // time covered by the sub-steps of the sub-interval [s]
  int n_sub = 1;
  long long step_substeps = 0;  // sub-steps computed in the current time step, restarted ones included
  long long step_taken = 0;     // sub-steps the current time step kept
  long long step_splits = 0;    // transport split steps of the current time step
  float c_max = 0.0f;      // largest celerity of the latest sub-step [length/s]
  float rain_rate = 0.0f;  // net rainfall rate in force [length/s]
  int k_break = 1;
  float q_up_prev = 0.0f, q_up = 0.0f;  // upstream outflow at the start and end of the step [length^3/s]
  // The upstream plane's outflow enters over each time step as exactly the
  // volume it let out over that step: its discharge, linear between the two
  // end values of the step, is scaled to that volume (or, when both end values
  // are 0, taken as the step's mean discharge).
  float up_scale = 1.0f;   // factor on the linear profile [-]
  float up_mean = 0.0f;    // the step's mean discharge, when the profile is not scaled [length^3/s]
  float up_step_mean = 0.0f;  // the step's upstream inflow volume over its length [length^3/s]
  float in_flux = 0.0f;    // inflow per unit width over the current sub-step [length^2/s]
  float a_ub = 0.0f;       // flow area per rill at the upper edge [length^2]
  bool rising = true;
  float front_dist = 0.0f; // distance the front has covered in the rising phase [length]
  double store = 0.0;      // the plane's water in the rising phase, as a depth over one interval [length]
  bool store_set = false;  // store holds it (from the phase's first sub-step on)
  int q1 = 0, q2 = 0, q3 = 0;  // quarter bounds of the time points
  FlowRecord flow;         // the flow of the latest sub-step, for what its water carries
  // the discharge laws' powers at the node solve's upper bound, the same all
  // event long
  LawTops tops;
};

// The shape of the upstream inflow over one time step of length dt [s] that
// takes in volume [length^3]: the linear profile between the step's end
// discharges scaled to that volume, or its mean discharge when both are 0.
void upstreamProfile(Loop& L, double volume, float dt) {
  const double ends = (wide(L.q_up_prev) + wide(L.q_up)) / 2.0 * wide(dt);
  L.up_step_mean = static_cast<float>(volume / wide(dt));
  L.up_scale = ends > 0.0 ? static_cast<float>(volume / ends) : 0.0f;
  L.up_mean = L.up_step_mean;
}

// Upstream inflow [length^3/s] at time tau [s] into the time step.
inline float upstreamInflow(const Loop& L, float tau, float dt) {
  if (L.up_scale == 0.0f) return L.up_mean;
  return L.up_scale * (L.q_up_prev + (L.q_up - L.q_up_prev) * tau / dt);
}

void upperEdge(PlaneParts& parts, PlaneCall& pc, Loop& L, float q_in, float& c) {
  PlaneState& p = parts.plane;
  if (!(q_in > 0.0f)) {
    p.q_new[1] = 0.0f;
    p.h_new[1] = 0.0f;
    c = 0.0f;
    return;
  }
  p.q_new[1] = q_in / pc.width;
  L.rising = false;
  if (pc.relief < PLAIN_RELIEF) {
    if (pc.laminar) setLaw(p, pc, 1, p.q_new[1] > pc.q_trans);
    const float m = p.expo[1], al = p.alpha[1];
    p.h_new[1] = std::pow(p.q_new[1] / al, 1.0f / m);
    c = m * al * std::pow(p.h_new[1], m - 1.0f);
    return;
  }
  const float m = p.expo[1], al = p.alpha[1];
  p.q_ub = q_in * p.spacing / pc.width;
  if (p.q_ub >= pc.q_full) {
    L.a_ub = std::pow(p.q_ub / al * std::pow(p.wp_full, m - 1.0f), 1.0f / m);
  } else {
    if (5.0f * L.q_up_prev < q_in)
      L.a_ub = std::pow(p.q_ub / al * std::pow(2.0f * p.wp_rate * p.wp_rate / p.top_rate, (m - 1.0f) / 2.0f),
                        2.0f / (m + 1.0f));
    // ERPAUB: discharge balance of one rill at the upper edge (reads the rill
    // geometry and q_ub set above)
    int status = 0;
    ITER(
        [&p, al, m](float x, float& f, float& df) {
          const float t = ZFU(p.bottom_width, x, p.top_rate);
          const float w = WPRF(p.bottom_width, t, p.top_rate, p.wp_rate);
          f = al * std::pow(x, m) / std::pow(w, m - 1.0f) - p.q_ub;
          df = DQDAF(al, x, t, w, m, p.wp_rate);
        },
        L.a_ub, 0.0f, 1000.0f, status);
    if (status == ITER_CONTRADICTION) reportBracketContradiction(parts.svc, "PLanUB", 0.0f, 1000.0f);
    if (status == 1) ERRXIT(parts.svc, pc.err_id, "no convergence (erpaub)");
  }
  p.h_new[1] = L.a_ub / p.spacing;
  const float t = ZFU(p.bottom_width, L.a_ub, p.top_rate);
  const float w = WPRF(p.bottom_width, t, p.top_rate, p.wp_rate);
  c = DQDAF(al, L.a_ub, t, w, m, p.wp_rate);
}

// The celerity that sizes the Courant sub-steps of node i at depth h, whose
// law gave celerity c. The law of a node is chosen from the depths before the
// sub-step: a node that took the laminar law but reached a depth above the
// transition flows there by the turbulent law, whose celerity is the one to
// size the sub-steps by (the laminar one grows with the square of the depth
// and would ask for hundreds of thousands of them).
inline float courantCelerity(const PlaneState& p, const PlaneCall& pc, int i, float h, float c) {
  if (!pc.laminar || p.expo[at(i)] != pc.expo_lam || !(h > pc.h_trans)) return c;
  return std::min(c, pc.expo_turb * pc.alpha_turb * std::pow(h, pc.expo_turb - 1.0f));
}

// The water the trapezoid of the node depths h holds, as a depth over one
// interval of the n nodes [length].
double storageDepth(const NodeArray& h, int n) {
  double s = (wide(h[1]) + wide(h[at(n)])) / 2.0;
  for (int i = 2; i <= n - 1; ++i) s += wide(h[at(i)]);
  return s;
}

// The water of the rising phase: every interval below the first grows as
// node 2 does and passes on what it takes in, and the outlet lets out what its
// discharge carries (the box scheme's time-weighted discharge, the hydrograph
// that is printed). What the plane holds beyond its uniform depth lies in the
// first interval, between the dry upper edge and the front: node 1 takes the
// depth at which the first interval holds it (its discharge stays 0, nothing
// enters there), and the first sweep passes it down. The plane's storage since
// the phase began is kept in double, so that node 1's depth carries no
// rounding from one sub-step to the next. False when the first interval cannot
// give what the outlet carries (the front has all but crossed it): the sweep
// takes over.
bool risingStore(PlaneState& p, Loop& L) {
  const int n = p.mic_nodes;
  const std::size_t last = at(n);
  const double dx = wide(p.dx), dts = wide(p.dt_sub);
  const float out = p.theta * p.q_new[last] + (1.0f - p.theta) * p.q_old[last];
  if (!L.store_set) {
    L.store = storageDepth(p.h_old, n);
    L.store_set = true;
  }
  // storage as a depth over one interval [length]
  const double store = L.store + dts * (wide(p.net_rate[2]) * static_cast<double>(n - 1) - wide(out) / dx);
  // (the upper edge has left node 1 dry: what the nodes below it hold)
  const double h1 = 2.0 * (store - storageDepth(p.h_new, n));
  if (h1 < 0.0) return false;
  L.store = store;
  p.h_new[1] = static_cast<float>(h1);
  // the fluxes through the nodes: the first interval's share from its own
  // storage, each interval below passing on what it takes in, the outlet's discharge
  p.face_flux[1] = 0.0f;
  for (int i = 2; i <= n; ++i) {
    const std::size_t u = at(i);
    p.net_applied[u] = p.net_rate[2];
    const float grew = ((p.h_new[u] - p.h_old[u]) + (p.h_new[u - 1] - p.h_old[u - 1])) / (2.0f * p.dt_sub);
    p.face_flux[u] = i == n ? out : p.face_flux[u - 1] + (p.net_applied[u] - grew) * p.dx;
  }
  return true;
}

// The rising phase goes on under rain, and while the water below node 2,
// still uniform, stands: when the rain pauses or stops on a surface that takes
// none of it, the front keeps travelling at the celerity of that depth and,
// until it has crossed the first interval, the outlet lets out that depth's
// discharge. Where the soil takes more than the rain, the sweep takes over.
inline bool risingHolds(const PlaneState& p) {
  return p.net_rate[2] > 0.0f || (p.h_old[2] > 0.0f && p.net_rate[2] == 0.0f);
}

// Rising phase: with no inflow from above, node 2 and everything below it grow
// uniformly until the front has covered one node spacing. True when the
// sub-step ends here (no sweep).
bool risingPhase(PlaneState& p, const PlaneCall& pc, Loop& L) {
  if (pc.laminar) setLaw(p, pc, 2, p.h_new[2] > pc.h_trans);
  p.h_new[2] = p.h_old[2] + p.dt_sub * p.net_rate[2];
  const float a = p.spacing * p.h_new[2];
  const float m = p.expo[2], al = p.alpha[2];
  float c;
  if (p.h_new[2] >= p.h_full) {
    c = m * al * std::pow(a / p.wp_full, m - 1.0f);
    p.q_new[2] = al * std::pow(p.h_new[2], m) / std::pow(p.wp_full / p.spacing, m - 1.0f);
  } else {
    const float t = ZFU(p.bottom_width, a, p.top_rate);
    const float w = WPRF(p.bottom_width, t, p.top_rate, p.wp_rate);
    p.q_new[2] = QFUNC(al, a, w, m) / p.spacing;
    c = DQDAF(al, a, t, w, m, p.wp_rate);
  }
  L.front_dist += c * p.dt_sub;
  L.c_max = std::max(L.c_max, courantCelerity(p, pc, 2, p.h_new[2], c));
  if (L.front_dist < p.dx) {
    for (int i = 3; i <= p.mic_nodes; ++i) {
      p.h_new[at(i)] = p.h_new[2];
      p.q_new[at(i)] = p.q_new[2];
      p.expo[at(i)] = p.expo[2];
      p.alpha[at(i)] = p.alpha[2];
    }
    if (risingStore(p, L)) return true;
  }
  L.rising = false;
  return false;
}

// Thin films: ITER accepts a root below THIN_FILM by the absolute size of its
// residual. Polish it (Newton steps kept inside a bracket, bisection when they
// leave it) until continuity holds to round-off; when the interval cannot hold
// water at a depth of 0 the node dries. The residual increases with the depth.
// Flattened like ITER: the sweep's residual must be inlined wherever it is
// called, or its captures stay in memory for the solver's calls too.
template <class Residual>
[[gnu::flatten]] float polishThinFilm(Residual& f, float x) {
  float f0 = 0.0f, d0 = 0.0f;
  f(0.0f, f0, d0);
  if (f0 >= 0.0f) return 0.0f;
  float lo = 0.0f, hi = H_UPPER;
  float fx = 0.0f, dx = 0.0f;
  f(x, fx, dx);
  for (int k = 0; k < POLISH_STEPS && fx != 0.0f; ++k) {
    if (fx > 0.0f) {
      hi = x;
    } else {
      lo = x;
    }
    float next = dx > 0.0f ? x - fx / dx : lo;
    if (!(next > lo && next < hi)) next = (lo + hi) / 2.0f;
    if (next == x) break;
    x = next;
    f(x, fx, dx);
  }
  return x;
}

// Discharge per unit width [length^2/s] of node i at depth y, and its
// celerity c, in the law the node follows (the residual's own branches).
float nodeDischarge(const PlaneState& p, int i, float y, float& c) {
  const float m = p.expo[at(i)], al = p.alpha[at(i)];
  if (p.h_full > 0.0f && y < p.h_full) {
    const float a = p.spacing * y;
    const float t = ZFU(p.bottom_width, a, p.top_rate);
    const float w = WPRF(p.bottom_width, t, p.top_rate, p.wp_rate);
    c = DQDAF(al, a, t, w, m, p.wp_rate);
    return QFUNC(al, a, w, m) / p.spacing;
  }
  const float wp_ratio = p.wp_full / p.spacing;
  const float wp_div = wp_ratio == 1.0f ? 1.0f : std::pow(wp_ratio, m - 1.0f);
  c = m * al * std::pow(std::max(p.spacing * y, 0.0f) / p.wp_full, m - 1.0f);
  return al * std::pow(std::max(y, 0.0f), m) / wp_div;
}

// Interval (i, i+1) has run dry (node i+1 at depth 0) and its continuity
// leaves it net lateral inflow `applied` [length/s], its lower face the flux
// face_flux(i+1). Where that inflow exceeds the rain, the scheme's outflow from
// the dry node would take more water than the interval holds: it is cut to
// what the interval holds. Where even no outflow leaves more than the rain, the
// water node i holds is more than the interval can have received: an advancing
// front. Node i then takes the depth at which the intervals on both sides of it
// keep their water, the interval below it taking in what its soil asks for
// (the upper edge, with no interval above, keeps the one below), and the face
// between them carries the difference. No water is made.
void dryInterval(PlaneState& p, const Loop& L, int i, float applied) {
  const std::size_t u = at(i), d = at(i + 1);
  const float dx = p.dx, dts = p.dt_sub, theta = p.theta;
  float& face = p.face_flux[d];
  face = (1.0f - theta) * p.q_old[d];
  if (applied > L.rain_rate) {
    const float cut = std::min((applied - L.rain_rate) * dx, face);
    face -= cut;
    applied -= cut / dx;
  }
  p.net_applied[d] = applied;
  if (!(applied > L.rain_rate)) return;
  // an advancing front: the depth y of node i from the water balance of the
  // interval below it, and, below the upper edge, of the interval above it too
  const double ho_u = wide(p.h_old[u]), ho_d = wide(p.h_old[d]);
  const double k = wide(dts) / wide(dx), ask = wide(p.net_rate[d]) * wide(dx);
  double y;
  if (i == 1) {
    y = ho_u + ho_d + 2.0 * k * (ask - wide(face) + wide(p.face_flux[u]));
  } else {
    const std::size_t w = at(i - 1);
    const double storage_w = wide(p.h_new[w]) - wide(p.h_old[w]);
    y = ho_u + (ho_d - storage_w) / 2.0 +
        k * (wide(p.net_applied[u]) * wide(dx) + ask - wide(face) + wide(p.face_flux[w]));
  }
  y = std::min(std::max(y, 0.0), wide(p.h_new[u]));
  const float hy = static_cast<float>(y);
  // what the interval below takes in at that depth
  const double st = (0.0 - ho_d + y - ho_u) / (2.0 * wide(dts)) * wide(dx);
  double inflow = wide(p.face_flux[u]);
  if (i > 1) {
    const std::size_t w = at(i - 1);
    const double st_w = (y - ho_u + wide(p.h_new[w]) - wide(p.h_old[w])) / (2.0 * wide(dts)) * wide(dx);
    inflow = wide(p.face_flux[w]) + wide(p.net_applied[u]) * wide(dx) - st_w;
    p.face_flux[u] = static_cast<float>(inflow);
  }
  p.net_applied[d] = static_cast<float>((st + wide(face) - inflow) / wide(dx));
  p.h_new[u] = hy;
  float c = 0.0f;
  p.q_new[u] = nodeDischarge(p, i, hy, c);
}

// What every interval of one sweep reads besides the plane's state.
struct SweepFrame {
  float half_dt;         // 1 / (2 dt_sub) [1/s]
  float rest;            // 1 - theta, the old discharges' time weight
  const LawTops& tops;   // the discharge laws' powers at the solve's upper bound
};

// The interval (i, i+1) where no water is and none is asked for: node i+1
// stays dry and the interval gives up what continuity leaves (dryInterval).
// cut_in is what the face flux through node i lacks of the time-weighted
// discharges (an outflow cut where node i ran dry).
[[gnu::always_inline]] inline void dryNode(PlaneState& p, const PlaneCall& pc, const Loop& L, const SweepFrame& fr,
                                           int i, float cut_in) {
  const std::size_t u = at(i), d = at(i + 1);
  const float dx = p.dx, theta = p.theta, rest = fr.rest;
  // the upstream plane's inflow enters the first interval as its volume over the sub-step
  const bool prescribed = i == 1 && pc.has_upstream;
  p.h_new[d] = 0.0f;
  p.q_new[d] = 0.0f;
  const float st = ((0.0f - p.h_old[d]) + (p.h_new[u] - p.h_old[u])) * fr.half_dt;
  const float sx =
      prescribed ? (rest * p.q_old[d] - L.in_flux) / dx
                 : (theta * (0.0f - p.q_new[u]) + rest * (p.q_old[d] - p.q_old[u]) + cut_in) / dx;
  dryInterval(p, L, i, st + sx);
}

// The sweep's solve found no depth for node i+1: the row of the bracket to
// the diagnostics (when on), then the run stops.
[[noreturn]] void noConvergence(PlaneParts& parts, const PlaneCall& pc, int i, float lower, float g) {
  const PlaneState& p = parts.plane;
  if (parts.elem.diagnostics_on) {
    std::string l;
    putI(l, i + 1, 5);
    putG(l, lower, 14, 6);
    putG(l, g, 14, 6);
    putG(l, p.net_rate[at(i)], 14, 6);
    putG(l, p.net_rate[at(i + 1)], 14, 6);
    writeLine(parts.svc.files, DIAG_UNIT, l);
    closeUnit(parts.svc.files, DIAG_UNIT);
  }
  ERRXIT(parts.svc, pc.err_id, "no convergence (errh2)");
}

// What the residual of node i+1 reads of the sweep, taken once before its
// solve: the plane's arrays do not change while the node is solved.
template <bool Rills, bool Inflow>
[[gnu::always_inline]] inline NodeTerms nodeTerms(const PlaneState& p, const Loop& L,
                                                  const SweepFrame& fr, int i, float cut_in) {
  const std::size_t u = at(i), d = at(i + 1);
  const float rest = fr.rest, m = p.expo[d];
  NodeTerms t;
  t.h_old_d = p.h_old[d];
  t.grown_u = p.h_new[u] - p.h_old[u];
  t.q_new_u = p.q_new[u];
  t.old_flux = Inflow ? rest * p.q_old[d] : rest * (p.q_old[d] - p.q_old[u]);
  t.edge = Inflow ? L.in_flux : cut_in;
  t.net = p.net_rate[d];
  t.alpha = p.alpha[d];
  t.expo = m;
  // (a plain surface has wp_full = spacing: the power of 1 is exactly 1)
  if (Rills) {
    const float wp_ratio = p.wp_full / p.spacing;
    t.wp_div = wp_ratio == 1.0f ? 1.0f : std::pow(wp_ratio, m - 1.0f);
  }
  return t;
}

// The depth of node i+1 where the interval (i, i+1) holds or is given water:
// the root of continuity over the interval, or a dry node where the root is
// below H_MIN; the node's discharge is the residual's at that depth, tw its
// time-weighted discharge. Returns the node's celerity. Inlined into the
// sweep, as dryNode is: a call per node cost about 1 % of the routing's
// instructions. Rills: the plane has them; Inflow: the first interval takes
// the upstream plane's inflow.
template <bool Rills, bool Inflow>
[[gnu::always_inline]] inline float wetNode(PlaneParts& parts, PlaneCall& pc, const Loop& L, const SweepFrame& fr,
                                            int i, float cut_in, float& tw) {
  PlaneState& p = parts.plane;
  const std::size_t u = at(i), d = at(i + 1);
  float g = (p.h_new[u] + p.h_old[d]) / 2.0f;
  if (pc.laminar) setLaw(p, pc, i + 1, (2.0f * p.h_old[d] + p.h_new[u]) / 3.0f > pc.h_trans);
  const float lower = -std::max(g, H_MIN);
  // ERRH2: continuity at the interval (i, i+1) for a trial depth of node i+1;
  // its discharge, celerity, residual and slope at the latest trial depth stay
  // in it: the solver's last evaluation is at the root it returns, before its
  // last correction
  NodeContinuity<Rills, Inflow> errh2(p, nodeTerms<Rills, Inflow>(p, L, fr, i, cut_in), fr.tops, fr.half_dt);
  int status = 0;
  ITER(errh2, g, lower, H_UPPER, status, IterChange{.from = p.h_old[d]});
  float q = errh2.q;
  if (status < 0) takeLastCorrection(q, g, lower, errh2.f_last, errh2.df_last, errh2.c);
  p.q_new[d] = q;
  if (status == ITER_CONTRADICTION) reportBracketContradiction(parts.svc, pc.node_label[d], lower, H_UPPER);
  if (status == 1) noConvergence(parts, pc, i, lower, g);
  if (i == 1 && isOpen(parts.svc.files, DIAG_UNIT)) writeLine(parts.svc.files, DIAG_UNIT, fmtI(status, 3) + " itrs");
  // (the thin-film polish makes its last evaluation at the root it returns)
  if (g < THIN_FILM) {
    g = polishThinFilm(errh2, g);
    p.q_new[d] = errh2.q;
  }
  if (g < H_MIN) {
    // the interval runs dry: it gives up what continuity leaves at a depth of 0
    float f0 = 0.0f, d0 = 0.0f;
    errh2(0.0f, f0, d0);
    p.q_new[d] = errh2.q;
    p.h_new[d] = 0.0f;
    dryInterval(p, L, i, f0 + p.net_rate[d]);
    tw = p.theta * p.q_new[d] + fr.rest * p.q_old[d];
    return 0.0f;
  }
  p.h_new[d] = g;
  p.net_applied[d] = p.net_rate[d];
  p.face_flux[d] = tw = p.theta * p.q_new[d] + fr.rest * p.q_old[d];
  return errh2.c;  // the celerity at the root, from the residual's last evaluation
}

// One interval of the sweep, (i, i+1), solving node i+1; First: the first
// interval, which takes the upstream plane's inflow where there is one and
// needs no cut-in. tw: the time-weighted discharge of node i (theta of the
// new, 1 - theta of the old; not read by the first interval), then of node
// i+1 [length^2/s]. Returns the node's celerity for the Courant control.
template <bool Rills, bool First>
[[gnu::always_inline]] inline float sweepInterval(PlaneParts& parts, PlaneCall& pc, const Loop& L,
                                                  const SweepFrame& fr, int i, float& tw) {
  PlaneState& p = parts.plane;
  const std::size_t u = at(i), d = at(i + 1);
  // what the face flux through node i lacks of the time-weighted discharges
  // (an outflow cut where node i ran dry)
  const float cut_in = First ? 0.0f : tw - p.face_flux[u];
  float c = 0.0f;
  if (p.h_new[u] + p.h_old[d] + p.h_old[u] <= DRY_DEPTHS && p.net_rate[d] <= DRY_SUPPLY) {
    dryNode(p, pc, L, fr, i, cut_in);
    tw = p.theta * p.q_new[d] + fr.rest * p.q_old[d];
  } else if (First && pc.has_upstream) {
    c = wetNode<Rills, true>(parts, pc, L, fr, i, cut_in, tw);
  } else {
    c = wetNode<Rills, false>(parts, pc, L, fr, i, cut_in, tw);
  }
  return courantCelerity(p, pc, i + 1, p.h_new[d], c);
}

// The sweep's intervals on a plane with rills or without; the largest
// celerity goes to L.c_max.
template <bool Rills>
[[gnu::always_inline]] inline void sweepIntervals(PlaneParts& parts, PlaneCall& pc, Loop& L, const SweepFrame& fr) {
  const int n = parts.plane.mic_nodes;
  float c_max = L.c_max;
  float tw = 0.0f;  // the time-weighted discharge of the latest node solved
  if (n >= 2) c_max = std::max(c_max, sweepInterval<Rills, true>(parts, pc, L, fr, 1, tw));
  for (int i = 2; i <= n - 1; ++i) c_max = std::max(c_max, sweepInterval<Rills, false>(parts, pc, L, fr, i, tw));
  L.c_max = c_max;
}

// The sweep of a plain surface and of a rilled one, each flattened: with the
// first interval apart, the compiler left the solver a call, reaching the
// residual through memory.
[[gnu::flatten]] void plainSweep(PlaneParts& parts, PlaneCall& pc, Loop& L, const SweepFrame& fr) {
  sweepIntervals<false>(parts, pc, L, fr);
}

[[gnu::flatten]] void rilledSweep(PlaneParts& parts, PlaneCall& pc, Loop& L, const SweepFrame& fr) {
  sweepIntervals<true>(parts, pc, L, fr);
}

// Node sweep down the plane: the depth of node i+1 from continuity over the
// interval (i, i+1) of the four-point box scheme. Each interval's net lateral
// inflow goes to net_applied and the flux through each node to face_flux: the
// interval's own rate and the time-weighted discharges where it holds water,
// what continuity leaves where it runs dry (dryInterval). An interval that
// runs dry gives its soil less than its rate asked for. A plain surface takes
// the residual without the rills' cross-section.
void nodeSweep(PlaneParts& parts, PlaneCall& pc, Loop& L) {
  PlaneState& p = parts.plane;
  const float theta = p.theta;
  const SweepFrame fr{0.5f / p.dt_sub, 1.0f - theta, L.tops};
  p.face_flux[1] = pc.has_upstream ? L.in_flux : theta * p.q_new[1] + (1.0f - theta) * p.q_old[1];
  if (plainSurface(p))
    plainSweep(parts, pc, L, fr);
  else
    rilledSweep(parts, pc, L, fr);
}

// Diagnostics: the routing sub-steps time step j kept and those it computed
// (the Courant control's restarts included).
void subStepCounts(PlaneParts& parts, int j, const Loop& L) {
  std::string l = " ns:";
  putI(l, j - 1, 4);
  putI(l, static_cast<int>(L.step_taken), 10);
  putI(l, static_cast<int>(L.step_substeps), 10);
  writeLine(parts.svc.files, DIAG_UNIT, l + "  sub-steps kept, computed");
}

int quarterOf(const Loop& L, int j) {
  if (j <= L.q1) return 1;
  if (j <= L.q2) return 2;
  if (j <= L.q3) return 3;
  return 4;
}

// Courant control after a sweep whose Courant number exceeds 1: with the
// adjustment on, the sub-steps of the sub-interval start again, about twice
// as many (true); off, the sub-step stands and the quarter's record of the
// smallest stable step takes the step it would have needed.
bool courantRestart(PlaneParts& parts, const PlaneCall& pc, Loop& L, int j, int& restarts) {
  PlaneState& p = parts.plane;
  if (!(p.dt_sub > 0.0f && L.c_max * p.dt_sub / p.dx > 1.0f)) return false;
  const float old = p.dt_sub;
  const float rem = L.sub_len - L.sub_time + p.dt_sub;
  int ns = subStepCount(parts, pc, 2.0f * L.c_max * rem / p.dx);
  if (ns == 0) ns = 1;
  if (parts.cfg.use_courant) {
    if (++restarts > MAX_RESTARTS)
      ERRXIT(parts.svc, pc.err_id, "time step cannot meet the Courant condition (ID = " +
                                 std::to_string(parts.entry.id) + ")");
    L.n_sub = ns;
    p.dt_sub = rem / static_cast<float>(ns);
    L.sub_time -= old;
    return true;
  }
  float& rec = p.result.dt_min[at(quarterOf(L, j))];
  rec = std::min(rec, rem / static_cast<float>(ns));
  L.n_sub = 1;
  p.dt_sub = L.sub_len;
  return false;
}

// The flow record of the sub-step just routed, and the step of every process
// its water carries (on_wetted: only the wetted part's rain falls on the water).
void transportStep(PlaneParts& parts, PlaneCall& pc, Loop& L, float now, bool on_wetted) {
  const PlaneState& p = parts.plane;
  const SweepFlow swept{.h_old = p.h_old,
                        .h_new = p.h_new,
                        .face_flux = p.face_flux,
                        .net_applied = p.net_applied,
                        .wet_frac = p.wet_frac,
                        .top_frac = p.top_frac,
                        .dt = p.dt_sub,
                        .dx = p.dx,
                        .per_metre = lengthPerMetre(parts.glob.unit_system),
                        .rain_rate = L.rain_rate,
                        .rain_on_wetted = on_wetted};
  publishFlow(L.flow, swept, pc.flow_nodes);
  const ProcessSubStep in{.time = now,
                          .rain_rate = L.rain_rate,
                          .porosity = parts.soil.porosity(),
                          .element_id = parts.entry.id};
  for (PlaneProcess* process : parts.processes) process->step(L.flow, in, parts.svc);
  // Each sub-step's split steps are bounded by the record itself; their sum
  // over the sub-steps of one time step is bounded here, or the two counts
  // multiply into a run that would not end.
  L.step_splits += L.flow.split_steps;
  if (L.step_splits > MAX_SPLIT_STEPS) {
    // the message names what the water carries ("microbial and sediment transport")
    std::string carried;
    for (const PlaneProcess* process : parts.processes)
      if (!process->transported().empty())
        carried += (carried.empty() ? "" : " and ") + std::string(process->transported());
    if (!carried.empty()) carried += " ";
    ERRXIT(parts.svc, pc.err_id, carried + "transport too fast for the node spacing: more than " +
                               std::to_string(MAX_SPLIT_STEPS) + " split steps in one time step (ID = " +
                               std::to_string(parts.entry.id) + ")");
  }
}

// The wetted top width of each node's rill over the rill spacing. A plain
// surface (no full depth, bottom width and spacing 1) is wetted across at any
// depth: 1 everywhere, as the cross-section gives it.
void topFractions(PlaneState& p) {
  const int n = p.mic_nodes;
  if (p.h_full == 0.0f && p.spacing == 1.0f && p.bottom_width == 1.0f) {
    std::fill(p.top_frac.begin() + 1, p.top_frac.begin() + 1 + n, 1.0f);
    return;
  }
  for (int i = 1; i <= n; ++i) {
    const std::size_t u = at(i);
    p.top_frac[u] = p.h_new[u] < p.h_full ? ZFU(p.bottom_width, p.spacing * p.h_new[u], p.top_rate) / p.spacing
                                            : 1.0f;
  }
}

// The sub-steps of one sub-interval.
void subSteps(PlaneParts& parts, PlaneCall& pc, Loop& L, int j, bool& rate_scaled) {
  PlaneState& p = parts.plane;
  const int n = p.mic_nodes;
  const float dt = parts.glob.dt_s;
  L.sub_time = 0.0f;
  int restarts = 0;
  for (int s = 0; s < L.n_sub; ++s) {
    if (++L.step_substeps > MAX_SUBSTEPS) tooFast(parts, pc);
    L.c_max = 0.0f;
    L.sub_time += p.dt_sub;
    const float q_in = upstreamInflow(L, L.elapsed + L.sub_time, dt);
    L.in_flux = (upstreamInflow(L, L.elapsed + L.sub_time - p.dt_sub, dt) + q_in) / (2.0f * pc.width);
    float c = 0.0f;
    upperEdge(parts, pc, L, q_in, c);
    L.c_max = std::max(L.c_max, c);

    bool sweep = true;
    if (L.rising && risingHolds(p)) {
      sweep = !risingPhase(p, pc, L);
    } else if (pc.relief > 0.0f && !rate_scaled) {
      // only the wetted part of a rilled surface takes the net lateral inflow;
      // applied once per sub-interval, so the result does not depend on the
      // number of sub-steps
      for (int i = 2; i <= n; ++i) p.net_rate[at(i)] *= p.wet_frac[at(i)];
      rate_scaled = true;
      pc.ask_set = false;  // what the rates ask per sub-step changes with them
    }
    if (sweep) {
      L.store_set = false;  // the rising phase, should it go on, starts its sum from the swept depths
      nodeSweep(parts, pc, L);
      if (courantRestart(parts, pc, L, j, restarts)) {
        s = -1;  // the sub-steps start again from the state at the start of this one
        continue;
      }
    }

    // The rising phase holds only while the plane's water lies uniform below
    // node 2: once a sweep has routed water (rain paused before the front had
    // covered a node spacing), resuming it would overwrite the routed depths.
    if (sweep && L.rising) {
      for (int i = 2; i <= n && L.rising; ++i)
        if (p.h_new[at(i)] > 0.0f) L.rising = false;
    }

    const float now = L.time - L.sub_len + L.sub_time;
    topFractions(p);
    transportStep(parts, pc, L, now, netOnWettedPart(pc, rate_scaled, !sweep));
    subStepAccounting(parts, pc, j, L.rain_rate, now, L.in_flux, !sweep, rate_scaled);
    for (int i = 1; i <= n; ++i) {
      p.h_old[at(i)] = p.h_new[at(i)];
      p.q_old[at(i)] = p.q_new[at(i)];
    }
    ++p.substeps;
    ++p.substeps_run;
    ++L.step_taken;
  }
}

// Infiltration of one sub-interval and the net lateral inflow it leaves.
void infiltration(PlaneParts& parts, PlaneCall& pc, Loop& L) {
  PlaneState& p = parts.plane;
  const int n = p.mic_nodes;
  for (int i = 2; i <= n; ++i) {
    const std::size_t u = at(i);
    p.wet_frac[u] = 1.0f;
    const float supply = i == 2 ? L.up_step_mean / pc.width : p.q_old[u - 1];
    // While the front forms, the soil of the first interval sees node 2's
    // depth alone, as the others see theirs: the rising phase gives every
    // interval the first one's net inflow, so a first interval whose soil took
    // more (seeing the water node 1 holds) would leave the others' soils less
    // than they take.
    const float above = L.rising && i == 2 ? 0.0f : p.h_old[u - 1];
    p.mean_depth[u] = (p.h_old[u] + above) / 2.0f;
    if (p.mean_depth[u] > 0.0f && pc.relief > 0.0f) p.wet_frac[u] = (p.top_frac[u] + p.top_frac[u - 1]) / 2.0f;
    p.net_rate[u] = supply / p.dx;
  }
  const SoilStepIn in{.slot = 1,
                      .dt = L.sub_len,
                      .rain_rate = L.rain_rate,
                      .wet_frac = p.wet_frac,
                      .mean_depth = p.mean_depth,
                      .net_rate = p.net_rate,
                      .diagnostics = parts.elem.diagnostics_on,
                      .last_step = p.current_step >= p.last_step,
                      .area = p.result.totals.area};
  SoilStepOut out{.wet_frac = p.wet_frac, .infil_rate = p.infil_rate};
  parts.soil.step(in, out, parts.svc);
  for (int i = 2; i <= n; ++i) {
    const float d = L.rain_rate - p.infil_rate[at(i)];
    p.net_rate[at(i)] = std::fabs(d) < 1.0e-10f ? 0.0f : d;
  }
}

// The start of the time loop: the quarter bounds of the time points, the
// upstream outflow and the flow area at the upper edge at time point 1, the
// outlet's first value.
void startRouting(PlaneParts& parts, PlaneCall& pc, Loop& L) {
  PlaneState& p = parts.plane;
  const int nlast = parts.glob.nlast;
  L.q1 = nlast / 4;
  L.q2 = nlast / 2;
  L.q3 = 3 * nlast / 4;
  if (pc.has_upstream) CLKGET(parts.store, parts.svc, pc.up_ro_handle, 1, L.q_up_prev);
  L.a_ub = std::pow((L.q_up_prev / pc.width) * p.spacing / p.alpha[1] * std::pow(p.wp_full, p.expo[1] - 1.0f),
                    1.0f / p.expo[1]);
  CLKPUT(parts.store, parts.svc, pc.ro_handle, 1, 0.0f);
  L.tops.turb = topPowers(p, pc.expo_turb);
  L.tops.lam = pc.laminar ? topPowers(p, pc.expo_lam) : L.tops.turb;
  L.tops.expo_turb = pc.expo_turb;
  p.wet_frac.fill(1.0f);
  p.substeps = 0;
  pc.up_volume = 0.0;
  p.last_step = nlast;
}

// The hand-off this plane takes in: the one of the plane its UP names, null
// when there is none (a plane naming itself takes in nothing of its own).
const OutletHandoff* upstreamOutlet(const PlaneParts& parts, const PlaneCall& pc) {
  const OutletHandoff* up = parts.upstream;
  if (!pc.has_upstream || up == nullptr || up->id != pc.upstream_id || up->id == parts.entry.id) return nullptr;
  return up;
}

// The plane's own hand-off before its first step: every series a value per
// time point, all 0, the processes' beside the water's.
OutletHandoff emptyOutlet(const PlaneParts& parts, const OutletHandoff* up, int nlast) {
  const std::size_t points = static_cast<std::size_t>(nlast) + 1;
  OutletHandoff own;
  own.id = parts.entry.id;
  own.volume.assign(points, 0.0);
  for (PlaneProcess* process : parts.processes) process->openOutlet(own, up, points);
  return own;
}

// What the plane above let out over time step j: its discharge at the end of
// the step (L.q_up); returns the volume [length^3], which the processes take
// in with what it carries.
double upstreamStep(PlaneParts& parts, const PlaneCall& pc, Loop& L, const OutletHandoff* up, int j) {
  L.q_up = 0.0f;
  double volume = 0.0;
  if (pc.has_upstream) {
    CLKGET(parts.store, parts.svc, pc.up_ro_handle, j, L.q_up);
    if (up != nullptr && at(j) < up->volume.size()) volume = up->volume[at(j)];
  }
  for (PlaneProcess* process : parts.processes) process->takeInflow(pc.has_upstream ? up : nullptr, j, volume);
  return volume;
}

// The sub-intervals of time step j, cut at the rainfall breakpoints, each
// infiltrated, routed and settled; false when a negative sub-interval from
// rounding ends the step without its outputs.
bool stepSubIntervals(PlaneParts& parts, PlaneCall& pc, Loop& L, int j) {
  PlaneState& p = parts.plane;
  const float dt = parts.glob.dt_s;
  L.step_end = static_cast<float>(j - 1) * dt;
  L.sub_len = dt;
  L.step_substeps = 0;
  L.step_taken = 0;
  L.step_splits = 0;
  for (int guard = 0;; ++guard) {
    if (guard > 2 * MAX_BREAKS + 8) ERRXIT(parts.svc, pc.err_id, "time step cannot be divided at the rainfall breakpoints");
    const float t_next = pc.t_rain[at(L.k_break)];
    if (t_next - BREAK_TOLERANCE < L.time && L.k_break <= pc.n_break) {
      L.rain_rate = pc.r_net[at(L.k_break)];
      L.sub_len = L.step_end - L.time;
      ++L.k_break;
    }
    L.elapsed = L.time - (L.step_end - dt);
    const float tb = pc.t_rain[at(L.k_break)];
    if (L.time < tb && tb < L.time + L.sub_len) {
      L.sub_len = tb - L.time;
      L.time = tb;
    } else {
      L.time = L.step_end;
    }
    if (L.sub_len < 0.0f) {
      if (L.time == L.step_end) return false;
      continue;
    }
    if (parts.cfg.use_courant) {
      L.n_sub = subStepCount(parts, pc, std::round(L.c_max * L.sub_len / p.dx));
      if (L.n_sub == 0) L.n_sub = 1;
      p.dt_sub = L.sub_len / static_cast<float>(L.n_sub);
    } else {
      p.dt_sub = L.sub_len;
    }
    pc.rain_sum += L.rain_rate * p.dt_sub;
    infiltration(parts, pc, L);
    bool rate_scaled = false;
    subSteps(parts, pc, L, j, rate_scaled);
    settleInfiltration(parts, pc);
    if (L.time == L.step_end) return true;
  }
}

}  // namespace

OutletHandoff planeRouting(PlaneParts& parts, PlaneCall& pc) {
  const int nlast = parts.glob.nlast;
  const float dt = parts.glob.dt_s;
  Loop L;
  startRouting(parts, pc, L);
  const OutletHandoff* up = upstreamOutlet(parts, pc);
  OutletHandoff own = emptyOutlet(parts, up, nlast);
  own.rain_series = pc.ra_handle;
  own.outflow_series = pc.ro_handle;
  own.contrib_area = pc.contrib_area;
  if (parts.relay) parts.relay->opened(own);

  for (int j = 2; j <= nlast; ++j) {
    parts.plane.current_step = j;
    if (parts.relay) parts.relay->awaitStep(j);
    const double up_step = upstreamStep(parts, pc, L, up, j);
    upstreamProfile(L, up_step, dt);
    pc.step_out = 0.0;
    const bool completed = stepSubIntervals(parts, pc, L, j);
    own.volume[at(j)] = pc.step_out;
    if (parts.elem.diagnostics_on) subStepCounts(parts, j, L);
    const ProcessStepEnd end = stepEndOutputs(parts, pc, j, L.time, completed);
    for (PlaneProcess* process : parts.processes) process->handOff(end, own, parts.svc);
    if (parts.relay) parts.relay->stepDone(own, j);
    if (completed) {
      pc.up_volume += up_step;
      L.q_up_prev = L.q_up;
      if (parts.glob.nele <= 5) PROGSS(parts.svc, pc.label);
    }
  }
  // what the plane above let out ahead is known once it has ended
  if (parts.relay) parts.relay->awaitEnd();
  pc.up_ahead = up ? up->volume_ahead : 0.0;
  own.volume_ahead = wide(pc.width) * pc.ahead;
  eventEndTotals(parts, pc);
  const ProcessEventEnd event_end{.width = pc.width, .ahead = pc.ahead};
  for (PlaneProcess* process : parts.processes) process->budget(event_end, own);
  for (PlaneProcess* process : parts.processes) process->report(parts.plane.result, parts.svc);
  return own;
}
