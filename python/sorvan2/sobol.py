"""Variance-based sensitivity: the Saltelli design and the first- and total-order
Sobol indices with bootstrap confidence intervals.

For d parameters and a base sample of N points the design has N (d + 2) points:
two independent matrices A and B (the two halves of a scrambled Sobol sequence
of 2d dimensions) and, for each parameter i, the matrix AB_i, which is A with
its column i taken from B. The estimators are those of Saltelli et al. (2010)
for the first order and of Jansen (1999) for the total order:

    S_i  = mean(f(B) (f(AB_i) - f(A))) / V
    ST_i = mean((f(A) - f(AB_i))^2) / (2 V)

with V the variance of f over A and B together. The intervals are percentiles
of the indices recomputed on base points drawn again with replacement."""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np

# Bootstrap draws and the confidence level of the intervals.
BOOTSTRAP = 1000
LEVEL = 0.95


def saltelli_unit(d: int, n: int, seed: int) -> np.ndarray:
    """The design in the unit cube: N (d + 2) rows, for each base point j the
    rows A_j, B_j, AB_1j, ..., AB_dj one after another, so that the points of a
    base point stay together in an ensemble's member numbers."""
    from scipy.stats import qmc
    import warnings

    if d < 1 or n < 2:
        raise ValueError(f"a Saltelli design needs at least 1 parameter and 2 base "
                         f"points, not {d} and {n}")
    with warnings.catch_warnings():
        # Balance needs n a power of 2; the caller says so to the user.
        warnings.simplefilter("ignore", UserWarning)
        ab = qmc.Sobol(2 * d, scramble=True, seed=seed).random(n)
    a, b = ab[:, :d], ab[:, d:]
    rows = np.empty((n, d + 2, d))
    rows[:, 0], rows[:, 1] = a, b
    for i in range(d):
        rows[:, i + 2] = a
        rows[:, i + 2, i] = b[:, i]
    return rows.reshape(n * (d + 2), d)


def split_outputs(values, d: int):
    """f(A), f(B) and f(AB_i) (columns i) of outputs in the design's row order."""
    y = np.asarray(values, float).reshape(-1, d + 2)
    return y[:, 0], y[:, 1], y[:, 2:]


def _indices(fa, fb, fab):
    # Centred outputs: the estimators' expectations do not depend on a shift,
    # but on a few hundred points the first order's spread grows with the
    # square of the mean.
    mean = np.mean(np.concatenate([fa, fb]))
    fa, fb, fab = fa - mean, fb - mean, fab - mean
    v = np.var(np.concatenate([fa, fb]))
    if not v > 0:
        nan = np.full(fab.shape[1], np.nan)
        return nan, nan.copy()
    first = np.mean(fb[:, None] * (fab - fa[:, None]), axis=0) / v
    total = 0.5 * np.mean((fa[:, None] - fab) ** 2, axis=0) / v
    return first, total


@dataclass
class Indices:
    first: np.ndarray          # S_i
    total: np.ndarray          # ST_i
    first_ci: np.ndarray       # (d, 2): low and high of S_i's interval
    total_ci: np.ndarray
    base_points: int           # N: base points that entered (all d + 2 runs good)
    variance: float


def sobol_indices(fa, fb, fab, bootstrap=BOOTSTRAP, level=LEVEL, seed=0) -> Indices:
    """The indices of outputs f(A), f(B) (N values each) and f(AB_i) (N x d), with
    percentile intervals from `bootstrap` redraws of the base points. NaN
    indices where the output does not vary."""
    fa, fb, fab = np.asarray(fa, float), np.asarray(fb, float), np.asarray(fab, float)
    n = len(fa)
    first, total = _indices(fa, fb, fab)
    rng = np.random.default_rng(seed)
    draws = np.empty((bootstrap, 2, fab.shape[1]))
    for k in range(bootstrap):
        j = rng.integers(0, n, n)
        draws[k] = _indices(fa[j], fb[j], fab[j])
    tail = 100 * (1 - level) / 2
    with np.errstate(invalid="ignore"):
        ci = np.nanpercentile(draws, [tail, 100 - tail], axis=0) if n > 1 else \
            np.full((2, 2, fab.shape[1]), np.nan)
    return Indices(first, total, ci[:, 0].T, ci[:, 1].T, n,
                   float(np.var(np.concatenate([fa, fb]))))


def overlapping(names, ind: Indices) -> list:
    """Pairs of parameters next to each other in the ranking of the total
    order whose intervals overlap: the sample cannot tell which matters more."""
    order = [k for k in np.argsort(-ind.total) if np.isfinite(ind.total[k])]
    pairs = []
    for a, b in zip(order, order[1:]):
        if ind.total_ci[b, 1] >= ind.total_ci[a, 0]:
            pairs.append((names[a], names[b]))
    return pairs
