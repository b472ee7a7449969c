// Bare routing kernel: the arithmetic of the plane's kinematic wave on an
// impervious plane without rills, and nothing else. The same sub-steps (one
// sub-interval per time step, the Courant control and its restarts, the rising
// phase), the same residual with its two powf, the same bracketed Newton
// solver with its tolerances (numerics/iter.h) and the same last correction of
// each root (plane/node_residual.h, with the bracket's upper end); no input,
// output, soil, transport or accounting. It routes the event of plane_bench's
// "routing" run (L = 100 m, slope 0.05, Manning 0.02, 50 mm/h over 6 h in
// 1-minute steps), so that the instructions the program spends on routing can
// be set beside those of the arithmetic alone (bench/routing_kernel.sh).
//
//   routing_kernel NODES
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numerics/iter.h"
#include "plane/node_residual.h"

namespace {

constexpr float H_MIN = 1.0e-7f;   // depths below this are dry [m]
constexpr float DRY_DEPTHS = 1.0e-8f;   // dry test on the sum of three depths [m]
constexpr float DRY_SUPPLY = 1.0e-11f;  // dry test on the net lateral inflow [m/s]

struct Plane {
  int n = 0;             // nodes
  float dx = 0.0f;       // node spacing [m]
  float alpha = 0.0f;    // Manning's law: q = alpha h^m [m^(2-m)/s]
  float m = 1.66667f;    // its exponent, Manning's 5/3 as the program takes it
  float theta = 0.8f;    // time weight of the box scheme
  float rain = 0.0f;     // net rainfall rate [m/s]
  float dt = 60.0f;      // time step [s]
  int steps = 360;       // time steps of the event
  std::vector<float> h_old, h_new, q_old, q_new;
};

// One sweep down the plane at sub-step dt_sub; returns the largest celerity [m/s].
float sweep(Plane& p, float dt_sub, float top_q, float top_d) {
  const float half_dt = 0.5f / dt_sub, theta = p.theta, dx = p.dx, al = p.alpha, m = p.m;
  float c_max = 0.0f;
  for (int i = 0; i + 1 < p.n; ++i) {
    const int u = i, d = i + 1;
    if (p.h_new[u] + p.h_old[d] + p.h_old[u] <= DRY_DEPTHS && p.rain <= DRY_SUPPLY) {
      p.h_new[d] = 0.0f;
      p.q_new[d] = 0.0f;
      continue;
    }
    float g = (p.h_new[u] + p.h_old[d]) / 2.0f;
    const float lower = -std::max(g, H_MIN);
    const float ho_d = p.h_old[d], step_u = p.h_new[u] - p.h_old[u], qn_u = p.q_new[u];
    const float flux_old = (1.0f - theta) * (p.q_old[d] - p.q_old[u]);
    float q = 0.0f, c = 0.0f, f_last = 0.0f, df_last = 0.0f;
    auto residual = [&](float x, float& f, float& df) {
      const float st = ((x - ho_d) + step_u) * half_dt;
      const float pq = x == H_UPPER ? top_q : std::pow(std::max(x, 0.0f), m);
      const float pd = x == H_UPPER ? top_d : std::pow(std::max(x, 0.0f), m - 1.0f);
      q = al * pq;
      df = half_dt + theta * al * m * pd / dx;
      c = m * al * pd;
      f = st + (theta * (q - qn_u) + flux_old) / dx - p.rain;
      f_last = f;
      df_last = df;
    };
    int status = 0;
    ITER(residual, g, lower, H_UPPER, status, IterChange{.from = ho_d});
    if (status == 1) std::exit(1);
    if (status < 0) takeLastCorrection(q, g, lower, f_last, df_last, c);
    if (g < H_MIN) {
      g = 0.0f;
      q = 0.0f;
      c = 0.0f;
    }
    p.h_new[d] = g;
    p.q_new[d] = q;
    c_max = std::max(c_max, c);
  }
  return c_max;
}

// The event; returns the sub-steps kept.
[[gnu::noinline]] long long routeKernel(Plane& p) {
  const float top_q = std::pow(H_UPPER, p.m), top_d = std::pow(H_UPPER, p.m - 1.0f);
  float c_max = 0.0f, front = 0.0f;
  bool rising = true;
  long long kept = 0;
  for (int j = 0; j < p.steps; ++j) {
    int n_sub = static_cast<int>(std::round(c_max * p.dt / p.dx));
    if (n_sub == 0) n_sub = 1;
    float dt_sub = p.dt / static_cast<float>(n_sub), sub_time = 0.0f;
    for (int s = 0; s < n_sub; ++s) {
      sub_time += dt_sub;
      p.h_new[0] = 0.0f;  // no inflow at the upper edge
      p.q_new[0] = 0.0f;
      bool swept = false;
      if (rising) {
        // the water below the upper edge grows uniformly until the front has crossed one interval
        const float h = p.h_old[1] + dt_sub * p.rain;
        const float c = p.m * p.alpha * std::pow(h, p.m - 1.0f);
        front += c * dt_sub;
        c_max = c;
        if (front < p.dx) {
          std::fill(p.h_new.begin() + 1, p.h_new.end(), h);
          std::fill(p.q_new.begin() + 1, p.q_new.end(), p.alpha * std::pow(h, p.m));
        } else {
          rising = false;
        }
      }
      if (!rising) {
        c_max = sweep(p, dt_sub, top_q, top_d);
        swept = true;
      }
      if (swept && c_max * dt_sub / p.dx > 1.0f) {
        // Courant restart: about twice as many sub-steps over what is left
        const float rem = p.dt - sub_time + dt_sub;
        n_sub = static_cast<int>(2.0f * c_max * rem / p.dx);
        if (n_sub == 0) n_sub = 1;
        sub_time -= dt_sub;
        dt_sub = rem / static_cast<float>(n_sub);
        s = -1;
        continue;
      }
      std::copy(p.h_new.begin(), p.h_new.end(), p.h_old.begin());
      std::copy(p.q_new.begin(), p.q_new.end(), p.q_old.begin());
      ++kept;
    }
  }
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::atoi(argv[1]) < 2) {
    std::fprintf(stderr, "usage: routing_kernel NODES\n");
    return 2;
  }
  Plane p;
  p.n = std::atoi(argv[1]);
  p.dx = 100.0f / static_cast<float>(p.n - 1);
  p.alpha = std::sqrt(0.05f) / 0.02f;
  p.rain = 50.0f / 1000.0f / 3600.0f;
  p.h_old.assign(static_cast<std::size_t>(p.n), 0.0f);
  p.h_new = p.q_old = p.q_new = p.h_old;
  const long long kept = routeKernel(p);
  const double node_substeps = static_cast<double>(p.n - 1) * static_cast<double>(kept);
  std::printf("kernel N=%d: %lld sub-steps, %.0f node-sub-steps, outflow %.6g m2/s\n", p.n, kept, node_substeps,
              static_cast<double>(p.q_old.back()));
  return 0;
}
