// INTERP — rainfall at an element (called by PLANE during its set-up).
#include <array>
#include <cassert>
#include <cmath>

#include "rain/rain_gauges.h"
#include "platform/fatal.h"

namespace {

constexpr float DEGENERACY_TOL = 0.0001f;  // flatness measure of a gauge triangle at or below which it is passed over

struct Pt {
  float x, y;
};

Pt at(const RainGauges& g, int i) {
  return {g.gauge_x[static_cast<std::size_t>(i)], g.gauge_y[static_cast<std::size_t>(i)]};
}

float cross(Pt u, Pt v) { return u.x * v.y - u.y * v.x; }
Pt minus(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
// Which side of the line from u to v the point q lies on (sign only matters).
float side(Pt u, Pt v, Pt q) { return (v.y - u.y) * (q.x - u.x) - (v.x - u.x) * (q.y - u.y); }

// The weight of A for the pair A, B when the foot of P falls strictly between them.
bool pairWeight(Pt a, Pt b, Pt p, float& wa) {
  const Pt ab = minus(b, a), pb = minus(b, p);
  const float len = std::sqrt(ab.x * ab.x + ab.y * ab.y);
  if (!(len > 0.0f)) return false;                        // two gauges at one place make no line
  const float along = (ab.x * pb.x + ab.y * pb.y) / len;  // distance of P's foot from B, towards A
  if (!(along > 0.0f && along < len)) return false;
  wa = along / len;
  return true;
}

// A gauge's depth at time t: linear between its own bracketing points, 0 before
// its first point and its last depth after its last. k is the gauge's current
// bracket start, carried over between calls since t rises.
float depthAt(const RainGauges& g, int gauge, float t, int& k) {
  const int first = g.gauge_first[static_cast<std::size_t>(gauge)];
  const int last = first + g.gauge_npts[static_cast<std::size_t>(gauge)] - 1;
  const std::vector<float>& tp = g.pt_time;
  const std::vector<float>& dp = g.pt_depth;
  while (k + 1 < last && tp[static_cast<std::size_t>(k + 1)] < t) ++k;
  const std::size_t i = static_cast<std::size_t>(k);
  if (t < tp[i]) return 0.0f;            // before the first point
  if (k == last) return dp[i];           // a gauge of one point
  if (t >= tp[i + 1]) return dp[i + 1];  // on the bracket's end, or after the last point
  return dp[i] + (dp[i + 1] - dp[i]) * (t - tp[i]) / (tp[i + 1] - tp[i]);
}

void tooManyBreakpoints(Services& svc) { STOP(svc, " error (interp) -- too many breakpoints"); }

// Merge the times of a gauge into the rising list times[1..count]; equal times are kept once.
void mergeTimes(Services& svc, const RainGauges& g, int gauge, BreakArray& times, int& count) {
  std::array<float, MAX_BREAKS + 1> merged;
  const int first = g.gauge_first[static_cast<std::size_t>(gauge)];
  const int last = first + g.gauge_npts[static_cast<std::size_t>(gauge)] - 1;
  int i = 1, j = first, m = 0;
  while (i <= count || j <= last) {
    float t;
    if (j > last || (i <= count && times[static_cast<std::size_t>(i)] < g.pt_time[static_cast<std::size_t>(j)])) {
      t = times[static_cast<std::size_t>(i++)];
    } else if (i > count || g.pt_time[static_cast<std::size_t>(j)] < times[static_cast<std::size_t>(i)]) {
      t = g.pt_time[static_cast<std::size_t>(j++)];
    } else {
      t = times[static_cast<std::size_t>(i++)];
      ++j;
    }
    if (m == MAX_BREAKS) tooManyBreakpoints(svc);
    merged[static_cast<std::size_t>(++m)] = t;
  }
  for (int k = 1; k <= m; ++k) times[static_cast<std::size_t>(k)] = merged[static_cast<std::size_t>(k)];
  count = m;
}

// The gauges an element's rain comes from and their weights: 1, 2 or 3 of them.
struct Selection {
  std::array<int, 3> use{};
  std::array<float, 3> w{};
  int nuse = 0;
};

// Interpolation in space among two or more gauges: a triangle of gauges around
// the element, else a pair with the element beside their line, else the nearest.
Selection around(const RainGauges& g, Pt p) {
  const int n = g.n_gauges;
  Selection s;
  // Gauges by distance from the element, nearest first; equal distances keep file order.
  std::array<int, MAX_GAUGES + 1> r{};
  std::array<float, MAX_GAUGES + 1> dist{};
  for (int i = 1; i <= n; ++i) {
    const Pt d = minus(at(g, i), p);
    const float di = std::sqrt(d.x * d.x + d.y * d.y);
    int k = i;
    while (k > 1 && dist[static_cast<std::size_t>(k - 1)] > di) {
      r[static_cast<std::size_t>(k)] = r[static_cast<std::size_t>(k - 1)];
      dist[static_cast<std::size_t>(k)] = dist[static_cast<std::size_t>(k - 1)];
      --k;
    }
    r[static_cast<std::size_t>(k)] = i;
    dist[static_cast<std::size_t>(k)] = di;
  }
  auto R = [&](int i) { return at(g, r[static_cast<std::size_t>(i)]); };
  auto rn = [&](int i) { return r[static_cast<std::size_t>(i)]; };

  if (n == 2) {
    float wa = 0.0f;
    if (pairWeight(R(1), R(2), p, wa)) s = {{rn(1), rn(2), 0}, {wa, 1.0f - wa, 0.0f}, 2};
  } else {
    for (int i = 1; i <= n - 2 && s.nuse == 0; ++i) {
      for (int j = i + 1; j <= n - 1 && s.nuse == 0; ++j) {
        for (int k = j + 1; k <= n && s.nuse == 0; ++k) {
          const Pt a = R(i), b = R(j), c = R(k);
          const float f = 1.0f + ((a.y - b.y) * c.x - (a.x - b.x) * c.y) / (a.x * b.y - b.x * a.y);
          if (!(std::fabs(f) > DEGENERACY_TOL)) continue;
          if (!(side(a, b, c) * side(a, b, p) >= 0.0f && side(b, c, a) * side(b, c, p) >= 0.0f &&
                side(a, c, b) * side(a, c, p) >= 0.0f))
            continue;
          const float area = cross(minus(b, a), minus(c, a));
          const float u = cross(minus(p, a), minus(c, a)) / area;
          const float v = cross(minus(b, a), minus(p, a)) / area;
          const float wa = 1.0f - u - v;
          // Corners in line that the rounding of the flatness test lets through
          // span no area and give no weights.
          if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(wa)) continue;
          s = {{rn(i), rn(j), rn(k)}, {wa, u, v}, 3};
        }
      }
    }
    // No triangle around the element: a pair whose line has the element on the
    // other side from the last gauge the triangle search examined.
    const Pt c = R(n);
    for (int i = 1; i <= n - 1 && s.nuse == 0; ++i) {
      for (int j = i + 1; j <= n && s.nuse == 0; ++j) {
        const Pt a = R(i), b = R(j);
        float wa = 0.0f;
        if (side(a, b, c) * side(a, b, p) <= 0.0f && pairWeight(a, b, p, wa))
          s = {{rn(i), rn(j), 0}, {wa, 1.0f - wa, 0.0f}, 2};
      }
    }
  }
  if (s.nuse == 0) s = {{rn(1), 0, 0}, {1.0f, 0.0f, 0.0f}, 1};
  return s;
}

}  // namespace

