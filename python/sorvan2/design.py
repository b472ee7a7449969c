"""Sample designs over a parameter table: a Latin hypercube, plain random draws and
a scrambled Sobol sequence. Every design is drawn from the seed alone, one
dimension per table entry in table order, so a seed gives the same sample on any
machine and in any run of the same table."""

from __future__ import annotations

import warnings

import numpy as np

DESIGNS = ("lhs", "random", "sobol")
# Significant digits of a sampled value, as written to the member's files and
# the results (single precision holds about seven).
DIGITS = 6


def round_value(value: float) -> float:
    return float(f"{value:.{DIGITS}g}")


def _latin_hypercube(d: int, n: int, rng) -> np.ndarray:
    """Each dimension cut into n equal strata, every stratum used once at a
    uniformly random place inside it."""
    return np.column_stack([(rng.permutation(n) + rng.random(n)) / n for _ in range(d)])


def _sobol(d: int, n: int, seed: int) -> np.ndarray:
    from scipy.stats import qmc

    with warnings.catch_warnings():
        # Balance needs n a power of 2; other sizes are still a valid sample.
        warnings.simplefilter("ignore", UserWarning)
        return qmc.Sobol(d, scramble=True, seed=seed).random(n)


def unit_sample(d: int, n: int, seed: int, design: str = "lhs") -> np.ndarray:
    """n points in the unit cube of d dimensions."""
    if n < 1:
        raise ValueError("the sample needs at least one member")
    if design == "lhs":
        return _latin_hypercube(d, n, np.random.default_rng(seed))
    if design == "random":
        return np.random.default_rng(seed).random((n, d))
    if design == "sobol":
        return _sobol(d, n, seed)
    raise ValueError(f"design {design!r} is not one of {', '.join(DESIGNS)}")


def sample(params, n: int, seed: int, design: str = "lhs") -> list:
    """n members, each a dict parameter name -> value, spread over each entry's
    range (in log space for log entries) and rounded to DIGITS digits."""
    u = unit_sample(len(params), n, seed, design)
    members = [dict() for _ in range(n)]
    for j, p in enumerate(params):
        x = u[:, j]
        if p.log:
            values = np.exp(np.log(p.low) + x * (np.log(p.high) - np.log(p.low)))
        else:
            values = p.low + x * (p.high - p.low)
        for k in range(n):
            members[k][p.name] = round_value(float(values[k]))
    return members
