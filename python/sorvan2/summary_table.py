"""The summary a reviewer asks for, per element and per outlet: contributing area,
rain and outflow on it, the runoff coefficient, the peak as a discharge and as a
rate over the contributing area, the time of the peak, the time to peak from the
start of the rain and the lag between the centroids of rain and outflow; as a
DataFrame, a CSV file and a markdown table.

The runoff coefficient is the outflow volume over the rain that fell on the
contributing area (the element and every element that drains into it). The time
to peak and the lag need the element's hydrograph table (print option 2 or 3):
they are empty for the others. The lag is the time between the centroid of the
element's rainfall rate and that of its outflow. A run with sediment adds each
element's sediment yield (kg or lb) and yield over its contributing area (t/ha
or ton/ac), empty for an element that carries no sediment."""

from __future__ import annotations

import math
from pathlib import Path

import numpy as np
import pandas as pd

from .run import RunResults, load_run
from .units import AXIS, units_of

COLUMNS = ["element_id", "kind", "contributing_area", "rain_depth", "rain_volume",
           "outflow_depth", "outflow_volume", "runoff_coefficient", "peak_flow",
           "peak_rate", "peak_time_min", "time_to_peak_min", "lag_min"]


def _units(system: str) -> dict:
    axis = AXIS[system]
    return {"contributing_area": axis["area"], "rain_depth": axis["depth"],
            "rain_volume": axis["volume"], "outflow_depth": axis["depth"],
            "outflow_volume": axis["volume"], "runoff_coefficient": "-",
            "peak_flow": axis["discharge"], "peak_rate": axis["rate"],
            "peak_time_min": "min", "time_to_peak_min": "min", "lag_min": "min"}


def _upstream(results: RunResults) -> dict:
    """Element identifier -> the identifier of the element its UP names."""
    from .case_tables import read_case

    planes = read_case(results.run_dir).planes
    if "UP" not in planes:
        return {}
    return {int(i): int(u) for i, u in planes["UP"].items()
            if isinstance(u, float) and not math.isnan(u)}


def _centroid(t, v) -> float:
    total = float(np.trapz(v, t))
    return float(np.trapz(v * t, t)) / total if total > 0 else math.nan


def _timing(frame) -> tuple:
    """Time to peak from the first rain and the lag of the centroids (min)."""
    if frame is None:
        return math.nan, math.nan
    t = frame["time_min"].to_numpy(float)
    q = frame["outflow"].to_numpy(float)
    rain = frame["rainfall_rate"].to_numpy(float)
    wet = np.nonzero(rain > 0)[0]
    if not len(wet) or not np.any(q > 0):
        return math.nan, math.nan
    peak = t[int(np.argmax(q))]
    # A rate holds from its time to the next: the hyetograph's centroid is that
    # of its steps.
    steps = np.diff(t)
    rain_centroid = float(np.sum(rain[:-1] * steps * (t[:-1] + steps / 2)) /
                          np.sum(rain[:-1] * steps)) if np.sum(rain[:-1] * steps) > 0 \
        else math.nan
    return float(peak - t[wet[0]]), _centroid(t, q) - rain_centroid


def summary(results) -> pd.DataFrame:
    """The reviewer's table of a run (RunResults or a run directory): one row per
    element block, then one per outlet when there are several and one for all
    outlets. attrs["units"] gives each column's unit."""
    if not isinstance(results, RunResults):
        results = load_run(results)
    blocks = results.output.elements
    up = _upstream(results)
    system = results.units["system"]
    rain = {}
    for _, b in blocks.iterrows():
        ident = int(b["element_id"])
        rain[ident] = float(b["rain_volume"]) + rain.get(up.get(ident), 0.0)
    rows = []
    for _, b in blocks.iterrows():
        ident = int(b["element_id"])
        ttp, lag = _timing(results.hydrographs.get(ident))
        area_rain = rain[ident]
        rows.append({"element_id": ident, "kind": "element",
                     "contributing_area": float(b["contributing_area"]),
                     "rain_depth": _depth(area_rain, float(b["contributing_area"]), system),
                     "rain_volume": area_rain,
                     "outflow_depth": float(b["outflow_depth"]),
                     "outflow_volume": float(b["outflow_volume"]),
                     "runoff_coefficient": float(b["outflow_volume"]) / area_rain
                     if area_rain > 0 else math.nan,
                     "peak_flow": float(b["peak_flow"]), "peak_rate": float(b["peak_rate"]),
                     "peak_time_min": float(b["peak_time_min"]),
                     "time_to_peak_min": ttp, "lag_min": lag})
    columns, units = list(COLUMNS), _units(system)
    if results.sediment_budgets is not None:
        _add_sediment(rows, results.sediment_budgets)
        columns += SEDIMENT_COLUMNS
        units.update(sediment_yield=units_of(system)["mass"],
                     sediment_yield_per_area=units_of(system)["yield_area"])
    rows += _outlet_rows(rows, up, system)
    frame = pd.DataFrame(rows, columns=columns)
    frame.attrs["units"] = units
    return frame