void INTERP(const RainGauges& g, const RunConfig& cfg, float x, float y, BreakArray& times, BreakArray& depths,
            int& count, float& saturation, int gauge, Services& svc) {
  const int n = g.n_gauges;
  assert(n >= 1 && "RAIN fills the gauge table before the first element");
  if (n < 1) {
    // no table at all: no rain
    times[1] = 0.0f;
    depths[1] = 0.0f;
    times[2] = cfg.duration_min * 60.0f;
    depths[2] = 0.0f;
    count = 2;
    saturation = -1.0f;
    return;
  }

  Selection sel;
  if (gauge > 0) {
    if (gauge > n) ERRXIT(svc, "INTERP", "nonexistent gage specified for override");
    sel = {{gauge, 0, 0}, {1.0f, 0.0f, 0.0f}, 1};
  } else if (n == 1) {
    sel = {{1, 0, 0}, {1.0f, 0.0f, 0.0f}, 1};
  } else {
    sel = around(g, Pt{x, y});
  }
  const std::array<int, 3>& use = sel.use;
  const std::array<float, 3>& w = sel.w;
  const int nuse = sel.nuse;

  if (nuse == 1) {
    const int first = g.gauge_first[static_cast<std::size_t>(use[0])];
    const int npts = g.gauge_npts[static_cast<std::size_t>(use[0])];
    if (npts > MAX_BREAKS) tooManyBreakpoints(svc);
    for (int k = 1; k <= npts; ++k) {
      times[static_cast<std::size_t>(k)] = g.pt_time[static_cast<std::size_t>(first + k - 1)];
      depths[static_cast<std::size_t>(k)] = g.pt_depth[static_cast<std::size_t>(first + k - 1)];
    }
    count = npts;
    saturation = g.gauge_sat[static_cast<std::size_t>(use[0])];
    return;
  }

  count = 0;
  for (int m = 0; m < nuse; ++m) mergeTimes(svc, g, use[static_cast<std::size_t>(m)], times, count);
  times[1] = 0.0f;
  depths[1] = 0.0f;
  std::array<int, 3> k{};
  for (int m = 0; m < nuse; ++m)
    k[static_cast<std::size_t>(m)] = g.gauge_first[static_cast<std::size_t>(use[static_cast<std::size_t>(m)])];
  for (int b = 2; b <= count; ++b) {
    const float t = times[static_cast<std::size_t>(b)];
    float d = 0.0f;
    if (nuse == 2) {
      const float da = depthAt(g, use[0], t, k[0]);
      const float db = depthAt(g, use[1], t, k[1]);
      d = w[0] * da + w[1] * db;
    } else {
      const float da = depthAt(g, use[0], t, k[0]);
      const float db = depthAt(g, use[1], t, k[1]);
      const float dc = depthAt(g, use[2], t, k[2]);
      d = w[0] * da + w[1] * db + w[2] * dc;
    }
    depths[static_cast<std::size_t>(b)] = d < 0.0f ? 0.0f : d;
  }

  bool sat_given = true;
  float s = 0.0f;
  for (int m = 0; m < nuse; ++m) {
    const float sm = g.gauge_sat[static_cast<std::size_t>(use[static_cast<std::size_t>(m)])];
    if (sm < 0.0f) sat_given = false;
    s += w[static_cast<std::size_t>(m)] * sm;
  }
  saturation = !sat_given ? -1.0f : (s < 0.0f ? 0.0f : s);
}
