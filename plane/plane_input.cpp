// Set-up of a plane before its first time step (called by PLANE).
#include <algorithm>
#include <cmath>
#include <string>

#include "input/array_store.h"
#include "input/element_index.h"
#include "input/reader.h"
#include "format/format.h"
#include "plane/plane_call.h"
#include "rain/rain_gauges.h"
#include "platform/fatal.h"
#include "plane/plane_parts.h"
#include "soil/infilt.h"

namespace {

constexpr float MANNING_EXPO = 1.66667f;    // slightly above 5/3
constexpr float CHEZY_EXPO = 1.5f;
constexpr float BOTTOM_FRACTION = 0.1f;     // rill bottom width over rill spacing
// Lengths and widths a plane may have [length]: beyond them its areas, volumes
// and rates per unit area leave single precision (a width of 1e-40 gives an
// infinite rate per unit area, an area of 1e38 infinite volumes).
constexpr float PLANE_SIZE_MIN = 1.0e-3f;
constexpr float PLANE_SIZE_MAX = 1.0e6f;
constexpr const char* PLANE_SIZE_RANGE = "0.001 and 1000000";
// Slopes are rise over run; one above this is most likely a slope in percent.
constexpr float SLOPE_USUAL_MAX = 1.0f;
// A width and an area given together describe one plane when L x W is the area
// within this fraction of it.
constexpr float SIZE_AGREEMENT = 0.01f;
// Laminar resistance coefficients of real surfaces: 24 a smooth plane (no
// surface resists laminar flow less), tens of thousands a dense sod.
constexpr float LAM_MIN = 24.0f;
constexpr float LAM_MAX = 1.0e5f;

// A value of the block that is there but is no number stops the run naming it.
void requireNumber(PlaneParts& parts, const PlaneCall& pc, int status, const char* key) {
  if (status == 3) ERRXIT(parts.svc, pc.err_id, keyFault(parts.block, planeName(parts.entry.id), key, 0));
}

// The caller gets the value as the result and the outcome in status. A key that was not read gives
// the fallback, and status stays non-zero so that the caller can stop the run, try another key or
// go on with the default. Each call overwrites status, so it has to be tested before the next
// lookup.
float real(PlaneParts& parts, const PlaneCall& pc, const char* key, int& status, float fallback = 0.0f) {
  float v = fallback;
  GETR(parts.block, key, 0, v, status);
  requireNumber(parts, pc, status, key);
  return status == 0 ? v : fallback;
}

// Unlike real, this has no fallback, so the result counts only where status is 0. The set-up puts
// the gauge number back to 0 itself when RA was not read, and uses the upstream ID only under
// has_upstream.
int whole(PlaneParts& parts, const PlaneCall& pc, const char* key, int& status) {
  int v = 0;
  GETI(parts.block, key, 0, v, status);
  requireNumber(parts, pc, status, key);
  return v;
}

// "parameter file hill.par, plane 2: ", ahead of what a message says of the plane's keys.
std::string where(const PlaneParts& parts) { return parts.block.source + ", " + planeName(parts.entry.id) + ": "; }

// Positive, finite, or the run stops naming the plane.
void requirePositive(PlaneParts& parts, const PlaneCall& pc, float v, const char* what) {
  if (!(v > 0.0f) || !std::isfinite(v))
    ERRXIT(parts.svc, pc.err_id, std::string(what) + " must be greater than 0 (ID = " + std::to_string(parts.entry.id) + ")");
}

// Within PLANE_SIZE_MIN..PLANE_SIZE_MAX, or the run stops naming the plane.
void requireSize(PlaneParts& parts, const PlaneCall& pc, float v, const char* what) {
  if (!(v >= PLANE_SIZE_MIN && v <= PLANE_SIZE_MAX))
    ERRXIT(parts.svc, pc.err_id, std::string(what) + " must lie between " + PLANE_SIZE_RANGE + " " + parts.glob.length_label +
                               " (ID = " + std::to_string(parts.entry.id) + ")");
}

// The key in the block's words, after its file and plane: "parameter file hill.par, plane 2: W = 20".
std::string blockKey(const PlaneParts& parts, const char* key) {
  return parts.block.source + ", " + planeName(parts.entry.id) + ": " + keyText(parts.block, key, 0);
}

// A number for a message, in six significant digits without the blanks of its field.
std::string shownNumber(float v) {
  std::string t = fmtG(v, 14, 6);
  const std::size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  return b == std::string::npos ? t : t.substr(b, e - b + 1);
}

// The plane's size given twice: W, AR and HA or AC (as the run's units read
// them), of which the run takes the first given (source), must tell the same
// area pc.area.
void checkAreasAgree(PlaneParts& parts, const PlaneCall& pc, const char* source) {
  const bool metric = parts.glob.unit_system == 1;
  const char* keys[2] = {"AR", metric ? "HA" : "AC"};
  const float per_key[2] = {1.0f, metric ? 10000.0f : 43560.0f};
  const bool by_width = std::string_view(source) == "W";
  const std::string sq = metric ? "sq m" : "sq ft";
  for (int k = by_width ? 0 : 1; k < 2; ++k) {
    int status = 0;
    const float area = real(parts, pc, keys[k], status) * per_key[k];
    if (status != 0 || std::fabs(area - pc.area) <= SIZE_AGREEMENT * pc.area) continue;
    const std::string both = blockKey(parts, source) + " and " + keyText(parts.block, keys[k], 0) + " disagree: ";
    if (by_width)
      ERRXIT(parts.svc, pc.err_id,
             "width (W) and area both given: " + both + "L x W is " + shownNumber(pc.area) + " " + sq + ", the area " +
                 shownNumber(area) + " " + sq + "; give the width or the area");
    ERRXIT(parts.svc, pc.err_id,
           "area given twice: " + both + "AR is " + shownNumber(pc.area) + " " + sq + ", " + keys[k] + " " +
               shownNumber(area) + " " + sq + "; give one of them");
  }
}

void readGeometry(PlaneParts& parts, PlaneCall& pc) {
  PlaneState& p = parts.plane;
  int status = 0;
  pc.length = real(parts, pc, "L", status);
  if (status != 0)
    ERRXIT(parts.svc, pc.err_id, "length (L) not found: " + where(parts) + "the block has no L, the plane's length " +
                                 "down the slope in " + (parts.glob.unit_system == 1 ? "m" : "ft"));
  requirePositive(parts, pc, pc.length, "length (L)");

  if (p.mic_nodes > MAX_NODES) {
    WARN(parts.svc, "microbial parameter file " + trimmedName(parts.cfg.mic_par_file_name) + ", record " +
                  std::to_string(parts.mic.record) + ": " + planeName(parts.entry.id) + " has " +
                  std::to_string(p.mic_nodes) + " nodes, more than the " + std::to_string(MAX_NODES) +
                  " a plane can have: it runs with " + std::to_string(MAX_NODES));
    p.mic_nodes = MAX_NODES;
  }
  if (p.mic_nodes < 2)
    ERRXIT(parts.svc, pc.err_id, "a plane needs at least 2 nodes; the microbial record gives " +
                               std::to_string(p.mic_nodes) + " (ID = " + std::to_string(parts.entry.id) + ")");
  p.dx = pc.length / static_cast<float>(p.mic_nodes - 1);

  const bool metric = parts.glob.unit_system == 1;
  const float limit = metric ? 30.0f : 99.99999f;
  if (p.dx >= limit) {
    writeLine(parts.svc.files, OUT_UNIT, "");
    writeLine(parts.svc.files, OUT_UNIT, "  Plane " + fmtI(parts.entry.id, 3) + ":  based on length and parameter CLEN,");
    writeLine(parts.svc.files, OUT_UNIT, "  the numerical increment of " + fmtF(p.dx, 6, 1) + " " + (metric ? "m." : "ft") +
                                       " is too large for");
    writeLine(parts.svc.files, OUT_UNIT, "  realistic numerical solution of the flow equation, and may ");
    writeLine(parts.svc.files, OUT_UNIT, "  give  misleading results.");
    writeLine(parts.svc.files, OUT_UNIT, "");
  }
  if (parts.elem.diagnostics_on) {
    std::string l = " Plane is ";
    putF(l, pc.length, 8, 1);
    l += " " + parts.glob.length_label + " long with ";
    putI(l, p.mic_nodes, 2);
    l += " nodes and DX of";
    putF(l, p.dx, 8, 4);
    l += " " + parts.glob.length_label;
    writeLine(parts.svc.files, DIAG_UNIT, l);
    writeLine(parts.svc.files, DIAG_UNIT, "");
  }

  float w = real(parts, pc, "W", status);
  const bool width_given = status == 0;
  if (width_given) {
    pc.width = w;
    requirePositive(parts, pc, pc.width, "width (W)");
    pc.area = pc.length * pc.width;
    checkAreasAgree(parts, pc, "W");
  } else {
    pc.area = real(parts, pc, "AR", status);
    if (status == 0) checkAreasAgree(parts, pc, "AR");
    if (status != 0) {
      if (metric) {
        pc.area = real(parts, pc, "HA", status) * 10000.0f;
      } else {
        pc.area = real(parts, pc, "AC", status) * 43560.0f;
      }
      if (status != 0) ERRXIT(parts.svc, pc.err_id, "width (W) or area not found");
    }
    requirePositive(parts, pc, pc.area, "area (AR, HA or AC)");
    pc.width = pc.area / pc.length;
  }
  requirePositive(parts, pc, pc.area, "plane area (length x width)");
  requireSize(parts, pc, pc.length, "length (L)");
  requireSize(parts, pc, pc.width, width_given ? "width (W)" : "width (area over length)");

  pc.slope = real(parts, pc, "SL", status);
  if (status != 0) ERRXIT(parts.svc, pc.err_id, "slope (SL) not found");
  if (pc.slope > SLOPE_USUAL_MAX)
    WARN(parts.svc, parts.block.source + ", " + planeName(parts.entry.id) + ": " + keyText(parts.block, "SL", 0) +
                  " is above 1, the steepest of usual slopes: a slope is rise over run (0.1 for 10 %); the run "
                  "goes on with it");
  requirePositive(parts, pc, pc.slope, "slope (SL)");

  pc.flow_nodes = 0;
  const ProcessGrid grid{.block = parts.block,
                         .dx = p.dx,
                         .nodes = p.mic_nodes,
                         .unit_system = parts.glob.unit_system,
                         .slope = pc.slope,
                         .element_id = parts.entry.id};
  for (PlaneProcess* process : parts.processes) pc.flow_nodes = std::max(pc.flow_nodes, process->setUp(grid, parts.svc));
}

void readDischargeLaws(PlaneParts& parts, PlaneCall& pc) {
  const float visc = parts.glob.viscosity;
  const bool metric = parts.glob.unit_system == 1;
  int status = 0;
  float lam = real(parts, pc, "LAM", status);
  float gravity = metric ? 9.81f : 32.2f;
  pc.laminar = status == 0;
  if (pc.laminar) {
    if (visc == 0.0f) ERRXIT(parts.svc, pc.err_id, "laminar flow option requires temperature in global block");
    requirePositive(parts, pc, lam, "laminar coefficient (LAM)");
    if (!(lam >= LAM_MIN && lam <= LAM_MAX))
      WARN(parts.svc, blockKey(parts, "LAM") + " is outside 24 to 100000, the laminar resistance coefficients of "
                                               "real surfaces (24 a smooth plane, tens of thousands a dense sod); the "
                                               "run goes on with it");
    pc.alpha_lam = pc.slope * 8.0f * gravity / (lam * visc);
    pc.expo_lam = 3.0f;
  }
  const float root_slope = std::sqrt(pc.slope);
  float n = real(parts, pc, "MA", status);
  if (status == 0) {
    real(parts, pc, "CH", status);
    if (status == 0)
      ERRXIT(parts.svc, pc.err_id,
             "hydraulic roughness given twice: " + blockKey(parts, "MA") + " and " + keyText(parts.block, "CH", 0) +
                 ": the roughness of a plane is Manning's n (MA) or Chezy's C (CH); give one of them");
    status = 0;
    requirePositive(parts, pc, n, "Manning n (MA)");
    pc.expo_turb = MANNING_EXPO;
    float unit_coef = metric ? 1.0f : 1.49f;
    pc.alpha_turb = unit_coef * root_slope / (n * parts.cfg.mult_rough);
    if (pc.laminar) {
      pc.h_trans = std::pow(unit_coef * visc * lam / (root_slope * gravity * 8.0f * n), 0.75f);
      pc.q_trans = unit_coef * root_slope * std::pow(pc.h_trans, 1.6666666f) / n;
    }
  } else {
    float c = real(parts, pc, "CH", status);
    if (status != 0) ERRXIT(parts.svc, pc.err_id, "hydraulic roughness (MA or CH) not found");
    requirePositive(parts, pc, c, "Chezy C (CH)");
    pc.expo_turb = CHEZY_EXPO;
    pc.alpha_turb = root_slope * c * parts.cfg.mult_rough;
    if (pc.laminar) {
      pc.h_trans = std::pow(c * visc * lam / (root_slope * gravity * 8.0f), 0.6666667f);
      pc.q_trans = std::pow(pc.h_trans, 1.5f) * root_slope * c;
    }
  }
  requirePositive(parts, pc, pc.alpha_turb, "roughness coefficient with its multiplier");
  if (pc.laminar) requirePositive(parts, pc, pc.alpha_lam, "laminar flow coefficient");
}

}  // namespace

