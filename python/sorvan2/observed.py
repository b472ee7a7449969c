"""Observed series and their fit to a run.

An observed file is a CSV file with a heading line: time in minutes in the first
column, then any of the columns outflow (the run's discharge unit), outlet_conc
(MCU/ml), load_total (cumulative load carried out, MCU), sediment (sediment
discharge, kg/s or lb/s) and sediment_yield (the event's sediment yield, kg or lb,
in one row of its column: its time does not matter), each of the last element
of the parameter file or, written outflow@3, of the element with that
identifier. An empty cell (or NA, NaN) is a gap: it is skipped and counted."""

from __future__ import annotations

import csv
import math
from dataclasses import dataclass

import numpy as np

from .metrics import LINEAR, LOG10, YIELD, objectives, yield_objectives

# Observed column -> (short name in the results, read in log space).
VARIABLES = {"outflow": ("flow", False), "outlet_conc": ("logconc", True),
             "load_total": ("load", False), "sediment": ("sed", False),
             "sediment_yield": ("yield", False)}
# Observed columns read from the microbial output, and from the hydrograph tables.
MICROBIAL_VARIABLES = ("outlet_conc", "load_total")
HYDROGRAPH_VARIABLES = ("outflow", "sediment")
GAP_TEXTS = {"", "na", "nan"}


@dataclass
class Series:
    variable: str        # outflow, outlet_conc or load_total
    element: int
    times: np.ndarray    # minutes, the rows without a gap
    values: np.ndarray
    gaps: int            # rows left out for an empty cell

    @property
    def prefix(self) -> str:
        return f"{VARIABLES[self.variable][0]}{self.element}"

    @property
    def log_space(self) -> bool:
        return VARIABLES[self.variable][1]

    @property
    def scalar(self) -> bool:
        """A total of the event (the yield), not a series in time."""
        return self.variable == "sediment_yield"

    def columns(self) -> list:
        names = YIELD if self.scalar else LOG10 if self.log_space else LINEAR
        return [f"{self.prefix}_{m}" for m in (*names, "n", "gaps")]


def _heading(path, text, default_element):
    name, _, element = text.strip().partition("@")
    if name not in VARIABLES:
        raise ValueError(f"{path}: column {text!r} is not one of {', '.join(VARIABLES)} "
                         "(optionally with @ and an element identifier, as outflow@3)")
    if not element:
        if default_element is None:
            raise ValueError(f"{path}: column {text!r} names no element: write "
                             f"{name}@ID, or give the element its columns without @ID "
                             "belong to")
        return name, default_element
    try:
        return name, int(element)
    except ValueError:
        raise ValueError(f"{path}: column {text!r}: {element!r} is not an element "
                         "identifier") from None


def _cell(path, line, column, text):
    if text.strip().lower() in GAP_TEXTS:
        return math.nan
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise ValueError(f"{path}, row {line}, column {column}: {text!r} is not a number "
                         "(leave the cell empty for a gap)")
    return value


def read_observed(path, default_element: int | None = None):
    """The observed values of a file as a tidy DataFrame (time_min, element,
    variable, value; gaps left out, attrs["gaps"] counts them per column).
    Columns without @ID belong to default_element (the tools give the last
    element of the parameter file); without it every column must name its
    element. Raises ValueError as read_observed_series."""
    import pandas as pd

    rows, gaps = [], {}
    for s in read_observed_series(path, default_element):
        gaps[f"{s.variable}@{s.element}"] = s.gaps
        rows += [(float(t), s.element, s.variable, float(v)) for t, v in zip(s.times, s.values)]
    frame = pd.DataFrame(rows, columns=["time_min", "element", "variable", "value"])
    frame.attrs["gaps"] = gaps
    return frame


def read_observed_series(path, default_element: int | None = None) -> list:
    """The observed series of a file, in column order. Raises ValueError naming
    the row and column of a cell that is neither a number nor a gap, and of a
    time that is missing or does not increase."""
    try:
        with open(path, newline="", encoding="utf-8") as fh:
            rows = [(k, r) for k, r in enumerate(csv.reader(fh), start=1) if r]
    except (OSError, UnicodeDecodeError) as exc:
        raise ValueError(f"{path}: cannot be read ({exc})") from None
    heading = rows[0][1] if rows else []
    columns = [_heading(path, h, default_element) for h in heading[1:]]
    yields_only = bool(columns) and all(v == "sediment_yield" for v, _ in columns)
    if len(rows) < (2 if yields_only else 3) or len(heading) < 2:
        raise ValueError(f"{path}: needs a heading line (time_min, then outflow, "
                         "outlet_conc, load_total, sediment or sediment_yield) and at "
                         "least two rows (one for yields alone)")
    if len(set(columns)) < len(columns):
        raise ValueError(f"{path}: a column is given twice")
    times, table = [], []
    for line, cells in rows[1:]:
        if len(cells) != len(heading):
            raise ValueError(f"{path}, row {line}: {len(cells)} cells, the heading has "
                             f"{len(heading)}")
        t = _cell(path, line, heading[0], cells[0])
        if math.isnan(t) or (times and t <= times[-1]):
            raise ValueError(f"{path}, row {line}: time {cells[0]!r} must be a number "
                             "above the time of the row before")
        times.append(t)
        table.append([_cell(path, line, h, c) for h, c in zip(heading[1:], cells[1:])])
    times, table = np.array(times), np.array(table)
    out = []
    for j, (variable, element) in enumerate(columns):
        keep = ~np.isnan(table[:, j])
        if variable == "sediment_yield" and keep.sum() != 1:
            raise ValueError(f"{path}: column {heading[j + 1]!r} holds {int(keep.sum())} "
                             "values: give the event's observed yield in one row and leave "
                             "the column's other cells empty")
        out.append(Series(variable, element, times[keep], table[keep, j],
                          int((~keep).sum())))
    return out


