"""Goodness of fit of a simulated hydrograph against an observed one."""

from __future__ import annotations

import math

import numpy as np
import pandas as pd


def nse(sim, obs) -> float:
    """Nash-Sutcliffe efficiency: 1 - sum((sim - obs)^2) / sum((obs - mean obs)^2);
    NaN when the observations do not vary."""
    sim, obs = np.asarray(sim, float), np.asarray(obs, float)
    denom = float(np.sum((obs - obs.mean()) ** 2))
    if denom == 0.0:
        return math.nan
    return 1.0 - float(np.sum((sim - obs) ** 2)) / denom


def kge(sim, obs) -> float:
    """Kling-Gupta efficiency 1 - sqrt((r - 1)^2 + (alpha - 1)^2 + (beta - 1)^2) with
    r the correlation, alpha the ratio of standard deviations and beta the ratio
    of means; NaN when either series is constant or the observed mean is 0."""
    sim, obs = np.asarray(sim, float), np.asarray(obs, float)
    s_sd, o_sd, o_mean = float(sim.std()), float(obs.std()), float(obs.mean())
    if s_sd == 0.0 or o_sd == 0.0 or o_mean == 0.0:
        return math.nan
    r = float(np.mean((sim - sim.mean()) * (obs - o_mean))) / (s_sd * o_sd)
    alpha = s_sd / o_sd
    beta = float(sim.mean()) / o_mean
    return 1.0 - math.sqrt((r - 1.0) ** 2 + (alpha - 1.0) ** 2 + (beta - 1.0) ** 2)


def read_observed(path):
    """An observed hydrograph: a CSV file with a heading line, time in minutes in
    the first column and the observed outflow (the run's discharge unit) in the
    second. Returns (times, flows) as float arrays."""
    try:
        frame = pd.read_csv(path)
    except (OSError, ValueError) as exc:
        raise ValueError(f"{path}: cannot be read as CSV ({exc})") from None
    if frame.shape[1] < 2 or len(frame) < 2:
        raise ValueError(f"{path}: needs a heading line and at least two rows of "
                         "time (min), outflow")
    cols = frame.columns[:2]
    try:
        t = pd.to_numeric(frame[cols[0]], errors="raise").to_numpy(float)
        q = pd.to_numeric(frame[cols[1]], errors="raise").to_numpy(float)
    except (ValueError, TypeError) as exc:
        raise ValueError(f"{path}: time and outflow must be numbers ({exc})") from None
    if not (np.all(np.isfinite(t)) and np.all(np.isfinite(q))):
        raise ValueError(f"{path}: empty or non-finite values")
    if np.any(np.diff(t) <= 0):
        raise ValueError(f"{path}: times must increase from row to row")
    return t, q


def fit(sim_t, sim_q, obs_t, obs_q):
    """NSE and KGE of a simulated hydrograph, interpolated linearly to the observed
    times, which must lie within the simulated period."""
    sim_t, sim_q = np.asarray(sim_t, float), np.asarray(sim_q, float)
    if len(sim_t) == 0 or obs_t[0] < sim_t[0] or obs_t[-1] > sim_t[-1]:
        raise ValueError(f"observed times {obs_t[0]:g}-{obs_t[-1]:g} min lie outside "
                         f"the simulated period")
    sim = np.interp(obs_t, sim_t, sim_q)
    return nse(sim, obs_q), kge(sim, obs_q)