// Walks the gross curve interval by interval. While the canopy store fills, the ground gets the
// share 1 - canopy of the rain; once it is full, all of it. Net depths are the running sum of rate
// times duration. With a store of 0 every interval takes the last branch, so net rain equals gross
// rain.
void netRainfall(const GlobalSettings& glob, PlaneCall& pc, float canopy) {
  pc.intercept_depth /= glob.depth_per_length;
  const float t_end = static_cast<float>(glob.nlast - 1) * glob.dt_s;
  // The curve starts at its first breakpoint: a gauge whose record starts
  // after time 0 has no rain before it (its depths start at 0).
  float t_p = pc.t_rain[1], d_p = pc.d_rain[1];
  const int n_rain = pc.n_rain;
  pc.n_break = n_rain;
  pc.d_net[1] = 0.0f;
  pc.rain_total = t_end <= t_p ? d_p : pc.d_rain[static_cast<std::size_t>(n_rain)];
  // Gives the slot after the last breakpoint a defined depth. The arrays need room beyond n_rain,
  // since an inserted breakpoint and the end marker each take a slot.
  pc.d_rain[static_cast<std::size_t>(n_rain + 1)] = pc.d_rain[static_cast<std::size_t>(n_rain)];
  auto T = [&](int k) -> float& { return pc.t_rain[static_cast<std::size_t>(k)]; };
  auto D = [&](int k) -> float& { return pc.d_rain[static_cast<std::size_t>(k)]; };
  auto N = [&](int k) -> float& { return pc.d_net[static_cast<std::size_t>(k)]; };
  auto R = [&](int k) -> float& { return pc.r_net[static_cast<std::size_t>(k)]; };
  const float store = pc.intercept_depth;
  int j = 0;
  for (int pass = 0; pass < n_rain; ++pass) {
    ++j;
    if (j >= pc.n_break) break;
    const float t_n = T(j + 1), delta_t = t_n - t_p, d_n = D(j + 1), delta_d = d_n - d_p;
    if (store > d_p && d_n > store) {
      // the store fills inside this interval
      R(j) = (1.0f - canopy) * delta_d / delta_t;
      // Time from the start of the interval until the store is full, at a constant rain rate. With
      // a store of 2, canopy 0.5 and rain from 0 to 10 over 100 s, tau is 20 s. The new breakpoint
      // lies at 20 s with net depth 1, and the interval ends at net depth 1 + 80 * 0.1 = 9, which
      // is the 10 that fell less the 1 intercepted.
      const float tau = (store - d_p) * delta_t / delta_d;
      R(j + 1) = delta_d / delta_t;
      // Runs from the top down so that no breakpoint is overwritten before it has been moved up
      // one slot.
      for (int k = n_rain; k >= j + 1; --k) {
        T(k + 1) = T(k);
        D(k + 1) = D(k);
      }
      D(j + 1) = delta_d * tau / delta_t + D(j);
      N(j + 1) = tau * R(j) + N(j);
      T(j + 1) = tau + T(j);
      // The inserted breakpoint has used up an index, so j steps on to the second half of the
      // split interval, while t_p and d_p still hold the start of the original one.
      ++j;
      N(j + 1) = (delta_t - tau) * R(j) + N(j);
      pc.n_break = n_rain + 1;
    } else if (store > d_p) {
      // still filling (filling exactly at a breakpoint counts here)
      R(j) = (1.0f - canopy) * delta_d / delta_t;
      N(j + 1) = delta_t * R(j) + N(j);
    } else {
      R(j) = delta_d / delta_t;
      N(j + 1) = delta_t * R(j) + N(j);
    }
    // Where the event ends inside an interval, the gross depth is interpolated back from the
    // interval's end. For an interval from 60 to 120 s with depths 3 to 6 and an end at 100 s, the
    // total is 6 - 20 / 60 * 3 = 5.
    if (t_p < t_end && t_end <= t_n) pc.rain_total = d_n - (t_n - t_end) / delta_t * delta_d;
    t_p = t_n;
    d_p = d_n;
  }
  // sentinel past the end of the event
  T(pc.n_break + 1) = t_end + 1.0f;
  R(pc.n_break + 1) = 0.0f;
  // The canopy holds what it caught by the end of the run: its share of the
  // rain until the store is full, or until then.
  pc.intercept_depth = store > 0.0f ? canopy * std::fmin(pc.rain_total, store) : 0.0f;
}

