"""Reader of the microbial output file: for every element a header, one row per
time step with the cumulative runoff, the inflow and outlet concentrations and the
load carried out of the element, and the element's microbial budget."""

from __future__ import annotations

import operator
import re

from .fields import FloatRows, Lines, ParseError, field_end, integer, real

HEAD1 = " Time    Cum Runoff  Cum Runoff     Co            Cn        FC total"
# The unit heading of each unit system: the runoff depth is the volume times
# 1000 over the area, so thousandths of a foot in an English run; the
# concentrations are per millilitre in both.
HEAD2 = " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)"
HEAD2_ENGLISH = " (min)     (ft^3)  (0.001 ft)    (MCU/ml)      (MCU/ml)       (MCU)"
ROW_WIDTH = 6 + 12 + 12 + 3 * 14  # a row whose values all fit their fields
COLUMNS = ["time_min", "cum_runoff_volume", "cum_runoff_depth",
           "inflow_conc", "outlet_conc", "load_total"]
UNITS = {"time_min": "min", "cum_runoff_volume": "m^3", "cum_runoff_depth": "mm",
         "inflow_conc": "MCU/ml", "outlet_conc": "MCU/ml", "load_total": "MCU"}
UNITS_ENGLISH = UNITS | {"cum_runoff_volume": "ft^3", "cum_runoff_depth": "0.001 ft"}
_HEADINGS = {HEAD2: ("metric", UNITS), HEAD2_ENGLISH: ("english", UNITS_ENGLISH)}
# The fields of a row, (width, decimals): F6.1, F12.5, F12.5, then three G14.6
# cells (whose exponent form always fits). A value too wide for its field
# widens it and moves the later fields right.
_FIELDS = [(6, 1), (12, 5), (12, 5), (14, None), (14, None), (14, None)]

# The budget that ends an element's block: a heading, then one line per entry
# in this order, the label in columns 4-40 and a G14.6 cell in columns 41-54.
BUDGET_HEAD = " Microbial budget (MCU)"
BUDGET = {"released by the source": "released",
          "arrived from upstream": "arrived",
          "brought by the rain": "rain",
          "left at the outlet": "outlet",
          "decayed in the water": "decayed",
          "carried into the soil by infiltration": "infiltrated",
          "exchanged with the soil compartments": "exchanged",
          "dropped without transport": "dropped",
          "left on the plane": "stored",
          "fraction received that did not leave": "kept_fraction"}
BUDGET_UNITS = {name: "MCU" for name in BUDGET.values()} | {"kept_fraction": "1"}


# The columns of each field of a row whose values all fit their fields, each
# field then starting with a blank (see field_end): most rows.
_SPANS = []
for _width, _ in _FIELDS:
    _start = _SPANS[-1][1] if _SPANS else 0
    _SPANS.append((_start, _start + _width))
_FIELD_STARTS = operator.itemgetter(*(start for start, _ in _SPANS))
_BLANK_STARTS = (" ",) * len(_SPANS)


def _row(src: Lines, i: int) -> list:
    """The values of row i."""
    line = src[i]
    if len(line) == ROW_WIDTH and _FIELD_STARTS(line) == _BLANK_STARTS:
        return [real(src, i, line[a:b], name) for (a, b), name in zip(_SPANS, COLUMNS)]
    row, pos = [], 0
    for (width, decimals), name in zip(_FIELDS, COLUMNS):
        end = field_end(line, pos, width, decimals)
        row.append(real(src, i, line[pos:end], name))
        pos = end
    if len(line) != pos:
        raise src.error(i, f"row of {len(line)} columns, expected {pos}")
    return row


def _read_budget(src: Lines, i: int) -> tuple:
    """The budget whose heading is line i, and the index of the line after it."""
    budget = {}
    for k, (label, name) in enumerate(BUDGET.items(), start=1):
        line = src.get(i + k)
        if line is None:
            raise src.error(i + k, f"file ends where the budget line {label!r} was expected")
        if len(line) != 54 or line[:3] != "   " or line[3:40].rstrip() != label:
            raise src.error(i + k, f"expected the budget line {label!r}, found {line!r}")
        budget[name] = real(src, i + k, line[40:54], label)
    return budget, i + len(BUDGET) + 1


