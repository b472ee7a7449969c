"""The results of a run in two files that need no part of this package to read: a
tidy CSV (one value per row: time, element, variable, value, unit) of every time
series the run wrote and of the sediment budgets, and a NetCDF file of the same
series on an (element, time) grid with the element totals and the sediment
budgets, with CF-style metadata."""

from __future__ import annotations

import csv
import math
from pathlib import Path

import numpy as np

from .results_file import cell
from .run import RunResults, load_run
from .sediment_export import dataset_variables, tidy_rows, unit_of
from .units import plain_units

TIDY_COLUMNS = ["time_min", "element", "variable", "value", "unit"]

# Series of the hydrograph tables and of the microbial output: variable ->
# (kind of unit, long name).
HYDROGRAPH_SERIES = {
    "rainfall_rate": ("rate", "rainfall rate over the contributing area"),
    "outflow_rate": ("rate", "outflow as a depth rate over the contributing area"),
    "outflow": ("discharge", "outflow"),
    "sediment": ("sediment_rate", "sediment discharge at the outlet, all classes"),
}
MICROBIAL_SERIES = {
    "cum_runoff_volume": ("volume", "cumulative runoff volume out of the element"),
    "cum_runoff_depth": ("runoff_depth", "cumulative runoff over the contributing area"),
    "inflow_conc": ("concentration", "microbial concentration of the upstream inflow (Co)"),
    "outlet_conc": ("concentration", "microbial concentration at the outlet (Cn)"),
    "load_total": ("load", "cumulative microbial load carried out (FC total)"),
}
ELEMENT_TOTALS = {
    "contributing_area": ("area", "contributing area"),
    "peak_flow": ("discharge", "peak outflow"),
    "peak_time_min": ("min", "time of the peak outflow"),
    "rain_volume": ("volume", "rainfall volume less interception"),
    "infilt_volume": ("volume", "infiltrated volume"),
    "outflow_volume": ("volume", "outflow volume"),
    "error_percent": ("%", "water balance error"),
}
# Units as UDUNITS (and so CF) spells them.
UDUNITS = {"m": "m", "ft": "ft", "ha": "ha", "ac": "acre", "mm": "mm", "in": "in",
           "m3": "m3", "ft3": "ft3", "m3/s": "m3 s-1", "ft3/s": "ft3 s-1",
           "mm/h": "mm h-1", "in/h": "in h-1", "kg/s": "kg s-1", "lb/s": "lb s-1",
           "MCU/ml": "count ml-1", "MCU": "count", "0.001 ft": "0.001 ft", "min": "min",
           "%": "percent", "kg": "kg", "lb": "lb", "t/ha": "t ha-1",
           "ton/ac": "short_ton acre-1", "m/s": "m s-1", "ft/s": "ft s-1", "-": "1"}


def _unit(kind: str, system: str) -> str:
    units = plain_units(system)
    units.update(concentration="MCU/ml", load="MCU",
                 # The microbial output's depth column is volume x 1000 over the
                 # area whatever the units: mm in a metric run.
                 runoff_depth="mm" if system == "metric" else "0.001 ft")
    return units.get(kind, kind)


def _series(results: RunResults):
    """(element, variable, times, values) of every series of the run."""
    for ident in sorted(results.hydrographs):
        frame = results.hydrographs[ident]
        for variable in HYDROGRAPH_SERIES:
            if variable in frame:
                yield ident, variable, frame["time_min"].to_numpy(), frame[variable].to_numpy()
    for ident, frame in results.microbial.items():
        for variable in MICROBIAL_SERIES:
            yield ident, variable, frame["time_min"].to_numpy(), frame[variable].to_numpy()


def _kind(variable):
    return {**HYDROGRAPH_SERIES, **MICROBIAL_SERIES, **ELEMENT_TOTALS}[variable]


def write_tidy_csv(results: RunResults, path: Path) -> Path:
    system = results.units["system"]
    with open(path, "w", newline="", encoding="utf-8") as fh:
        w = csv.writer(fh, lineterminator="\n")
        w.writerow(TIDY_COLUMNS)
        for ident, variable, times, values in _series(results):
            unit = _unit(_kind(variable)[0], system)
            for t, v in zip(times, values):
                w.writerow([cell(float(t)), ident, variable, cell(float(v)), unit])
        for t, ident, variable, v, unit in tidy_rows(results):
            w.writerow([cell(t), ident, variable, cell(v), unit])
    return path


# CF standard names of the series that have one (a rain rate as a liquid water
# equivalent depth per time).
STANDARD_NAMES = {"rainfall_rate": "lwe_precipitation_rate"}
# Written where a value is missing (an element without such a series, a time
# without a row); read back as NaN.
FILL_VALUE = -9999.0
# The start of the event when none is given: the rainfall file has no date.
DEFAULT_START = "1970-01-01 00:00:00"