namespace {

// The "RA" series: net rainfall volume rate on the contributing area, averaged
// over the step that ends at each time point, plus the upstream element's.
void rainfallSeries(PlaneParts& parts, PlaneCall& pc) {
  // Each value is the difference of two cumulative net depths, so the series keeps the rain volume
  // however the breakpoints fall between time points. With dt 60 s, an area of 1000 and a net
  // depth rising evenly from 0 to 0.006 over 120 s, the first two values are 0.003 * 1000 / 60 =
  // 0.05. The index k only moves forward, as the times rise.
  const int nlast = parts.glob.nlast;
  const float dt = parts.glob.dt_s;
  int k = 1;
  float d_prev = pc.d_net[1];
  pc.rain_peak = 0.0f;
  for (int j = 1; j <= nlast - 1; ++j) {
    const float t = static_cast<float>(j) * dt;
    while (k < pc.n_break && pc.t_rain[static_cast<std::size_t>(k)] < t) ++k;
    float d_t;
    const std::size_t K = static_cast<std::size_t>(k);
    // Before the first breakpoint the net depth is that of the first, which is 0; after the last
    // it stays constant, so the rate drops to 0.
    if (k <= 1 || pc.t_rain[K] < t) {
      d_t = pc.d_net[K];
    } else {
      d_t = pc.d_net[K - 1] + (pc.d_net[K] - pc.d_net[K - 1]) * (t - pc.t_rain[K - 1]) /
                                  (pc.t_rain[K] - pc.t_rain[K - 1]);
    }
    float value = (d_t - d_prev) * pc.area / dt;
    d_prev = d_t;
    if (pc.up_ra_handle > 0) {
      float up = 0.0f;
      CLKGET(parts.store, parts.svc, pc.up_ra_handle, j, up);
      value += up;
    }
    CLKPUT(parts.store, parts.svc, pc.ra_handle, j, value);
    if (value > pc.rain_peak) pc.rain_peak = value;
  }
  // There are nlast - 1 steps but nlast slots, and the last one is closed with 0.
  CLKPUT(parts.store, parts.svc, pc.ra_handle, nlast, 0.0f);
}

// Why the upstream element of the plane in the index-th element block has no
// outflow to give, from what the scan before the run saw of the file.
std::string upstreamFault(const ElementIndex& blocks, int index, int id, int up) {
  const std::string named = "UP = " + std::to_string(up);
  if (up == id) return named + " names this plane itself; UP is the ID of the plane whose outflow runs into it";
  // Element indexes count from 1 and the block list from 0; the max keeps an index below 1 from
  // wrapping round to a huge unsigned number.
  const std::size_t here = static_cast<std::size_t>(std::max(index, 1) - 1);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!blocks[k].has_id || blocks[k].id != up) continue;
    if (k > here)
      return named + ", and " + planeName(up) + " comes later in the file (its block begins on line " +
             std::to_string(blocks[k].line) + "): an upstream plane must come before the plane it drains into";
    // The upstream plane comes earlier, so the blocks between it and this one are searched for
    // another that already names it as UP. If none does, the message only says that no outflow was
    // left.
    for (std::size_t j = k + 1; j < here && j < blocks.size(); ++j)
      if (blocks[j].has_up && blocks[j].up == up)
        return named + ", but the outflow of " + planeName(up) + " already runs into " +
               elementName(blocks[j]) + " (its block begins on line " + std::to_string(blocks[j].line) +
               "): a plane drains into one plane only";
    return named + ", but " + planeName(up) + " left no outflow";
  }
  return named + ", and no plane block of the file has ID = " + std::to_string(up);
}

