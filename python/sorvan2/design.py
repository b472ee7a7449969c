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


def power_of_two_note(n: int, what: str = "-n") -> str | None:
    """The warning for a Sobol sequence of n points when n is not a power of
    two (its points are then not balanced over the cube), else None."""
    if n >= 1 and n & (n - 1) == 0:
        return None
    low = 1 << (n.bit_length() - 1)
    return (f"a Sobol sequence is balanced only when {what} is a power of two: "
            f"{n} is not ({low} or {2 * low} would be)")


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
    return scaled(params, unit_sample(len(params), n, seed, design))


def to_range(p, x):
    """Points x of the unit interval as values of the entry's range (in log
    space for a log entry)."""
    x = np.asarray(x, float)
    if p.log:
        return np.exp(np.log(p.low) + x * (np.log(p.high) - np.log(p.low)))
    return p.low + x * (p.high - p.low)


def scaled(params, u) -> list:
    """The rows of a unit-cube design (one column per table entry) as members,
    each a dict parameter name -> value rounded to DIGITS digits."""
    u = np.asarray(u, float)
    members = [dict() for _ in range(len(u))]
    for j, p in enumerate(params):
        values = to_range(p, u[:, j])
        for k in range(len(u)):
            members[k][p.name] = round_value(float(values[k]))
    return members
