"""The drainage area cut into a cascade of planes across its flow: bands of the
flow length down to the outlet (GRASS r.flow, from the cell's centre), either of
equal extent or cut where the slope changes. Each band becomes a plane whose
length is the band's extent along the flow, whose width is its area over that
length and whose slope is the mean slope (m/m) of its cells; X and Y are its
centroid. Plane 1 is the band at the top; every other plane takes the one above
it as its UP. Lengths are in the DEM's units (m or ft)."""

from __future__ import annotations

import numpy as np
import pandas as pd

# A plane cut at slope breaks is at least this many cells long along the flow,
# and at least this fraction of the flow length (so that the cells at a DEM's
# edge, whose slope GRASS can only estimate, make no plane of their own).
MIN_BREAK_CELLS = 2
MIN_BREAK_FRACTION = 0.05
# Relative change of slope that cuts a plane by default (0.25: a quarter of the
# plane's mean slope so far).
DEFAULT_BREAK = 0.25

PLANE_COLUMNS = ["ID", "UP", "L", "W", "SL", "X", "Y", "AREA", "CELLS"]


def length_range(d, cell) -> tuple:
    """The extent of the flow lengths, from the lower edge of the lowest cell to
    the upper edge of the highest."""
    return float(np.min(d)) - cell / 2, float(np.max(d)) + cell / 2


def equal_limits(d, cell, n) -> list:
    """Limits of n bands of equal extent along the flow, lowest first."""
    lo, hi = length_range(d, cell)
    return list(np.linspace(lo, hi, n + 1))


def break_limits(d, slope, cell, threshold=DEFAULT_BREAK) -> list:
    """Limits of the bands cut where the slope changes: from the top down, strips
    one cell long join the plane above them until one's mean slope differs from
    the plane's mean slope so far by more than threshold times it. A plane is at
    least MIN_BREAK_CELLS and MIN_BREAK_FRACTION of the flow length long; a
    shorter one at the foot joins the plane above it."""
    if not threshold > 0:
        raise ValueError(f"the slope-break threshold {threshold:g} must be above 0 "
                         f"(a relative change of slope, e.g. {DEFAULT_BREAK})")
    lo, hi = length_range(d, cell)
    shortest = max(MIN_BREAK_CELLS * cell, MIN_BREAK_FRACTION * (hi - lo))
    strips = max(1, int(round((hi - lo) / cell)))
    edges = np.linspace(lo, hi, strips + 1)
    which = np.clip(np.searchsorted(edges, d, side="right") - 1, 0, strips - 1)
    sums = np.bincount(which, weights=slope, minlength=strips)
    counts = np.bincount(which, minlength=strips)
    limits = [hi]
    plane_sum, plane_count, plane_strips = 0.0, 0, 0
    for k in range(strips - 1, -1, -1):
        if counts[k] == 0:
            plane_strips += 1
            continue
        strip_slope = sums[k] / counts[k]
        if plane_count and plane_strips * cell >= shortest - 1e-9 * cell:
            mean = plane_sum / plane_count
            if abs(strip_slope - mean) > threshold * abs(mean):
                limits.append(edges[k + 1])
                plane_sum, plane_count, plane_strips = 0.0, 0, 0
        plane_sum += sums[k]
        plane_count += counts[k]
        plane_strips += 1
    if len(limits) > 1 and limits[-1] - lo < shortest:
        limits.pop()
    limits.append(lo)
    return limits[::-1]


def assign_bands(d, limits) -> tuple:
    """The band of every cell (0 the lowest) and the limits without empty bands
    (an empty band joins the one below it)."""
    band = np.clip(np.searchsorted(limits, d, side="right") - 1, 0, len(limits) - 2)
    used = np.unique(band)
    kept = [limits[0]] + [limits[k + 1] for k in range(len(limits) - 1) if k in used]
    kept[-1] = limits[-1]
    band = np.clip(np.searchsorted(kept, d, side="right") - 1, 0, len(kept) - 2)
    return band, kept


def plane_table(band, limits, d, slope, xs, ys, cell_area) -> pd.DataFrame:
    """One row per plane, from the top: ID, UP (0 for the top plane), L, W, SL,
    X, Y, AREA (length units squared) and CELLS."""
    n = len(limits) - 1
    rows = []
    for k in range(n - 1, -1, -1):
        inside = band == k
        ident = n - k
        length = limits[k + 1] - limits[k]
        area = float(inside.sum()) * cell_area
        rows.append({"ID": ident, "UP": ident - 1, "L": length, "W": area / length,
                     "SL": float(np.mean(slope[inside])), "X": float(np.mean(xs[inside])),
                     "Y": float(np.mean(ys[inside])), "AREA": area,
                     "CELLS": int(inside.sum())})
    return pd.DataFrame(rows, columns=PLANE_COLUMNS)


def plane_polygons(ids, transform) -> dict:
    """Plane ID -> its cells as one (multi)polygon; ids is 0 outside the area."""
    from rasterio.features import shapes
    from shapely.geometry import shape
    from shapely.ops import unary_union

    parts = {}
    for geom, value in shapes(ids.astype("int32"), mask=ids > 0, transform=transform):
        parts.setdefault(int(value), []).append(shape(geom))
    return {ident: unary_union(p) for ident, p in sorted(parts.items())}