// RA names the gauge of the plane's rain; without it X and Y place the plane
// among the gauges. A plane placed by neither, among several gauges, takes
// the rain at (0, 0): said so, the run goes on.
void readRainSource(PlaneParts& parts, PlaneCall& pc, int& rain_gauge, float& x, float& y) {
  const RainGauges& g = parts.gauges;
  int status = 0;
  rain_gauge = whole(parts, pc, "RA", status);
  const bool named = status == 0;
  if (named && rain_gauge > g.n_gauges)
    ERRXIT(parts.svc, "INTERP",
           "nonexistent gage specified for override: " + where(parts) + keyText(parts.block, "RA", 0) + ", but " +
               (parts.cfg.rain_unit == -1 ? std::string("the run has no rainfall file")
                                          : "the rainfall file " + trimmedName(parts.cfg.rain_file_name) + " has " +
                                                std::to_string(g.n_gauges) + (g.n_gauges == 1 ? " gauge" : " gauges")) +
               ": RA is the number of a gauge in the order of the file");
  int x_status = 1, y_status = 1;
  if (!named) {
    rain_gauge = 0;
    x = real(parts, pc, "X", x_status);
    y = real(parts, pc, "Y", y_status);
  }
  if (g.n_gauges < 2 || rain_gauge > 0 || (x_status == 0 && y_status == 0)) return;
  std::string why;
  if (named) {
    why = keyText(parts.block, "RA", 0) + " names no gauge (X and Y count only without RA)";
  } else if (x_status != 0 && y_status != 0) {
    why = "neither RA nor X and Y are given";
  } else {
    why = std::string("no RA and no ") + (x_status != 0 ? "X" : "Y") + " (" +
          keyText(parts.block, x_status != 0 ? "Y" : "X", 0) + ")";
  }
  WARN(parts.svc, where(parts) + why + ", and the rainfall file " + trimmedName(parts.cfg.rain_file_name) + " has " +
                      std::to_string(g.n_gauges) + " gauges: the plane takes its rain at " +
                      (x_status != 0 ? "X = 0" : "") + (x_status != 0 && y_status != 0 ? ", " : "") +
                      (y_status != 0 ? "Y = 0" : "") + "; give its X and Y among the gauges, or the gauge number RA");
}