def _is_stop_record(src: Lines, i: int) -> bool:
    """Line i is the stop or error record that ends a stopped run's file: two
    empty lines, then " error - " and its text, and nothing after it."""
    return (src[i].startswith(" error - ") and i >= 2 and src[i - 1] == "" and src[i - 2] == ""
            and all(src[k] == "" for k in range(i + 1, len(src))))


def read_microbial_output(path) -> dict:
    """One DataFrame per element (see read_microbial_rows), by its identifier."""
    return {ident: rows.frame() for ident, rows in read_microbial_rows(path).items()}


def read_microbial_rows(path) -> dict:
    """One table of rows (FloatRows, read without pandas) per element, by the
    identifier in the element's header, in file order. Columns: time_min, cum_runoff_volume, cum_runoff_depth,
    inflow_conc (Co), outlet_conc (Cn), load_total (FC total). The units printed
    in the header are in each table's attrs["units"] (m^3 and mm in a metric
    run, ft^3 and 0.001 ft in an English one; MCU/ml in both) and the unit
    system in attrs["unit_system"]; the element's budget is in
    attrs["budget"] (see microbial_budget). A run that a stop signal ended
    leaves its whole elements and a stop line, which ends the reading; a file
    that ends inside an element raises ParseError."""
    src = Lines(path)
    tables = {}
    i, n = 0, len(src)
    while i < n:
        line = src[i]
        if line == "":
            i += 1
            continue
        if _is_stop_record(src, i):
            break
        m = re.match(r"^Plane Element(.{3,})$", line)
        if not m:
            raise src.error(i, f"expected an element header 'Plane Element' with a "
                               f"3-column identifier (wider when it needs more), found {line!r}")
        ident = integer(src, i, m.group(1), "element identifier")
        if ident in tables:
            raise src.error(i, f"a second header for element {ident}")
        if i == 0 or src[i - 1] != "":
            raise src.error(i, "an element header must follow an empty line")
        src.expect(i + 1, HEAD1, "the column heading")
        heading = src.get(i + 2)
        if heading not in _HEADINGS:
            src.expect(i + 2, HEAD2, "the unit heading (or the English one "
                                     f"{HEAD2_ENGLISH!r})")
        system, units = _HEADINGS[heading]
        i += 3
        rows = []
        while i < n and src[i] != "" and src[i] != BUDGET_HEAD:
            rows.append(_row(src, i))
            i += 1
        table = FloatRows(rows, COLUMNS, {"units": dict(units), "unit_system": system,
                                          "element_id": ident})
        if i >= n or src[i] != BUDGET_HEAD:
            raise src.error(i, f"element {ident} ends without its budget: the file was cut "
                               "inside the element (a run that a stop signal ends leaves "
                               "whole elements and its stop line)")
        table.attrs["budget"], i = _read_budget(src, i)
        tables[ident] = table
    if not tables:
        raise ParseError(path, 0, "the file holds no element")
    return tables


def microbial_budget(frames: dict):
    """The budgets of the elements of read_microbial_output as one table, one
    row per element that has one (index element_id), in MCU: released by the
    source, arrived from upstream, brought by the rain, left at the outlet,
    decayed in the water, carried into the soil by infiltration (infiltrated),
    exchanged with the soil compartments (net, negative where they gave back
    more), dropped by an element without transport, left on the plane
    (stored), and the fraction of what the element received (from upstream,
    with the rain, from its source) that did not leave (kept_fraction)."""
    import pandas as pd

    rows = {ident: f.attrs["budget"] for ident, f in frames.items() if f.attrs.get("budget")}
    table = pd.DataFrame.from_dict(rows, orient="index", columns=list(BUDGET.values()), dtype=float)
    table.index.name = "element_id"
    table.attrs["units"] = dict(BUDGET_UNITS)
    return table


def read_microbial_budget(path):
    """The budget table (microbial_budget) of a microbial output file."""
    return microbial_budget(read_microbial_output(path))
