"""sorvan2-map: the results of a run on the planes of planes.gpkg (sorvan2-terrain),
joined by plane ID, as a GeoPackage and a map of one result.

Each plane gets, from its element block: rainfall, infiltration and outflow as
depths and volumes, the peak outflow and its time, and the runoff coefficient
(its outflow over the water it received, rain and inflow from the plane above);
from its microbial budget, the load it carried out (MCU) and the fraction of
what it received that did not leave; from its sediment budget, the sediment it
carried out and its net soil loss per area (what splash and flow erosion took
less what settled, over the plane's own area; negative where it gained soil),
empty for a plane that carries no sediment. Column names carry their unit
(rain_mm, rain_m3, sed_yield_kg, sed_loss_tha in a metric run; rain_in,
rain_ft3, sed_yield_lb, sed_loss_tonac in an English one)."""

from __future__ import annotations

from pathlib import Path

import numpy as np

from .run import load_run
from .units import plain_units

# (element-table column, name, kind of unit, what the map's colour bar says).
RESULTS = [
    ("rain_depth", "rain", "depth", "Rainfall"),
    ("rain_volume", "rain", "volume", "Rainfall volume"),
    ("infilt_depth", "infilt", "depth", "Infiltration"),
    ("infilt_volume", "infilt", "volume", "Infiltrated volume"),
    ("outflow_depth", "out", "depth", "Outflow depth over the contributing area"),
    ("outflow_volume", "out", "volume", "Outflow volume"),
    ("peak_flow", "peak", "discharge", "Peak outflow"),
    ("peak_time_min", "peak", "min", "Time of the peak outflow"),
]
# (budget column, name, unit, label).
MICROBIAL = [
    ("outlet", "mcu_load", "MCU", "Microbial load carried out"),
    ("kept_fraction", "mcu_kept", "-", "Fraction of the microbes received that stayed"),
]
# (name, kind of unit, label) of the sediment results.
SEDIMENT = [("sed_yield", "mass", "Sediment carried out"),
            ("sed_loss", "yield_area", "Net soil loss (negative: net deposition)")]
RUNOFF_COEF = ("runoff_coef", "-", "Runoff coefficient, outflow over rain and inflow")
DEFAULT_FIELD = "out_{depth}"
RESULTS_MAP = "RdYlBu_r"


def _suffix(unit: str) -> str:
    return unit.replace("/", "")


def result_columns(system: str) -> dict:
    """Column name -> (unit, label) of every result, in the run's units."""
    units = dict(plain_units(system), min="min")
    out = {}
    for _, stem, kind, label in RESULTS:
        out[f"{stem}_{_suffix(units[kind])}"] = (units[kind], label)
    out[RUNOFF_COEF[0]] = RUNOFF_COEF[1:]
    for _, name, unit, label in MICROBIAL:
        out[name] = (unit, label)
    for stem, kind, label in SEDIMENT:
        out[f"{stem}_{_suffix(units[kind])}"] = (units[kind], label)
    return out


def _sediment(results, ids, units):
    """Each plane's sediment carried out and net soil loss per area (the two
    SEDIMENT columns), NaN where it carries no sediment."""
    yields, losses = np.full(len(ids), np.nan), np.full(len(ids), np.nan)
    b = results.sediment_budgets
    if b is not None:
        net = b["splash_per_area"] + b["erosion_per_area"] - b["deposition_per_area"]
        for k, ident in enumerate(ids):
            if ident in b.index:
                yields[k], losses[k] = b.loc[ident, "out"], net[ident]
    names = [f"{stem}_{_suffix(units[kind])}" for stem, kind, _ in SEDIMENT]
    return dict(zip(names, (yields, losses)))


def read_planes(path):
    import geopandas as gpd

    try:
        frame = gpd.read_file(path)
    except Exception as exc:  # fiona's errors have no common base
        raise ValueError(f"cannot read the planes {path}: {exc}") from None
    if "ID" not in frame.columns:
        raise ValueError(f"{path} has no ID column: give the planes.gpkg that "
                         "sorvan2-terrain wrote")
    return frame


def join_results(run_dir, planes):
    """The planes (GeoDataFrame) with the results of the run in run_dir."""
    results = load_run(run_dir)
    system = results.units["system"]
    table = results.output.elements.set_index("element_id")
    missing = [int(i) for i in planes["ID"] if int(i) not in table.index]
    if missing:
        raise ValueError(f"the run in {run_dir} has no element block for plane "
                         f"{', '.join(map(str, missing))}: run the case that was written "
                         "with these planes, with a print option on every plane")
    units = dict(plain_units(system), min="min")
    out = planes.copy()
    rows = table.loc[[int(i) for i in planes["ID"]]]
    for column, stem, kind, _ in RESULTS:
        out[f"{stem}_{_suffix(units[kind])}"] = rows[column].to_numpy(dtype=float)
    received = (rows["rain_volume"] + rows["inflow_volume"]).to_numpy(dtype=float)
    with np.errstate(divide="ignore", invalid="ignore"):
        out[RUNOFF_COEF[0]] = np.where(received > 0, rows["outflow_volume"] / received,
                                       np.nan)
    budget = results.microbial_budget
    for column, name, _, _ in MICROBIAL:
        out[name] = [float(budget.loc[int(i), column]) if int(i) in budget.index else np.nan
                     for i in planes["ID"]]
    for name, values in _sediment(results, [int(i) for i in planes["ID"]], units).items():
        out[name] = values
    out.attrs["system"] = system
    out.attrs["title"] = results.title
    return out


def write_results(run_dir, planes_path, out_path):
    frame = join_results(run_dir, read_planes(planes_path))
    out = Path(out_path)
    if out.exists():
        out.unlink()
    frame.to_file(out, layer="results", driver="GPKG")
    return frame, out


def results_figure(frame, field=None):
    """The planes coloured by one result, with a colour bar in its unit."""
    from .plots import _new_figure
    from .terrain_figure import draw_polygons, finish_map, value_norm

    system = frame.attrs.get("system", "metric")
    columns = result_columns(system)
    field = field or DEFAULT_FIELD.format(**plain_units(system))
    if field not in columns:
        raise ValueError(f"--field {field!r} is not a result; give one of "
                         f"{', '.join(columns)}")
    unit, label = columns[field]
    values = frame[field].to_numpy(dtype=float)
    if np.all(np.isnan(values)):
        raise ValueError(f"the run has no {field} for any plane (no microbial budget?"
                         " no sediment?): choose another --field")
    fig = _new_figure()
    fig.set_size_inches(8.0, 6.5)
    ax = fig.add_subplot(1, 1, 1)
    norm = value_norm(values)
    draw_polygons(ax, frame, values, RESULTS_MAP, norm)
    finish_map(fig, ax, frame, RESULTS_MAP, norm, f"{label} ({unit})", system,
               frame.attrs.get("title") or "Results by plane")
    return fig


def map_run(run_dir, planes_path, out_path, figure=None, field=None) -> list:
    """Writes the results GeoPackage (and the figure); returns the paths."""
    from .plots import DPI, _save

    frame, out = write_results(run_dir, planes_path, out_path)
    written = [out]
    if figure:
        written.append(_save(results_figure(frame, field), Path(figure), DPI))
    return written