// The canopy: its interception depth IN [depth units in the file] times the
// multiplier, and its cover fraction CA; no IN, or IN = 0, is no canopy.
float readCanopy(PlaneParts& parts, PlaneCall& pc) {
  int status = 0;
  pc.intercept_depth = real(parts, pc, "IN", status);
  if (pc.intercept_depth < 0.0f)
    ERRXIT(parts.svc, pc.err_id, "interception depth (IN) must not be negative: " + where(parts) +
                                     keyText(parts.block, "IN", 0) + "; IN = 0, or no IN, is a plane without canopy");
  if (!(pc.intercept_depth > 0.0f)) return 0.0f;
  pc.intercept_depth *= parts.cfg.mult_intercept;
  const float canopy = real(parts, pc, "CA", status);
  const std::string in = keyText(parts.block, "IN", 0);
  if (status != 0)
    ERRXIT(parts.svc, pc.err_id, "canopy cover fraction (CA) not found: " + where(parts) + in +
                                     " needs CA, the fraction of the plane the canopy covers (above 0, at most 1)");
  if (canopy <= 0.0f)
    ERRXIT(parts.svc, pc.err_id, "canopy cover fraction (CA) not found: " + where(parts) + keyText(parts.block, "CA", 0) +
                                     " with " + in + ": the fraction the canopy covers must be above 0 (at most 1)");
  if (canopy > 1.0f)
    ERRXIT(parts.svc, pc.err_id, " canopy cover fraction cannot be more than 1.0: " + where(parts) +
                                     keyText(parts.block, "CA", 0) + "; CA is a fraction (0.5 for half the plane)");
  return canopy;
}