SEDIMENT_COLUMNS = ["sediment_yield", "sediment_yield_per_area"]
# Mass units in a tonne (metric) or a short ton (English).
MASS_PER_TON = {"metric": 1000.0, "english": 2000.0}


def _add_sediment(rows, budgets):
    for r in rows:
        ident = r["element_id"]
        has = ident in budgets.index
        r["sediment_yield"] = float(budgets.loc[ident, "out"]) if has else math.nan
        r["sediment_yield_per_area"] = (float(budgets.loc[ident, "out_per_area"]) if has
                                        else math.nan)


# Area unit in square length units, and length units in a depth unit.
AREA_SQ = {"metric": 1.0e4, "english": 43560.0}
DEPTH_PER_LENGTH = {"metric": 1000.0, "english": 12.0}


def _depth(volume: float, area: float, system: str) -> float:
    """A volume (cubic length units) as a depth over an area (ha or ac)."""
    sq = area * AREA_SQ[system]
    return volume / sq * DEPTH_PER_LENGTH[system] if sq > 0 else math.nan


def _outlet_rows(rows, up, system) -> list:
    """The outlets (elements no other element takes as UP), each and all."""
    taken = set(up.values())
    outlets = [r for r in rows if r["element_id"] not in taken]
    if len(outlets) < 2:
        return []
    out = [{**r, "kind": "outlet"} for r in outlets]
    area = sum(r["contributing_area"] for r in outlets)
    rain = sum(r["rain_volume"] for r in outlets)
    flow = sum(r["outflow_volume"] for r in outlets)
    scale = sum(r["outflow_depth"] * r["contributing_area"] for r in outlets)
    out.append({"element_id": None, "kind": "all outlets", "contributing_area": area,
                "rain_volume": rain, "outflow_volume": flow,
                "outflow_depth": scale / area if area else math.nan,
                "rain_depth": sum(r["rain_depth"] * r["contributing_area"] for r in outlets)
                / area if area else math.nan,
                "runoff_coefficient": flow / rain if rain else math.nan,
                "peak_flow": math.nan, "peak_rate": math.nan, "peak_time_min": math.nan,
                "time_to_peak_min": math.nan, "lag_min": math.nan})
    if "sediment_yield" in outlets[0]:
        total = sum(r["sediment_yield"] for r in outlets)
        out[-1].update(sediment_yield=total, sediment_yield_per_area=total
                       / MASS_PER_TON[system] / area if area else math.nan)
    return out


def _cell(value, column) -> str:
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    if column in ("element_id",):
        return str(int(value))
    if isinstance(value, str):
        return value
    if column == "runoff_coefficient":
        return f"{value:.3f}"
    return f"{value:.6g}"


def to_markdown(frame: pd.DataFrame) -> str:
    units = frame.attrs.get("units", {})
    head = [c if c not in units else f"{c} ({units[c]})" for c in frame.columns]
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join("---" if c in ("kind",) else "---:" for c in frame.columns) + "|"]
    for _, row in frame.iterrows():
        lines.append("| " + " | ".join(_cell(row[c], c) for c in frame.columns) + " |")
    return "\n".join(lines) + "\n"


def write_summary(run_dir, csv_path=None, md_path=None) -> list:
    """The summary of a run as CSV (a units row under the heading) and markdown,
    beside its output file by default (NAME_summary.csv, NAME_summary.md)."""
    results = load_run(run_dir)
    frame = summary(results)
    out = Path(results.run_dir) / results.run_file.out_file
    csv_path = Path(csv_path) if csv_path else out.with_name(out.stem + "_summary.csv")
    md_path = Path(md_path) if md_path else out.with_name(out.stem + "_summary.md")
    units = frame.attrs["units"]
    text = ",".join(frame.columns) + "\n" + ",".join(units.get(c, "-") for c in frame.columns)
    text += "\n" + "".join(",".join(_csv(row[c]) for c in frame.columns) + "\n"
                           for _, row in frame.iterrows())
    csv_path.write_text(text, encoding="utf-8")
    md_path.write_text(to_markdown(frame), encoding="utf-8")
    return [csv_path, md_path]


def _csv(value) -> str:
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    return repr(float(value)) if isinstance(value, float) else str(value)
