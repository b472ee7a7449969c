"""The sediment parts of the output file: the sediment budget and class table that
a plane carrying sediment writes after its water balance, and the summary's
sediment yield per outlet. Masses are in kg or lb, masses per area in t/ha or
ton/ac (short tons per acre). The numbers are written in fields that a value
too wide widens, so the rows are read word by word."""

from __future__ import annotations

from .fields import integer, real
from .units import LABELS, units_of

BUDGET_TITLE = " Sediment budget:"
YIELD_TITLE = " Sediment Yield Summary:"
# Budget rows: name -> caption (16 columns). Splash, flow erosion, deposition and
# stored are per the plane's own area, arrived and out per its contributing area.
BUDGET_ROWS = {"splash": "        Splash: ", "erosion": "  Flow erosion: ",
               "deposition": "    Deposition: ", "arrived": "       Arrived: ",
               "out": "           Out: ", "stored": "        Stored: "}
ERROR_CAPTION = "         Error: "
ERROR_TAIL = " % of the largest term"
CLASS_COLUMNS = ["size_mm", "fraction", "settling_velocity", "yield", "yield_per_area"]
YIELD_COLUMNS = ["outlet", "area", "yield", "yield_per_area"]
_BLANK = (" ", "")


def _caption(label: str) -> str:
    return label.rjust(13)


def _class_heading(system: str) -> str:
    metric = system == "metric"
    return "  Class" + "".join(_caption(c) for c in (
        "Size mm", "Fraction", "Settl. m/s" if metric else "Settl.ft/s",
        "Yield kg" if metric else "Yield lb", "Yield t/ha" if metric else "Yield ton/ac"))


def _yield_heading(system: str) -> str:
    metric = system == "metric"
    return "   Outlet" + "".join(_caption(c) for c in (
        "Area ha" if metric else "Area ac", "Yield kg" if metric else "Yield lb",
        "Yield t/ha" if metric else "Yield ton/ac"))


def _blank(src, i, what):
    line = src.get(i)
    if line not in _BLANK:
        raise src.error(i, f"expected {what}, found {line!r}")


def _budget_row(src, i, caption, units):
    """(mass, mass per area) of one budget row."""
    line = src.get(i)
    if line is None or not line.startswith(caption):
        raise src.error(i, f"sediment budget row {caption.strip()!r} expected, found {line!r}")
    words = line[len(caption):].split()
    if len(words) != 4:
        raise src.error(i, f"sediment budget row {line!r}: expected mass, unit, mass per "
                           "area and unit")
    units.see(i, "mass", words[1])
    units.see(i, "yield_area", words[3])
    return (real(src, i, words[0], f"sediment {caption.strip(': ').lower()}"),
            real(src, i, words[2], "sediment mass per area"))


def read_budget(src, i, units):
    """The sediment budget whose title is line i: the budget (name -> mass,
    name_per_area -> mass per area, error_percent), the class rows and the index
    after the blank line that closes the class table."""
    budget = {}
    for k, (name, caption) in enumerate(BUDGET_ROWS.items(), start=1):
        budget[name], budget[f"{name}_per_area"] = _budget_row(src, i + k, caption, units)
    i += len(BUDGET_ROWS) + 1
    line = src.get(i) or ""
    if not (line.startswith(ERROR_CAPTION) and line.endswith(ERROR_TAIL)):
        raise src.error(i, f"sediment budget error row expected, found {line!r}")
    budget["error_percent"] = real(src, i, line[len(ERROR_CAPTION):-len(ERROR_TAIL)],
                                   "sediment budget error")
    _blank(src, i + 1, "the blank line after the sediment budget")
    i += 2
    if src.get(i) != _class_heading(units.system):
        raise src.error(i, f"sediment class heading {src.get(i)!r} not understood")
    classes = []
    i += 1
    while src.get(i) not in (*_BLANK, None):
        words = src[i].split()
        if len(words) != 1 + len(CLASS_COLUMNS):
            raise src.error(i, f"sediment class row {src[i]!r}: expected a class number "
                               f"and {len(CLASS_COLUMNS)} numbers")
        row = {"class": integer(src, i, words[0], "sediment class")}
        row.update({c: real(src, i, w, f"sediment class {c}")
                    for c, w in zip(CLASS_COLUMNS, words[1:])})
        classes.append(row)
        i += 1
    if not classes:
        raise src.error(i, "sediment class table without a class row")
    _blank(src, i, "the blank line after the sediment class table")
    return budget, classes, i + 1


def read_yield_summary(src, i, units):
    """The summary's sediment yield section whose title is line i: its rows
    (outlet, area, yield, yield_per_area; see yield_frame), one per outlet
    (outlet identifier) and the row of all outlets (outlet "All"), and the
    index after its last row."""
    _blank(src, i + 1, "the blank line under the sediment yield title")
    head = src.get(i + 2)
    system = next((s for s in ("metric", "english") if head == _yield_heading(s)), None)
    if system is None:
        raise src.error(i + 2, f"sediment yield heading {head!r} not understood")
    units.see(i + 2, "mass", LABELS[system]["mass"])
    rows = []
    i += 3
    while src.get(i) not in (*_BLANK, None):
        words = src[i].split()
        if len(words) != len(YIELD_COLUMNS):
            raise src.error(i, f"sediment yield row {src[i]!r}: expected an outlet and "
                               "three numbers")
        outlet = "All" if words[0] == "All" else integer(src, i, words[0], "outlet identifier")
        rows.append([outlet] + [real(src, i, w, f"outlet {c}")
                                for c, w in zip(YIELD_COLUMNS[1:], words[1:])])
        i += 1
    if not rows or rows[-1][0] != "All":
        raise src.error(i, "the sediment yield section ends without its row of all outlets")
    return rows, i


def yield_frame(rows: list, system: str):
    """The rows of read_yield_summary as one frame (outlet, area, yield,
    yield_per_area)."""
    import pandas as pd

    frame = pd.DataFrame(rows, columns=YIELD_COLUMNS)
    u = units_of(system)
    frame.attrs["units"] = {"area": u["area"], "yield": u["mass"],
                            "yield_per_area": u["yield_area"]}
    return frame


def budget_frame(budgets: dict, system: str):
    """element_id -> budget as one frame indexed by element_id; None for none."""
    if not budgets:
        return None
    import pandas as pd

    frame = pd.DataFrame.from_dict(budgets, orient="index")
    frame.index.name = "element_id"
    u = units_of(system)
    frame.attrs["units"] = {**{n: u["mass"] for n in BUDGET_ROWS},
                            **{f"{n}_per_area": u["yield_area"] for n in BUDGET_ROWS},
                            "error_percent": "%"}
    return frame


def class_frame(classes: dict, system: str):
    """element_id -> class rows as one frame (element_id, class, size_mm, ...);
    None for none."""
    rows = [{"element_id": e, **r} for e, rs in classes.items() for r in rs]
    if not rows:
        return None
    import pandas as pd

    frame = pd.DataFrame(rows, columns=["element_id", "class", *CLASS_COLUMNS])
    u = units_of(system)
    frame.attrs["units"] = {"size_mm": "mm", "fraction": "-", "settling_velocity": u["settling"],
                            "yield": u["mass"], "yield_per_area": u["yield_area"]}
    return frame