// The rills: relief RE [depth units in the file] and spacing SPA [length]; no
// RE, or RE = 0, is a plain surface.
void readRills(PlaneParts& parts, PlaneCall& pc) {
  PlaneState& p = parts.plane;
  pc.relief = 0.0f;
  p.spacing = 0.0f;
  int status = 0;
  const float re = real(parts, pc, "RE", status);
  if (status != 0) return;
  const std::string re_text = keyText(parts.block, "RE", 0);
  if (re < 0.0f)
    ERRXIT(parts.svc, pc.err_id, "rill relief (RE) must not be negative: " + where(parts) + re_text +
                                     "; RE = 0, or no RE, is a plane without rills");
  if (pc.laminar)
    ERRXIT(parts.svc, pc.err_id, "cannot specify microtopography with laminar flow option: " + where(parts) + re_text +
                                     " and " + keyText(parts.block, "LAM", 0) + "; give one of them");
  p.spacing = real(parts, pc, "SPA", status);
  if (status != 0)
    ERRXIT(parts.svc, pc.err_id, "average microtopographic spacing (SPA) not found: " + where(parts) + re_text +
                                     " needs SPA, the spacing of the rills in " +
                                     (parts.glob.unit_system == 1 ? "m" : "ft"));
  pc.relief = re / parts.glob.depth_per_length;
}

