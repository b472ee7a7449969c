"""The picture of a terrain case: the DEM's shaded relief (GRASS r.relief) with
the drainage area's outline and the outlet, and the planes coloured by slope
with their IDs; and the map of one result per plane (map_results.py). Drawn on
matplotlib's Agg canvas as plots.py draws."""

from __future__ import annotations

from pathlib import Path

import numpy as np
from matplotlib import colormaps
from matplotlib.colors import Normalize
from matplotlib.cm import ScalarMappable

from .plots import DPI, _new_figure, _save

SLOPE_MAP = "viridis_r"
OUTLET_STYLE = {"marker": "v", "markersize": 11, "color": "#b2182b",
                "markeredgecolor": "white", "linestyle": "none", "label": "Outlet"}
AREA_STYLE = {"edgecolor": "black", "facecolor": "none", "linewidth": 1.6}


def relief_extent(dem):
    w, s, e, n = dem.bounds
    return (w, e, s, n)


def draw_relief(ax, terrain):
    """The shaded relief in grey under everything else."""
    ax.imshow(terrain.relief, cmap="gray", extent=relief_extent(terrain.dem),
              interpolation="nearest", alpha=0.9)


def value_norm(values):
    """The colour scale of the values (widened a little when they are all one)."""
    values = np.asarray(values, dtype=float)
    lo, hi = float(np.nanmin(values)), float(np.nanmax(values))
    if not hi - lo > 1e-12 * max(abs(hi), 1.0):
        pad = 0.05 * abs(hi) or 1.0
        lo, hi = lo - pad, hi + pad
    return Normalize(lo, hi)


def draw_polygons(ax, frame, values, cmap, norm, label_ids=True):
    """The planes filled by value, with their ID at a point inside each."""
    colours = colormaps[cmap](norm(np.asarray(values, dtype=float)))
    frame.plot(ax=ax, color=colours, edgecolor="white", linewidth=0.8, alpha=0.7)
    if label_ids:
        for ident, geom in zip(frame["ID"], frame.geometry):
            p = geom.representative_point()
            ax.annotate(str(ident), (p.x, p.y), ha="center", va="center", fontsize=10,
                        fontweight="bold", color="black",
                        bbox={"boxstyle": "round,pad=0.15", "fc": "white", "alpha": 0.7,
                              "lw": 0})


def outline(ax, frame):
    """The drainage area's outline: the planes' union."""
    import geopandas as gpd
    from shapely.ops import unary_union

    gpd.GeoSeries([unary_union(list(frame.geometry))]).plot(ax=ax, **AREA_STYLE)


def map_axes(ax, system, title, outlet=None):
    """The outlet (when known) and axes in the DEM's coordinates."""
    if outlet is not None:
        ax.plot(*outlet, **OUTLET_STYLE)
        ax.legend(loc="upper right", fontsize=9)
    unit = "m" if system == "metric" else "ft"
    ax.set_xlabel(f"Easting ({unit})")
    ax.set_ylabel(f"Northing ({unit})")
    ax.ticklabel_format(useOffset=False, style="plain")
    ax.tick_params(axis="x", labelrotation=30)
    ax.set_aspect("equal")
    ax.set_title(title, fontsize=11)


def finish_map(fig, ax, frame, cmap, norm, bar_label, system, title, outlet=None):
    """Outline, outlet, colour bar and axes of a map of the planes by a value."""
    outline(ax, frame)
    bar = fig.colorbar(ScalarMappable(norm=norm, cmap=cmap), ax=ax, shrink=0.85)
    bar.set_label(bar_label)
    map_axes(ax, system, title, outlet)
    fig.tight_layout()


def terrain_figure(case):
    """Left, the shaded relief with the drainage area and the outlet; right, the
    planes by slope with their IDs on the relief."""
    t, frame = case.terrain, case.planes
    system = t.dem.system
    fig = _new_figure()
    fig.set_size_inches(12.0, 6.0)
    left = fig.add_subplot(1, 2, 1)
    draw_relief(left, t)
    outline(left, frame)
    area = case.drainage_area
    unit = "ha" if system == "metric" else "ac"
    size = area / 10000.0 if system == "metric" else area / 43560.0
    map_axes(left, system, f"Shaded relief and the drainage area ({size:.3g} {unit})",
             t.outlet)
    right = fig.add_subplot(1, 2, 2, sharex=left, sharey=left)
    draw_relief(right, t)
    slopes = frame["SL"].to_numpy(dtype=float)
    norm = value_norm(slopes)
    draw_polygons(right, frame, slopes, SLOPE_MAP, norm)
    finish_map(fig, right, frame, SLOPE_MAP, norm, "Plane slope SL (m/m)", system,
               "one plane" if len(frame) == 1 else f"{len(frame)} planes, plane 1 at the top",
               t.outlet)
    return fig


def save_terrain_figure(case, path, dpi=DPI) -> Path:
    return _save(terrain_figure(case), Path(path), dpi)
