"""What a refinement study measures: how far a sequence of values, from the
coarsest grid to the finest, leaves a monotone approach to its limit; and the
kinematic wave's closed form on an impervious plane for a rain that stops
before the outlet reaches equilibrium, with the volume it lets out.

Lengths in m, times in s, rates in m/s (closed form); the sequences in any unit."""

from __future__ import annotations

import math

import numpy as np
from scipy.optimize import brentq

from . import kinematic as kw

BAND = 1e-3   # a value within this fraction of the limit has reached it


def excursion(values, resolutions=None, band: float = BAND) -> float:
    """Percent of the limit (the last, finest value) by which the values,
    coarsest first, leave a monotone approach to it: a value farther from the
    limit than the one before it, or on the other side of it. A value within
    band of the limit, or within its grid's resolution (a time read on a grid
    of that step), has reached it; a time may also wobble by its resolution on
    its way. 0 when the approach is monotone; nan when a
    value is not a number."""
    v = [float(x) for x in values]
    if any(math.isnan(x) for x in v):
        return math.nan
    res = list(resolutions) if resolutions is not None else [0.0] * len(v)
    lim = v[-1]
    worst = 0.0
    for k in range(1, len(v)):
        prev, cur = v[k - 1] - lim, v[k] - lim
        allowed = max(band * abs(lim), res[k])
        if abs(cur) <= allowed:
            continue
        closer_than = abs(prev) + res[k] if prev * cur > 0.0 else 0.0
        worst = max(worst, abs(cur) - max(closer_than, allowed))
    return _percent(worst, lim)


def last_change(values, resolution: float = 0.0) -> float:
    """Percent of the finest value by which the last refinement moved it,
    beyond the resolution of the finest grid."""
    a, b = float(values[-2]), float(values[-1])
    return _percent(max(abs(b - a) - resolution, 0.0), b)


def growth(values, resolution: float = 0.0, band: float = BAND) -> float:
    """Percent of the finest value by which the last refinement moved it more
    than the refinement before did: 0 while the changes shrink toward a limit
    (or the last lies within band of the finest value, or within the
    resolution given: of the coarsest of the three last grids, which blurs
    both changes); more when they grow, as a result that drifts with
    the step count, not converges, does. nan when a value is not a number."""
    v = [float(x) for x in values]
    if len(v) < 3:
        return 0.0
    if any(math.isnan(x) for x in v[-3:]):
        return math.nan
    before, last = abs(v[-2] - v[-3]), abs(v[-1] - v[-2])
    if last <= max(band * abs(v[-1]), resolution):
        return 0.0
    return _percent(max(last - before, 0.0), v[-1])


def _percent(amount: float, of: float) -> float:
    if amount == 0.0:
        return 0.0
    return 100.0 * amount / abs(of) if of else math.inf


def step_name(step: float) -> str:
    """A binary fraction of a minute as the report names it: 1, 1/2, ... 1/1024."""
    return "1" if step == 1.0 else f"1/{round(1.0 / step)}"


# ---------------------------------------------------------------- partial equilibrium

def partial_outflow(t: float, length: float, alpha: float, rain: float, rain_end: float,
                    m: float = kw.M_MANNING) -> float:
    """Discharge per unit width at the outlet (m^2/s) at time t (s) when the rain
    stops at rain_end before the equilibrium time: the rising limb
    alpha (i t)^m; after the rain the outlet keeps the depth i tr until the
    characteristic that left the top of the plane at time 0 arrives, then
    the recession along the characteristics,
    L = q / i + alpha m (q / alpha)^((m-1)/m) (t - tr)."""
    if kw.equilibrium_time(length, alpha, rain, m) <= rain_end:
        return kw.outflow(t, length, alpha, rain, rain_end, m)
    if t <= 0.0:
        return 0.0
    if t <= rain_end:
        return alpha * (rain * t) ** m
    q_end = alpha * (rain * rain_end) ** m
    s = t - rain_end

    def arrival(q):
        return q / rain + alpha * m * (q / alpha) ** ((m - 1.0) / m) * s - length

    if arrival(q_end) <= 0.0:
        return q_end
    return brentq(arrival, 0.0, q_end, xtol=1e-18, rtol=1e-14)


def partial_outflow_volume(t_end: float, length: float, alpha: float, rain: float,
                           rain_end: float, m: float = kw.M_MANNING, steps: int = 20000) -> float:
    """Volume per unit width (m^2) let out by t_end: the rising limb's exact
    integral, then the trapezoid rule on a fine grid."""
    rise = min(rain_end, t_end)
    vol = alpha * rain ** m * rise ** (m + 1.0) / (m + 1.0)
    if t_end > rain_end:
        t = np.linspace(rain_end, t_end, steps + 1)
        q = np.array([partial_outflow(x, length, alpha, rain, rain_end, m) for x in t])
        vol += float(np.trapz(q, t))
    return vol


def hydrograph_volume(times_min, discharge) -> float:
    """The volume (cu m or cu ft) of a printed hydrograph: its discharge per
    second integrated over the times (min) by the trapezoid rule, as the
    discharge is linear over each step."""
    return float(np.trapz(np.asarray(discharge, float), np.asarray(times_min, float) * 60.0))
