"""Goodness of fit of a simulated series against an observed one, both given at the
same times (NaN-free). Every measure is NaN where it is not defined (too few
points, a constant series, a zero mean)."""

from __future__ import annotations

import math

import numpy as np

# Offset of the log transforms, as a fraction of the mean observed value: keeps
# the zeros of a dry spell finite (Pushpalatha et al. 2012 use 1/100).
LOG_OFFSET = 0.01


def _pair(sim, obs):
    sim, obs = np.asarray(sim, float), np.asarray(obs, float)
    if sim.shape != obs.shape:
        raise ValueError(f"{len(sim)} simulated values for {len(obs)} observed ones")
    return sim, obs


def nse(sim, obs) -> float:
    """Nash-Sutcliffe efficiency 1 - sum((sim - obs)^2) / sum((obs - mean obs)^2)."""
    sim, obs = _pair(sim, obs)
    denom = float(np.sum((obs - obs.mean()) ** 2)) if len(obs) else 0.0
    if denom == 0.0:
        return math.nan
    return 1.0 - float(np.sum((sim - obs) ** 2)) / denom


def _offset_logs(sim, obs, log):
    """log(value + e) of both series, e = LOG_OFFSET x the mean observed value;
    None when a value + e is not positive."""
    sim, obs = _pair(sim, obs)
    e = LOG_OFFSET * float(obs.mean()) if len(obs) else math.nan
    if not e > 0 or np.any(sim + e <= 0) or np.any(obs + e <= 0):
        return None
    return log(sim + e), log(obs + e)


def lognse(sim, obs) -> float:
    """NSE of ln(value + e): weighs the low values and the recession."""
    logs = _offset_logs(sim, obs, np.log)
    return math.nan if logs is None else nse(*logs)


def _moments(sim, obs):
    """Means, standard deviations and correlation; None when undefined."""
    sim, obs = _pair(sim, obs)
    if len(obs) < 2:
        return None
    s_sd, o_sd = float(sim.std()), float(obs.std())
    s_mean, o_mean = float(sim.mean()), float(obs.mean())
    if s_sd == 0.0 or o_sd == 0.0 or o_mean == 0.0:
        return None
    r = float(np.mean((sim - s_mean) * (obs - o_mean))) / (s_sd * o_sd)
    return s_mean, o_mean, s_sd, o_sd, r


def kge2009(sim, obs) -> float:
    """Kling-Gupta efficiency of Gupta et al. (2009): 1 - sqrt((r - 1)^2 +
    (alpha - 1)^2 + (beta - 1)^2), alpha the ratio of standard deviations, beta the
    ratio of means."""
    m = _moments(sim, obs)
    if m is None:
        return math.nan
    s_mean, o_mean, s_sd, o_sd, r = m
    return 1.0 - math.sqrt((r - 1) ** 2 + (s_sd / o_sd - 1) ** 2 + (s_mean / o_mean - 1) ** 2)


def kge2012(sim, obs) -> float:
    """Kling-Gupta efficiency of Kling et al. (2012): as the 2009 form with the
    ratio of coefficients of variation gamma in place of alpha, so that bias and
    variability do not overlap."""
    m = _moments(sim, obs)
    if m is None or m[0] == 0.0:
        return math.nan
    s_mean, o_mean, s_sd, o_sd, r = m
    gamma = (s_sd / s_mean) / (o_sd / o_mean)
    return 1.0 - math.sqrt((r - 1) ** 2 + (gamma - 1) ** 2 + (s_mean / o_mean - 1) ** 2)


def pbias(sim, obs) -> float:
    """Percent bias 100 x sum(sim - obs) / sum(obs): positive when the model
    gives too much."""
    sim, obs = _pair(sim, obs)
    total = float(obs.sum()) if len(obs) else 0.0
    if total == 0.0:
        return math.nan
    return 100.0 * float((sim - obs).sum()) / total


def rmse(sim, obs) -> float:
    """Root mean square error, in the unit of the values."""
    sim, obs = _pair(sim, obs)
    if not len(obs):
        return math.nan
    return math.sqrt(float(np.mean((sim - obs) ** 2)))


# The measures of a series of values (flow, load) and of a series read in log
# space (microbial concentration, which spans orders of magnitude).
LINEAR = {"nse": nse, "lognse": lognse, "kge2009": kge2009, "kge2012": kge2012,
          "pbias": pbias, "rmse": rmse}
LOG10 = {"nse": nse, "kge2009": kge2009, "kge2012": kge2012, "rmse": rmse}


def relerr(sim: float, obs: float) -> float:
    """Relative error (sim - obs) / obs of a total, such as an event's sediment
    yield: positive when the model gives too much."""
    return (sim - obs) / obs if obs != 0.0 else math.nan


# The measures of a total of the event.
YIELD = {"relerr": relerr}


def yield_objectives(sim: float, obs: float, prefix: str) -> dict:
    """Every measure of a total, as its results columns (prefix_measure)."""
    return {f"{prefix}_{name}": f(sim, obs) for name, f in YIELD.items()}


def objectives(sim, obs, log_space=False) -> dict:
    """Every measure of the series' kind, by name."""
    if not log_space:
        return {name: f(sim, obs) for name, f in LINEAR.items()}
    logs = _offset_logs(sim, obs, np.log10)
    if logs is None:
        return {name: math.nan for name in LOG10}
    return {name: f(*logs) for name, f in LOG10.items()}
