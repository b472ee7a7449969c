"""Closed form of the kinematic wave on an impervious plane under steady rain
(Eagleson 1970, Wooding 1965): discharge per unit width q = alpha h^m, rain of
rate i from time 0 to tr on a plane of length L.

- Rising limb (t <= te): the outlet depth grows as on an infinitely long plane,
  h = i t, so q = alpha (i t)^m.
- Equilibrium (te <= t <= tr): q = i L, reached at te = (L / (alpha i^(m-1)))^(1/m).
- Recession (t > tr): depth is constant along each characteristic, which moves
  at the celerity alpha m h^(m-1); the one that reaches the outlet at t left
  the equilibrium profile at x0 = q / i, so
  L = q / i + alpha m (q / alpha)^((m-1)/m) (t - tr), solved for q.
  (For a rain shorter than te the recession is not covered here.)

Lengths in m, times in s, rates in m/s; Manning's law alpha = sqrt(S)/n, m = 5/3."""

from __future__ import annotations

import math

from scipy.optimize import brentq

M_MANNING = 5.0 / 3.0


def manning_alpha(slope: float, n: float) -> float:
    """alpha of Manning's law in SI units (q in m^2/s from h in m)."""
    return math.sqrt(slope) / n


def equilibrium_time(length: float, alpha: float, rain: float, m: float = M_MANNING) -> float:
    """Time from the start of the rain to equilibrium at the outlet, s."""
    return (length / (alpha * rain ** (m - 1.0))) ** (1.0 / m)


def outflow(t: float, length: float, alpha: float, rain: float, rain_end: float,
            m: float = M_MANNING) -> float:
    """Discharge per unit width at the outlet at time t (s), m^2/s."""
    te = equilibrium_time(length, alpha, rain, m)
    if rain_end < te:
        raise ValueError("the closed form here needs the rain to last until equilibrium")
    qe = rain * length
    if t <= 0.0:
        return 0.0
    if t <= rain_end:
        return min(alpha * (rain * t) ** m, qe)
    s = t - rain_end

    def arrival(q):
        return q / rain + alpha * m * (q / alpha) ** ((m - 1.0) / m) * s - length

    return brentq(arrival, 0.0, qe, xtol=1e-18, rtol=1e-14)


def outflow_volume(t_end: float, length: float, alpha: float, rain: float, rain_end: float,
                   m: float = M_MANNING, steps: int = 20000) -> float:
    """Volume per unit width that has left the outlet by t_end (m^2), by the
    trapezoid rule on a fine grid plus the exact rising-limb integral."""
    te = equilibrium_time(length, alpha, rain, m)
    qe = rain * length
    vol = alpha * rain ** m * min(te, t_end) ** (m + 1.0) / (m + 1.0)
    if t_end > te:
        vol += qe * (min(t_end, rain_end) - te)
    if t_end > rain_end:
        h = (t_end - rain_end) / steps
        qs = [outflow(rain_end + k * h, length, alpha, rain, rain_end, m) for k in range(steps + 1)]
        vol += h * (sum(qs) - 0.5 * (qs[0] + qs[-1]))
    return vol


def equilibrium_storage(length: float, alpha: float, rain: float, m: float = M_MANNING) -> float:
    """Water on the plane per unit width at equilibrium (m^2): the depth
    (i x / alpha)^(1/m) integrated over the length, m/(m+1) L h(L)."""
    h_outlet = (rain * length / alpha) ** (1.0 / m)
    return length * h_outlet * m / (m + 1.0)
