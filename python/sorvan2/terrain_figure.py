"""The picture of a terrain case: the DEM's shaded relief, the drainage area's
outline, the planes coloured by slope with their IDs, and the outlet; drawn on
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


def finish_map(fig, ax, frame, cmap, norm, bar_label, system, title, outlet=None):
    """The drainage area's outline, the outlet (when known), the colour bar and
    axes in the DEM's coordinates."""
    import geopandas as gpd
    from shapely.ops import unary_union

    gpd.GeoSeries([unary_union(list(frame.geometry))]).plot(ax=ax, **AREA_STYLE)
    if outlet is not None:
        ax.plot(*outlet, **OUTLET_STYLE)
        ax.legend(loc="upper right", fontsize=9)
    bar = fig.colorbar(ScalarMappable(norm=norm, cmap=cmap), ax=ax, shrink=0.85)
    bar.set_label(bar_label)
    unit = "m" if system == "metric" else "ft"
    ax.set_xlabel(f"Easting ({unit})")
    ax.set_ylabel(f"Northing ({unit})")
    ax.ticklabel_format(useOffset=False, style="plain")
    ax.tick_params(axis="x", labelrotation=30)
    ax.set_aspect("equal")
    ax.set_title(title, fontsize=11)
    fig.tight_layout()


def terrain_figure(case):
    """Relief, drainage area, planes by slope with IDs, outlet."""
    t, frame = case.terrain, case.planes
    fig = _new_figure()
    fig.set_size_inches(8.0, 6.5)
    ax = fig.add_subplot(1, 1, 1)
    draw_relief(ax, t)
    slopes = frame["SL"].to_numpy(dtype=float)
    norm = value_norm(slopes)
    draw_polygons(ax, frame, slopes, SLOPE_MAP, norm)
    area = case.drainage_area
    unit = "ha" if t.dem.system == "metric" else "ac"
    size = area / 10000.0 if t.dem.system == "metric" else area / 43560.0
    finish_map(fig, ax, frame, SLOPE_MAP, norm, "Plane slope SL (m/m)", t.dem.system,
               f"{len(frame)} planes on a drainage area of {size:.3g} {unit}", t.outlet)
    return fig


def save_terrain_figure(case, path, dpi=DPI) -> Path:
    return _save(terrain_figure(case), Path(path), dpi)
