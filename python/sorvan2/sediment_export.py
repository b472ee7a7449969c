"""The sediment budgets and class tables of a run in the tidy CSV and the NetCDF
file: event totals of each plane that carries sediment, in kg (lb in an English
run), and per particle class its size, fraction, settling velocity and yield."""

from __future__ import annotations

import numpy as np

from .units import plain_units

# Budget column -> (exported variable, kind of unit, long name).
BUDGET = {
    "splash": ("sediment_splash", "mass", "sediment detached by rain splash"),
    "erosion": ("sediment_erosion", "mass", "net sediment entrained by the flow "
                                            "below its transport capacity"),
    "deposition": ("sediment_deposition", "mass", "sediment settled out of the water"),
    "arrived": ("sediment_arrived", "mass", "sediment arrived from the plane above"),
    "out": ("sediment_out", "mass", "sediment carried out at the outlet (the yield)"),
    "stored": ("sediment_stored", "mass", "sediment in the water on the plane at the end"),
    "error_percent": ("sediment_error_percent", "%", "sediment budget error over its "
                                                     "largest term"),
}
# Class column -> (exported variable, kind of unit, long name).
CLASSES = {
    "size_mm": ("sediment_class_size", "mm", "particle diameter of the class"),
    "fraction": ("sediment_class_fraction", "-", "fraction of the parent soil"),
    "settling_velocity": ("sediment_class_settling_velocity", "settling",
                          "settling velocity of the class in still water"),
    "yield": ("sediment_class_yield", "mass", "sediment of the class carried out"),
    "yield_per_area": ("sediment_class_yield_per_area", "yield_area",
                       "class yield over the contributing area"),
}


def unit_of(kind: str, system: str) -> str:
    return plain_units(system).get(kind, kind)


def tidy_rows(results):
    """(time, element, variable, value, unit) of every budget value and class
    value; totals of the event, so their time is empty."""
    system = results.units["system"]
    budgets = results.output.sediment_budgets
    if budgets is not None:
        for ident, row in budgets.iterrows():
            for column, (name, kind, _) in BUDGET.items():
                yield None, ident, name, float(row[column]), unit_of(kind, system)
    classes = results.output.sediment_classes
    if classes is not None:
        for _, row in classes.iterrows():
            for column, (name, kind, _) in CLASSES.items():
                yield (None, int(row["element_id"]), f"{name}_{int(row['class'])}",
                       float(row[column]), unit_of(kind, system))


def dataset_variables(results, ids):
    """name -> (dims, values, kind of unit, long name) of the budgets on
    (element) and the class tables on (element, sediment_class), NaN where an
    element carries no sediment; empty for a run without sediment."""
    budgets = results.output.sediment_budgets
    classes = results.output.sediment_classes
    if budgets is None:
        return {}, None
    out = {}
    for column, (name, kind, long_name) in BUDGET.items():
        values = [float(budgets.loc[i, column]) if i in budgets.index else np.nan for i in ids]
        out[name] = (("element",), np.array(values), kind, long_name)
    n = int(classes["class"].max())
    for column, (name, kind, long_name) in CLASSES.items():
        grid = np.full((len(ids), n), np.nan)
        for _, row in classes.iterrows():
            grid[ids.index(int(row["element_id"])), int(row["class"]) - 1] = row[column]
        out[name] = (("element", "sediment_class"), grid, kind, long_name)
    return out, np.arange(1, n + 1, dtype=np.int32)