// Derives the rill's full-depth values and growth rates, or the plain-surface values when the
// relief is not above 0. It must run after the discharge laws, because q_full uses the turbulent
// coefficient and exponent.
void microtopography(PlaneParts& parts, PlaneCall& pc, float& top_frac_init) {
  PlaneState& p = parts.plane;
  if (pc.relief > 0.0f && p.spacing <= 0.0f) STOP(parts.svc, " cannot have zero spacing for relief ");
  if (pc.relief > 0.0f) {
    // The horizontal run of one side of the trapezoid. With spacing 1 and relief 0.09, r is 0.45,
    // s 0.2 and the bottom 0.1, so the full area is 0.55 * 0.09 = 0.0495. The top width grows by
    // 10 per unit depth and reaches 0.1 + 10 * 0.09 = 1, the whole spacing, exactly at full depth.
    const float r = (1.0f - BOTTOM_FRACTION) * 0.5f * p.spacing;
    const float s = pc.relief / r;
    const float k = std::sqrt(s * s + 1.0f);
    p.bottom_width = BOTTOM_FRACTION * p.spacing;
    const float a_full = (r + p.bottom_width) * pc.relief;
    p.wp_full = 2.0f * k * r + p.bottom_width;
    const float r_full = a_full / p.wp_full;
    p.h_full = a_full / p.spacing;
    p.top_rate = 2.0f / s;
    p.wp_rate = k * p.top_rate;
    pc.q_full = pc.alpha_turb * a_full * std::pow(r_full, pc.expo_turb - 1.0f);
    // The top width of an empty rill is its bottom, so this equals BOTTOM_FRACTION and has to be
    // changed with it.
    top_frac_init = 0.1f;
  } else {
    p.h_full = 0.0f;
    pc.q_full = 0.0f;
    p.bottom_width = 1.0f;
    p.wp_full = 1.0f;
    // Replaces the spacing read from the block, so that one rill stands for a unit width of plane.
    p.spacing = 1.0f;
    p.top_rate = 0.0f;
    p.wp_rate = 0.0f;
    top_frac_init = 1.0f;
  }
}

// The soil of the plane, from the same block, with the saturation its rain brought.
void readSoil(PlaneParts& parts, const PlaneCall& pc) {
  parts.soil.setUp(SoilSetup{.block = parts.block,
                             .element_id = parts.entry.id,
                             .slot = 1,
                             .nodes = parts.plane.mic_nodes,
                             .diagnostics = parts.elem.diagnostics_on,
                             .sat_in = pc.sat_init,
                             .unit_system = parts.glob.unit_system,
                             .depth_per_length = parts.glob.depth_per_length,
                             .depth_label = parts.glob.depth_label,
                             .mult_ks = parts.cfg.mult_ks,
                             .mult_g = parts.cfg.mult_g,
                             .mult_cv = parts.cfg.mult_cv,
                             .api_length = parts.glob.api_length},
                   parts.svc);
}

}  // namespace