def check_observable(series, elements, path):
    """Every observed series names an element of the parameter file, and an
    observed outflow an element that writes its hydrograph table (print option
    2 or 3): found before any run, not after every member has failed.
    elements: the ElementOptions of the parameter file."""
    options = {e.element_id: e for e in elements}
    for s in series:
        e = options.get(s.element)
        if e is None:
            raise ValueError(f"{path}: column {s.variable}@{s.element}: the parameter file "
                             f"has no element {s.element} (it has "
                             f"{', '.join(str(i) for i in options)})")
        if s.variable in HYDROGRAPH_VARIABLES and e.print_option not in (2, 3):
            raise ValueError(f"{path}: column {s.variable}@{s.element}: element {s.element} "
                             f"writes no hydrograph table (PR = {e.print_option}): give it "
                             f"PR = 2 or 3 to fit its {s.variable}")
        if s.scalar and e.print_option == 0:
            raise ValueError(f"{path}: column {s.variable}@{s.element}: element {s.element} "
                             "writes no block (PR = 0), so no sediment budget: give it PR = 1")


def observed_for(path, base) -> list:
    """The observed series of a file for runs of a base case (case.BaseCase):
    columns without @ID belong to its last element, every series names an
    element that writes it, and every time lies within the run."""
    series = read_observed_series(path, base.element_ids[-1])
    check_observable(series, base.elements, path)
    first, last = observed_period(series)
    if first < 0 or last > base.duration_min:
        raise ValueError(f"{path}: times {first:g}-{last:g} min lie outside the run's "
                         f"0-{base.duration_min:g} min")
    return series


def observed_period(series) -> tuple:
    """First and last observed time of all series."""
    times = [s.times for s in series if len(s.times) and not s.scalar]
    if not times:
        return math.nan, math.nan
    return min(float(t[0]) for t in times), max(float(t[-1]) for t in times)


def simulated(run, variable: str, element: int):
    """Times (min) and values of a variable of an element of a run. The
    microbial rows start at the end of the first time step; the event starts
    with no concentration and no load, so time 0 holds 0. (Read from the
    run's tables without pandas: see RunResults.)"""
    if variable in HYDROGRAPH_VARIABLES:
        table = run.hydrograph_tables.get(element)
        if table is None:
            raise ValueError(f"element {element} writes no hydrograph table: give it "
                             f"PR = 2 or 3 to fit its {variable}")
        if variable not in table:
            raise ValueError(f"the hydrograph table of element {element} has no sediment "
                             "column: the run simulates no sediment (answer y on line 10 "
                             "of sor.fil)")
        return table.column("time_min"), table.column(variable)
    table = run.microbial_tables.get(element)
    if table is None:
        raise ValueError(f"element {element} has no rows in the microbial output")
    return (np.concatenate([[0.0], table.column("time_min")]),
            np.concatenate([[0.0], table.column(variable)]))


def simulated_yield(run, element: int) -> float:
    """The sediment the element carried out over the event (its budget's Out)."""
    budgets = run.output.budget_values
    if element not in budgets:
        raise ValueError(f"element {element} has no sediment budget in the output file: "
                         "give its block sediment keys (SPLASH, COHESION) in a run that "
                         "simulates sediment")
    return float(budgets[element]["out"])


def fit(run, series) -> dict:
    """The measures of every observed series against the run, the simulated
    values interpolated linearly to the observed times; of an observed yield,
    its relative error."""
    out = {}
    for s in series:
        if s.scalar:
            names = s.columns()
            out.update(yield_objectives(simulated_yield(run, s.element), float(s.values[0]),
                                        s.prefix))
            out[names[-2]], out[names[-1]] = 1, s.gaps
            continue
        t, v = simulated(run, s.variable, s.element)
        if len(s.times) and (s.times[0] < t[0] or s.times[-1] > t[-1]):
            raise ValueError(f"observed times {s.times[0]:g}-{s.times[-1]:g} min of "
                             f"{s.variable} lie outside the simulated {t[0]:g}-{t[-1]:g} min")
        sim = np.interp(s.times, t, v)
        values = objectives(sim, s.values, s.log_space) if len(s.times) >= 2 else {}
        names = s.columns()
        for name in names[:-2]:
            out[name] = values.get(name.rsplit("_", 1)[1], math.nan)
        out[names[-2]], out[names[-1]] = len(s.times), s.gaps
    return out