def _attrs(variable, system):
    unit = _unit(_kind(variable)[0], system)
    out = {"units": UDUNITS.get(unit, unit), "long_name": _kind(variable)[1]}
    if variable in STANDARD_NAMES:
        out["standard_name"] = STANDARD_NAMES[variable]
    return out


def _start_time(start) -> str:
    """The event's start as CF writes a reference time (YYYY-MM-DD hh:mm:ss)."""
    import pandas as pd

    try:
        stamp = pd.Timestamp(start if start is not None else DEFAULT_START)
    except (ValueError, TypeError):
        raise ValueError(f"start {start!r} is not a date and time such as "
                         "2024-05-01T14:30") from None
    if stamp is pd.NaT:
        raise ValueError(f"start {start!r} is not a date and time such as 2024-05-01T14:30")
    return stamp.strftime("%Y-%m-%d %H:%M:%S")


def dataset(results: RunResults, start=None):
    """The run as an xarray Dataset, a CF collection of time series: every
    series on (element, time), NaN where an element has no such series or no
    row at that time, and the element totals on (element). start: the date
    and time the event starts (text or datetime; default DEFAULT_START), the
    reference of the time axis, in minutes since it."""
    import xarray as xr

    system = results.units["system"]
    series = list(_series(results))
    ids = sorted({opt.element_id for opt in results.element_options} | {s[0] for s in series})
    times = np.unique(np.concatenate([s[2] for s in series])) if series else np.array([])
    where = {t: k for k, t in enumerate(times)}
    data = {}
    for ident, variable, t, v in series:
        grid = data.setdefault(variable, np.full((len(ids), len(times)), np.nan))
        grid[ids.index(ident), [where[x] for x in t]] = v
    ds = xr.Dataset({name: (("element", "time"), grid, _attrs(name, system))
                     for name, grid in data.items()},
                    coords={"element": ("element", np.array(ids, dtype=np.int32),
                                        {"long_name": "element identifier (ID)",
                                         "cf_role": "timeseries_id"}),
                            "time": ("time", times, {"axis": "T", "standard_name": "time",
                                                     "long_name": "time since the start "
                                                                  "of the event"})})
    # The times are minutes of the event: stated since its start, as CF and
    # xarray read a time axis.
    ds["time"].attrs.update(units=f"minutes since {_start_time(start)}",
                            calendar="proleptic_gregorian")
    blocks = results.output.elements.set_index("element_id")
    for name in ELEMENT_TOTALS:
        values = [float(blocks.loc[i, name]) if i in blocks.index else math.nan for i in ids]
        ds[name] = ("element", np.array(values), _attrs(name, system))
    _add_sediment(ds, results, ids, system)
    header = results.output.header
    ds.attrs.update({
        "Conventions": "CF-1.8", "featureType": "timeSeries", "title": results.title,
        "source": f"SORVAN2 Version {header['version'].strip()}",
        "history": f"written by sorvan2-export from {results.output.path}",
        "unit_system": system,
        "time_reference": "the start of the event" + ("" if start is not None else
                                                      f" ({DEFAULT_START} when none is "
                                                      "given: the rainfall file has no "
                                                      "date)")})
    for name in ds.data_vars:
        ds[name].encoding["_FillValue"] = FILL_VALUE
    return ds


def _add_sediment(ds, results, ids, system):
    """The sediment budgets on (element) and the class tables on (element,
    sediment_class), in a run that has them."""
    variables, classes = dataset_variables(results, ids)
    if classes is not None:
        ds.coords["sediment_class"] = ("sediment_class", classes,
                                       {"long_name": "particle class number"})
    for name, (dims, values, kind, long_name) in variables.items():
        unit = unit_of(kind, system)
        ds[name] = (dims, values, {"units": UDUNITS.get(unit, unit), "long_name": long_name})


def export_run(run_dir, csv_path=None, netcdf_path=None, start=None):
    """Write the tidy CSV and the NetCDF file of a run (its times in minutes
    since `start`, see dataset); returns their paths. The defaults sit beside
    the output file: <name>_tidy.csv and <name>.nc."""
    results = run_dir if isinstance(run_dir, RunResults) else load_run(run_dir)
    out = Path(results.output.path)
    csv_path = Path(csv_path) if csv_path else out.with_name(out.stem + "_tidy.csv")
    netcdf_path = Path(netcdf_path) if netcdf_path else out.with_suffix(".nc")
    ds = dataset(results, start)
    write_tidy_csv(results, csv_path)
    ds.to_netcdf(netcdf_path, engine="netcdf4")
    return csv_path, netcdf_path