void planeSetup(PlaneParts& parts, PlaneCall& pc) {
  PlaneState& p = parts.plane;
  const ElementContext& e = parts.elem;
  p.theta = 0.8f;

  // the identity as the scan read it; its faults are told here, at the start of the plane
  const ElementEntry& entry = parts.entry;
  if (entry.id_status == 3)
    ERRXIT(parts.svc, "PLANE", "invalid identifier (ID): " + keyFault(parts.block, elementName(entry), "ID", 0));
  if (entry.id_status > 0) ERRXIT(parts.svc, "PLANE", "missing identifier (ID)");
  const int id = entry.id;
  if (e.diagnostics_on) writeLine(parts.svc.files, DIAG_UNIT, " Diagnostics for plane " + fmtI(id, 3));
  pc.label = "Plane Element " + fmtI(id, 4);
  pc.err_id = pc.label.substr(0, 14);
  if (parts.glob.nele > 5) PROGSS(parts.svc, pc.label);
  for (int i = 2; i <= MAX_NODES; ++i) pc.node_label[static_cast<std::size_t>(i)] = "Plan" + fmtI(i, 2);

  p.mic_nodes = parts.mic.mic_nodes;
  readGeometry(parts, pc);
  readDischargeLaws(parts, pc);

  int rain_gauge = 0;
  float x = 0.0f, y = 0.0f;
  readRainSource(parts, pc, rain_gauge, x, y);

  const float canopy = readCanopy(parts, pc);
  readRills(parts, pc);

  int status = 0;
  pc.has_upstream = false;
  pc.contrib_area = 0.0f;
  pc.up_ra_handle = 0;
  pc.up_ro_handle = 0;
  requireNumber(parts, pc, entry.up_status, "UP");
  pc.upstream_id = entry.up;
  pc.has_upstream = entry.has_up;

  CLKNEW(parts.store, id, "RA", pc.ra_handle);
  if (pc.has_upstream) {
    CLKREL(parts.store, pc.upstream_id, "RA", pc.up_ra_handle, status);
    CLKREL(parts.store, pc.upstream_id, "RO", pc.up_ro_handle, status);
    if (status > 0)
      ERRXIT(parts.svc, pc.err_id, "upstream inflow not found: " + parts.block.source + ", " + planeName(parts.entry.id) + ": " +
                                 upstreamFault(parts.elements, e.element_index, id, pc.upstream_id));
  }
  CLKNEW(parts.store, id, "RO", pc.ro_handle);

  float up_area = 0.0f;
  if (pc.has_upstream) GETA(parts.store, parts.svc, pc.upstream_id, up_area);
  pc.contrib_area = up_area + pc.area;
  STORA(parts.store, id, pc.contrib_area);

  INTERP(parts.gauges, parts.cfg, x, y, pc.t_rain, pc.d_rain, pc.n_rain, pc.sat_init, rain_gauge, parts.svc);
  netRainfall(parts.glob, pc, canopy);
  rainfallSeries(parts, pc);

  p.result = ElementResult{};
  for (int k = 1; k <= 4; ++k) p.result.dt_min[static_cast<std::size_t>(k)] = parts.glob.dt_s;
  p.result.totals.area = pc.area;
  p.result.totals.rain = pc.area * pc.rain_total;
  p.result.totals.intercepted = pc.area * pc.intercept_depth;

  readSoil(parts, pc);

  float top_frac_init = 1.0f;
  microtopography(parts, pc, top_frac_init);

  for (int i = 1; i <= p.mic_nodes; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    p.h_old[u] = p.h_new[u] = p.q_old[u] = p.q_new[u] = 0.0f;
    p.net_rate[u] = 0.0f;
    p.infil_rate[u] = pc.r_net[1];
    p.top_frac[u] = top_frac_init;
    p.expo[u] = pc.laminar ? pc.expo_lam : pc.expo_turb;
    p.alpha[u] = pc.laminar ? pc.alpha_lam : pc.alpha_turb;
  }
}
