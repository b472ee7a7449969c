"""Reader of the SORVAN2 output file: the run header, one block per element (peak
flow, soil water, water balance and, for print option 2, the hydrograph table),
the event summary and the tabular summary."""

from __future__ import annotations

import math
import re
from dataclasses import dataclass, field
from functools import cached_property

from .fields import FloatRows, Lines, ParseError, blanks, field_end, free_number, integer, real
from .sediment_report import (BUDGET_TITLE, YIELD_TITLE, budget_frame, class_frame,
                              read_budget, read_yield_summary, yield_frame)
from .units import LABELS, system_of, units_of

HEADER_LINES = 25

# Water-balance depth cell written where the divisor (an area) is not positive.
NO_DEPTH = "      ****"
# Depth-rate cell of a hydrograph row when the element has no contributing area.
NO_RATE = "**********"
FOOTNOTE = "                 [*: based on contributing area]"

KIND_NAMES = ["   Plane", " Channel", "   Pipe ", "   Pond ",
              "Compound", "  Inject", "  Urban ", "Overbank"]

VOLUME_LABELS = {
    "             Rainfall": "rainfall",
    "             Baseflow": "baseflow",
    "            Injection": "injection",
    " Initial pond storage": "initial_pond_storage",
    "   Plane infiltration": "plane_infiltration",
    " Channel infiltration": "channel_infiltration",
    "         Interception": "interception",
    "              Storage": "storage",
    "              Outflow": "outflow",
}

UNCONNECTED = " Input error - unconnected element: ID ="
ALL_OUTLETS = " All outlets:"
COURANT_NOTE = " Time step was adjusted to meet Courant condition"
MISMATCH_NOTE = " Time step is too large: element hydrographs are not well-represented!"
DISTRIBUTION = " Time step distribution (100,75,50%) = "
TABULAR_TITLE = " " * 20 + " Tabular Summary of Element Hydrologic Components"
BALANCE = " Error (Volume in - Volume out - Storage)"

_COUNT = re.compile(r"^(.{4}) elements Processed$")
_COUNT_MISMATCH = re.compile(
    r"^ Number of elements processed \[(.{4})\] does not equal NELE \[(.{4})\] in input file\. $")
_LABEL_ID = re.compile(r"^Plane Element *(\S+)$")
_OUTLET = re.compile(r"^ Outlet ID =(.{6}), contributing area = (\S+) (..)$")


@dataclass
class OutputFile:
    """Everything read from one output file.

    `elements` has one row per element block, in file order; `hydrographs` maps
    an element identifier to its print-option-2 table; `summary` and `tabular`
    are None when the file holds no event summary or no tabular summary (a run
    that stopped early, or a run without the tabular option); `fatal_error` is the
    text of the error record a stopped run leaves at the end of the file; `notes`
    are the other lines between the blocks (warnings), with their line numbers.

    A run that simulates sediment adds, for the planes that carry it,
    `sediment_budgets` (indexed by element_id: splash, erosion, deposition,
    arrived, out, stored, each also _per_area, and error_percent) and
    `sediment_classes` (element_id, class, size_mm, fraction,
    settling_velocity, yield, yield_per_area), and `sediment_yield` (outlet,
    area, yield, yield_per_area; the last row's outlet is "All") when its
    summary has the sediment yield section. They are None otherwise.

    The frames are made (and pandas imported) when first asked for; the values
    they are made of are read without pandas: `element_rows` (a dict per
    block, the columns of `elements`), `hydrograph_tables` (FloatRows),
    `budget_values` (element_id -> budget dict), so that an ensemble member's
    worker reads its outputs without pandas."""
    path: str
    header: dict
    units: dict
    element_rows: list
    system: str = "metric"
    hydrograph_tables: dict = field(default_factory=dict)
    summary_values: tuple | None = None   # (volume rows, attrs, unit system)
    tabular_values: tuple | None = None   # (rows, columns, unit system)
    fatal_error: str | None = None
    notes: list = field(default_factory=list)
    budget_values: dict = field(default_factory=dict)
    class_values: dict = field(default_factory=dict)
    yield_rows: list | None = None

    @cached_property
    def elements(self):
        return _elements_frame(self.element_rows, self.system)

    @cached_property
    def hydrographs(self) -> dict:
        return {ident: t.frame() for ident, t in self.hydrograph_tables.items()}

    @cached_property
    def summary(self):
        return None if self.summary_values is None else _summary_frame(*self.summary_values)

    @cached_property
    def tabular(self):
        return None if self.tabular_values is None else _tabular_frame(*self.tabular_values)

    @cached_property
    def sediment_budgets(self):
        return budget_frame(self.budget_values, self.system)

    @cached_property
    def sediment_classes(self):
        return class_frame(self.class_values, self.system)

    @cached_property
    def sediment_yield(self):
        return None if self.yield_rows is None else yield_frame(self.yield_rows, self.system)


# ---------------------------------------------------------------- run header

_HEADER = [
    (0, " SORVAN2 Version ", "version"),
    (2, " Title: ", "title"),
    (4, " Parameter File Used....... ", "parameter_file"),
    (5, " Rainfall File Used........ ", "rainfall_file"),
    (7, " Length of Run, minutes.... ", "duration_text"),
    (8, " Time Step, minutes........ ", "time_step_text"),
    (9, " Use Courant criteria?..... ", "courant"),
    (10, " Simulate Sed. Transport?.. ", "sediment"),
    (11, " Multiplier file (if any).. ", "multiplier_answer"),
    (12, " Tabular Summary?.......... ", "tabular_summary"),
    (13, " API Initializing?......... ", "api"),
    (15, " Multipliers Used:", None),
    (17, " Saturated Conductivity... ", "ks"),
    (18, " Manning n................ ", "rough"),
    (19, " CV of Ksat............... ", "cv"),
    (20, " Capillary Drive Coeff.... ", "g"),
    (21, " Intercepted Depth........ ", "intercept"),
    (22, " Sediment Cohesion Coeff.. ", "cohesion"),
    (23, " Sediment Splash Coeff.... ", "splash"),
]
_HEADER_EMPTY = (1, 3, 6, 14, 16, 24)


def read_header(src: Lines) -> dict:
    """The run header: file names, run options and the seven multipliers used."""
    if len(src) == 0:
        raise ParseError(src.path, 0, "the file is empty: the run stopped before "
                                      "writing its header")
    texts = {}
    for i, prefix, key in _HEADER:
        line = src.get(i)
        if line is None:
            raise src.error(i, "file ends inside the run header")
        if not line.startswith(prefix):
            raise src.error(i, f"run header: expected a line starting {prefix!r}, "
                               f"found {line!r}")
        if key is not None:
            texts[key] = line[len(prefix):].rstrip()
    for i in _HEADER_EMPTY:
        src.expect(i, "", "the empty line of the run header")
    header = {k: texts[k] for k in ("version", "title", "parameter_file",
                                    "rainfall_file", "multiplier_answer", "api")}
    for key, what in (("duration_text", "run length"), ("time_step_text", "time step")):
        value = free_number(texts[key])
        if value is None:
            raise src.error(7 if key == "duration_text" else 8,
                            f"run header: {what} {texts[key]!r} is not a number")
        header[key.replace("_text", "_min")] = value
    for key in ("courant", "sediment", "tabular_summary"):
        header[key] = texts[key][:1] in ("y", "Y")
    mults = {}
    for i, _prefix, key in _HEADER[-7:]:
        value = free_number(texts[key])
        if value is None:
            raise src.error(i, f"run header: multiplier {texts[key]!r} is not a number")
        mults[key] = value
    header["multipliers"] = mults
    return header


# ---------------------------------------------------------------- element blocks

class _Units:
    """Collects the unit system implied by every label met, and insists on one."""

    def __init__(self, src):
        self.src = src
        self.system = None

    def see(self, i, kind, label):
        system = system_of(kind, label)
        if system is None:
            raise self.src.error(i, f"unknown {kind} label {label!r}")
        if self.system is None:
            self.system = system
        elif system != self.system:
            raise self.src.error(i, f"{kind} label {label!r} is {system} but earlier "
                                    f"labels are {self.system}")


def _num_token(src, i, line, pos, what):
    """A number written without leading blanks (num() of the reports) starting at
    column pos+1 and ending at the next blank; returns (value, end position)."""
    end = line.find(" ", pos)
    if end < 0:
        end = len(line)
    return real(src, i, line[pos:end], what), end


def _expect_at(src, i, line, pos, text, what):
    if line[pos:pos + len(text)] != text:
        raise src.error(i, f"{what}: expected {text!r} at column {pos + 1}, "
                           f"found {line[pos:pos + len(text)]!r}")
    return pos + len(text)


def _peak_line(src, i, units):
    line = src[i]
    pos = _expect_at(src, i, line, 0, " Peak flow = ", "peak line")
    peak, pos = _num_token(src, i, line, pos, "peak flow")
    pos = _expect_at(src, i, line, pos, " ", "peak line")
    label = line[pos:pos + 7]
    units.see(i, "discharge", label)
    pos = _expect_at(src, i, line, pos + 7, " ", "peak line")
    rate = float("nan")
    if line[pos:pos + 1] == "(":
        rate, pos = _num_token(src, i, line, pos + 1, "peak rate")
        pos = _expect_at(src, i, line, pos, " ", "peak line")
        units.see(i, "rate", line[pos:pos + 5])
        pos = _expect_at(src, i, line, pos + 5, ")", "peak line")
    pos = _expect_at(src, i, line, pos, " at ", "peak line")
    t, pos = _num_token(src, i, line, pos, "peak time")
    pos = _expect_at(src, i, line, pos, " min ", "peak line")
    if pos != len(line):
        raise src.error(i, f"peak line: unexpected text {line[pos:]!r}")
    return peak, rate, t


_SOIL_HEAD = " " * 43 + "theta   rel.sat."
_SOIL = [("init", "  surface initial water content =         "),
         ("wp", "  estimated wilting point water content = "),
         ("fc", "  estimated field capacity =              ")]
_SAT = "           Upper soil saturated with "
_LOWER = " Infiltration into lower layer of "
_BALANCE = [("rain", "   Rain: ", ""), ("inflow", " Inflow: ", "marker"),
            ("infilt", " Infilt: ", "   "), ("stored", " Stored: ", ""),
            ("outflow", "    Out: ", "marker")]


def _water_balance(src, i, row, units):
    """The water-balance lines and the error line from line i into the row;
    returns the index of the error line."""
    marker = None
    for key, caption, tail in _BALANCE:
        line = src.get(i)
        if line is None or not line.startswith(caption):
            raise src.error(i, f"water-balance line {caption.strip()!r} expected, "
                               f"found {line!r}")
        row[f"{key}_volume"] = real(src, i, line[9:19], f"{key} volume")
        blanks(src, i, 19, 20, "water-balance line")
        units.see(i, "volume", line[20:25])
        blanks(src, i, 25, 26, "water-balance line")
        row[f"{key}_depth"] = real(src, i, line[26:36], f"{key} depth", undefined=NO_DEPTH)
        blanks(src, i, 36, 37, "water-balance line")
        units.see(i, "depth", line[37:39])
        rest = line[39:]
        if tail == "marker":
            if rest not in (" ", "*"):
                raise src.error(i, f"water-balance line: marker {rest!r} is not ' ' or '*'")
            if marker is not None and rest != marker:
                raise src.error(i, "the Inflow and Out lines carry different markers")
            marker = rest
        elif rest != tail:
            raise src.error(i, f"water-balance line: unexpected ending {rest!r}")
        i += 1
    line = src.get(i)
    end = field_end(line or "", 9, 10)
    if line is None or not line.startswith("  Error: ") or line[end:end + 2] != " %":
        raise src.error(i, f"error line expected, found {line!r}")
    row["error_percent"] = real(src, i, line[9:end], "error percent")
    rest = line[end + 2:]
    if rest not in ("", FOOTNOTE) or (rest == FOOTNOTE) != (marker == "*"):
        raise src.error(i, f"error line: ending {rest!r} does not match the "
                           f"contributing-area marker {marker!r}")
    row["contributing_marker"] = marker == "*"
    return i


def _element_block(src, b, units):
    """The element block whose leading blank line is line b. Returns the row of
    the element table, the hydrograph table or None, the sediment budget and
    class rows or None, and the index after it."""
    row = {"line": b + 2}
    src.expect(b, " ", "the blank line that opens an element block")
    label = src[b + 1][1:].rstrip()
    if src[b + 1][:1] != " " or len(src[b + 1]) != 21:
        raise src.error(b + 1, f"element label line {src[b + 1]!r} is not 21 columns")
    m = _LABEL_ID.match(label)
    if not m:
        raise src.error(b + 1, f"element label {label!r} is not 'Plane Element' "
                               "with an identifier")
    row["element_id"] = integer(src, b + 1, m.group(1), "element identifier")
    row["label"] = label
    src.expect(b + 2, " ", "the blank line after the element label")
    i = b + 3
    line = src[i]
    m = re.match(r"^ Contributing area = (\S+) (..)$", line)
    if not m:
        raise src.error(i, f"contributing-area line {line!r} not understood")
    row["contributing_area"] = real(src, i, m.group(1), "contributing area")
    units.see(i, "area", m.group(2))
    src.expect(i + 1, " ", "the blank line after the contributing area")
    i += 2
    for key, _ in _SOIL:
        row[f"{key}_theta"] = row[f"{key}_relsat"] = float("nan")
    if src.get(i) == _SOIL_HEAD:
        for k, (key, prefix) in enumerate(_SOIL, start=1):
            line = src.get(i + k)
            if line is None or not line.startswith(prefix) or len(line) != 57:
                raise src.error(i + k, f"soil water line {line!r} not understood")
            row[f"{key}_theta"] = real(src, i + k, line[42:48], f"{key} water content")
            blanks(src, i + k, 48, 51, "soil water line")
            row[f"{key}_relsat"] = real(src, i + k, line[51:57], f"{key} relative saturation")
        i += 4
    src.expect(i, " ", "the blank line before the peak line")
    i += 1
    if src.get(i) is None:
        raise src.error(i, "file ends before the peak line")
    row["peak_flow"], row["peak_rate"], row["peak_time_min"] = _peak_line(src, i, units)
    src.expect(i + 1, " ", "the blank line after the peak line")
    i += 2
    row["sat_depth"] = row["sat_time_min"] = row["lower_depth"] = float("nan")
    line = src.get(i) or ""
    if line.startswith(_SAT):
        if len(line) != 63 or line[43:44] != " " or line[46:51] != ". at " \
                or line[57:] != " min. ":
            raise src.error(i, f"saturation line {line!r} not understood")
        row["sat_depth"] = real(src, i, line[37:43], "saturated depth")
        units.see(i, "depth", line[44:46])
        row["sat_time_min"] = real(src, i, line[51:57], "saturation time")
        src.expect(i + 1, " ", "the blank line after the saturation line")
        i += 2
        line = src.get(i) or ""
    if line[6:7] == " " and line[9:43] == _LOWER:
        if len(line) != 51 or line[43:] not in KIND_NAMES:
            raise src.error(i, f"lower-layer line {line!r} not understood")
        row["lower_depth"] = real(src, i, line[0:6], "lower-layer infiltration")
        units.see(i, "depth", line[7:9])
        src.expect(i + 1, " ", "the blank line after the lower-layer line")
        i += 2
    i = _water_balance(src, i, row, units)
    src.expect(i + 1, " ", "the blank line after the error line")
    i += 2
    sediment = None
    if src.get(i) == BUDGET_TITLE:
        *sediment, i = read_budget(src, i, units)
    table = None
    if (src.get(i) or "").startswith("  Elapsed Time"):
        table, i = _output_table(src, i, units, rate_defined=not math.isnan(row["peak_rate"]))
    row["hydrograph_in_output"] = table is not None
    return row, table, sediment, i


_TABLE_HEAD = "  Elapsed Time      Rainfall      Outflow      Outflow      Total Sediment"


def _output_table(src, i, units, rate_defined):
    """The print-option-2 hydrograph table starting at line i."""
    head = src[i]
    if head == _TABLE_HEAD[:54]:
        sediment = False
    elif head == _TABLE_HEAD:
        sediment = True
    else:
        raise src.error(i, f"hydrograph table heading {head!r} not understood")
    line = src.get(i + 1) or ""
    width = 74 if sediment else 54
    if len(line) != width or not line.startswith(" " * 11 + "min" + " " * 9):
        raise src.error(i + 1, f"hydrograph unit line {line!r} not understood")
    units.see(i + 1, "rate", line[23:28])
    blanks(src, i + 1, 28, 36, "hydrograph unit line")
    units.see(i + 1, "rate", line[36:41])
    blanks(src, i + 1, 41, 47, "hydrograph unit line")
    units.see(i + 1, "discharge", line[47:54])
    if sediment:
        blanks(src, i + 1, 54, 70, "hydrograph unit line")
        units.see(i + 1, "sediment_rate", line[70:74])
    src.expect(i + 2, " ", "the blank line under the hydrograph heading")
    i += 3
    rows = []
    while True:
        line = src.get(i)
        if line is None or line == "":
            raise src.error(i, "file ends inside a hydrograph table (no closing blank line): "
                               "the file was cut inside the element's block")
        if line == " ":
            break
        if len(line) != width:
            raise src.error(i, f"hydrograph row of {len(line)} columns, expected {width}")
        blanks(src, i, 0, 4, "hydrograph row")
        blanks(src, i, 14, 18, "hydrograph row")
        blanks(src, i, 28, 31, "hydrograph row")
        blanks(src, i, 41, 44, "hydrograph row")
        r = [real(src, i, line[4:14], "time"),
             real(src, i, line[18:28], "rainfall rate"),
             real(src, i, line[31:41], "outflow rate",
                  undefined=None if rate_defined else NO_RATE),
             real(src, i, line[44:54], "outflow")]
        if sediment:
            blanks(src, i, 54, 64, "hydrograph row")
            r.append(real(src, i, line[64:74], "sediment"))
        rows.append(r)
        i += 1
    return hydrograph_rows(rows, sediment, units.system, "output file"), i + 1


def hydrograph_rows(rows, sediment, system, source) -> FloatRows:
    """The rows of a hydrograph table with its columns and the attrs of its
    frame (units, and source: where the table was read)."""
    cols = ["time_min", "rainfall_rate", "outflow_rate", "outflow"]
    if sediment:
        cols.append("sediment")
    u = units_of(system)
    return FloatRows(rows, cols, {"units": {"time_min": "min", "rainfall_rate": u["rate"],
                                            "outflow_rate": u["rate"],
                                            "outflow": u["discharge"],
                                            "sediment": u["sediment_rate"]},
                                  "source": source})


# ---------------------------------------------------------------- event summary

def _is_summary_line(line):
    return (line == " Event Volume Summary:" or line.startswith(UNCONNECTED)
            or _COUNT.match(line) is not None or _COUNT_MISMATCH.match(line) is not None)


def _volume_row(src, i, first, units, pending_stars):
    """One row of the event volume summary: label, depth cell, units on the
    first row, volume cell. A value too wide for its cell widens it and moves
    the rest of the row right."""
    line = src[i]
    blanks(src, i, 21, 23, "volume row")
    pos = field_end(line, 23, 10)
    depth_cell = line[23:pos]
    if depth_cell == "**********":
        depth = float("nan")
        pending_stars.append(i)
    else:
        depth = real(src, i, depth_cell, "volume depth")
    if first:
        if line[pos:pos + 1] != " " or line[pos + 3:pos + 8] != " " * 5:
            raise src.error(i, f"volume row: unit columns {line[pos:pos + 8]!r} not understood")
        units.see(i, "depth", line[pos + 1:pos + 3])
    else:
        blanks(src, i, pos, pos + 8, "volume row")
    pos += 8
    end = field_end(line, pos, 10)
    volume = real(src, i, line[pos:end], "volume")
    if first:
        if line[end:end + 1] != " ":
            raise src.error(i, "volume row: blank expected before the volume label")
        units.see(i, "volume", line[end + 1:end + 6])
        end += 6
    if len(line) != end:
        raise src.error(i, f"volume row of {len(line)} columns, expected {end}")
    return {"component": VOLUME_LABELS[line[:21]], "depth": depth, "volume": volume}


def _summary(src, i, units):
    """The event summary from line i to the end of the file, the tabular
    summary when it follows and the sediment yield section when there is one."""
    info = {"unconnected_elements": [], "elements_processed": None, "nele": None,
            "balance_error_percent": None, "balance_error_text": None,
            "courant_adjusted": False, "hydrograph_mismatch": False,
            "time_step_distribution_min": None, "total_area": None, "outlets": []}
    volumes = []     # rows of the event's volumes (of all outlets when there are several)
    block = volumes  # rows of the block being read: the event's, or one outlet's
    pending_stars = []
    tabular = yields = None
    n = len(src)
    while i < n:
        line = src[i]
        if line in (" ", ""):
            i += 1
            continue
        if line.startswith(UNCONNECTED):
            if len(line) != 46:
                raise src.error(i, f"unconnected-element line {line!r} not understood")
            info["unconnected_elements"].append(
                integer(src, i, line[40:46], "unconnected element identifier"))
        elif _COUNT.match(line):
            info["elements_processed"] = integer(src, i, line[:4], "element count")
        elif _COUNT_MISMATCH.match(line):
            m = _COUNT_MISMATCH.match(line)
            info["elements_processed"] = integer(src, i, m.group(1), "element count")
            info["nele"] = integer(src, i, m.group(2), "NELE")
        elif line == " Event Volume Summary:":
            pass
        elif _OUTLET.match(line):
            m = _OUTLET.match(line)
            outlet = {"id": integer(src, i, m.group(1), "outlet identifier"),
                      "contributing_area": real(src, i, m.group(2), "outlet contributing area"),
                      "volumes": []}
            units.see(i, "area", m.group(3))
            info["outlets"].append(outlet)
            block = outlet["volumes"]
        elif line == ALL_OUTLETS:
            block = volumes
        elif line[:21] in VOLUME_LABELS:
            block.append(_volume_row(src, i, not block, units, pending_stars))
        elif line.startswith(BALANCE):
            rest = line[len(BALANCE):]
            m = re.match(r"^ = (\d{1,3}) percent(!{0,3})$", rest)
            if rest == " < 1 percent":
                info["balance_error_percent"] = 0
            elif m:
                info["balance_error_percent"] = int(m.group(1))
            else:
                raise src.error(i, f"balance error line {line!r} not understood")
            info["balance_error_text"] = rest.strip()
        elif line == COURANT_NOTE:
            info["courant_adjusted"] = True
        elif line == MISMATCH_NOTE:
            info["hydrograph_mismatch"] = True
        elif line.startswith(DISTRIBUTION):
            rest = line[len(DISTRIBUTION):]
            if not rest.endswith(" min"):
                raise src.error(i, f"time-step distribution {line!r} not understood")
            info["time_step_distribution_min"] = [
                real(src, i, cell, "time step") for cell in rest[:-4].split(", ")]
        elif line.startswith(" Total watershed area = "):
            m = re.match(r"^ Total watershed area = (\S+) (..)$", line)
            if not m:
                raise src.error(i, f"total-area line {line!r} not understood")
            info["total_area"] = real(src, i, m.group(1), "total watershed area")
            units.see(i, "area", m.group(2))
        elif line == YIELD_TITLE:
            yields, i = read_yield_summary(src, i, units)
            continue
        elif line == TABULAR_TITLE:
            tabular, i = _tabular(src, i, units)
            continue
        else:
            raise src.error(i, f"event summary: line {line!r} not understood")
        i += 1
    if pending_stars and not (info["total_area"] == 0.0):
        raise src.error(pending_stars[0], "volume depth: field of asterisks "
                                          "(a value too wide for its column)")
    return (volumes, info, units.system), tabular, yields


def _summary_frame(volumes, info, system):
    """The event summary's frame: its volume rows, the other facts in attrs."""
    import pandas as pd

    frame = pd.DataFrame(volumes, columns=["component", "depth", "volume"])
    frame.attrs.update(info)
    if system:
        u = units_of(system)
        frame.attrs["units"] = {"depth": u["depth"], "volume": u["volume"],
                                "total_area": u["area"]}
    return frame


# ---------------------------------------------------------------- tabular summary

# (column name, first heading cell, second, third (None: unit label), B)
_TAB_COLS = [
    ("area", "Element  ", " Area    ", "area_sq", 7),
    ("contributing_area", "Cumulated", "  Area   ", "area_sq", 9),
    ("inflow_volume", " Inflow  ", " " * 9, "volume", 8),
    ("rain_volume", "Rainfall ", " " * 9, "volume", 8),
    ("outflow_volume", "Outflow  ", " " * 9, "volume", 8),
    ("peak_rate", " Peak    ", " Flow    ", "rate", 6),
    ("infilt_volume", " Total   ", " Infil   ", "volume", 7),
    ("init_theta", "Initial  ", " Water   ", "Content  ", 7),
]
_TAB_SUBSOIL = ("subsoil_infil_depth", "Subsoil  ", " Infil.  ", "depth", 7)
_TAB_SEDIMENT = ("sediment_yield", "Sediment ", " Yield   ", "mass", 8)


def _third_cell(kind, system):
    labels = LABELS[system]
    if kind == "area_sq":
        return "  " + labels["area_sq"] + "   "
    if kind in ("volume", "rate"):
        return " " + labels[kind] + "   "
    if kind in ("depth", "mass"):
        return "   " + labels[kind] + "    "
    return kind


def _tabular(src, i, units):
    """The tabular summary whose title is line i; returns the frame and the index
    after its last row."""
    src.expect(i + 1, "", "the empty line under the tabular summary title")
    h = i + 2
    heads = [src.get(h + k) for k in range(3)]
    if None in heads:
        raise src.error(h, "file ends inside the tabular summary heading")
    captions = ["   ID  Element", "        Type  ", " " * 14]
    for k in range(3):
        if heads[k][:14] != captions[k]:
            raise src.error(h + k, f"tabular heading caption {heads[k][:14]!r} not understood")
    # Column positions from the first heading row: each heading cell is S blanks
    # and the first B characters of its heading text.
    columns = list(_TAB_COLS)
    for opt in (_TAB_SUBSOIL, _TAB_SEDIMENT):
        if opt[1][:opt[4]].strip() in heads[0][14:]:
            columns.append(opt)
    cols, pos = [], 14
    for name, c1, c2, c3, b in columns:
        text = c1[:b]
        lead = len(text) - len(text.lstrip(" "))
        at = heads[0].find(text.strip(), pos)
        s = at - lead - pos
        if at < 0 or s < 1 or heads[0][pos:pos + s] != " " * s \
                or heads[0][pos + s:pos + s + b] != text:
            raise src.error(h, f"tabular heading: column {text.strip()!r} not found "
                               f"at column {pos + 1}")
        cols.append((name, pos, s, b, c2, c3))
        pos += s + b
    if len(heads[0]) != pos:
        raise src.error(h, f"tabular heading: unknown text {heads[0][pos:]!r}")
    system = None
    for name, p, s, b, c2, c3 in cols:
        if heads[1][p:p + s + b] != " " * s + c2[:b]:
            raise src.error(h + 1, f"tabular heading: {heads[1][p:p + s + b]!r} is not "
                                   f"the second heading of {name}")
        cell = heads[2][p:p + s + b]
        if c3 in LABELS["metric"]:
            found = [sy for sy in LABELS if cell == " " * s + _third_cell(c3, sy)[:b]]
            if not found:
                raise src.error(h + 2, f"tabular heading: unit {cell!r} not understood")
            units.see(h + 2, c3, LABELS[found[0]][c3])
            system = found[0]
        elif cell != " " * s + c3[:b]:
            raise src.error(h + 2, f"tabular heading: {cell!r} not understood")
    for k in (1, 2):
        if len(heads[k]) != pos:
            raise src.error(h + k, "tabular heading rows differ in length")
    rows = []
    i = h + 3
    while i < len(src) and src[i] not in ("", " "):
        line = src[i]
        r = {"element_id": integer(src, i, line[0:5], "element identifier")}
        blanks(src, i, 5, 6, "tabular row")
        if line[6:14] not in KIND_NAMES:
            raise src.error(i, f"tabular row: element type {line[6:14]!r} not understood")
        r["kind"] = line[6:14].strip()
        for name, p, s, b, _c2, _c3 in cols:
            if name == "sediment_yield":
                # S blanks, then the value in its own width to the end of the row.
                blanks(src, i, p, p + s, "tabular row")
                r[name] = real(src, i, line[p + s:], name)
                end = len(line)
            else:
                end = p + s + b
                if len(line) < end:
                    raise src.error(i, f"tabular row ends inside column {name}")
                blanks(src, i, p, p + 1, "tabular row")
                r[name] = real(src, i, line[p + 1:end], name)
        if len(line) != end:
            raise src.error(i, f"tabular row: unexpected text {line[end:]!r}")
        rows.append(r)
        i += 1
    return (rows, ["element_id", "kind"] + [c[0] for c in cols], system), i


def _tabular_frame(rows, columns, system):
    import pandas as pd

    frame = pd.DataFrame(rows, columns=columns)
    if system:
        u = units_of(system)
        frame.attrs["units"] = {
            "area": u["area_sq"], "contributing_area": u["area_sq"], "inflow_volume": u["volume"],
            "rain_volume": u["volume"], "outflow_volume": u["volume"],
            "peak_rate": u["rate"], "infilt_volume": u["volume"], "init_theta": "-",
            "subsoil_infil_depth": u["depth"], "sediment_yield": u["mass"]}
    return frame


# ---------------------------------------------------------------- whole file

_ELEMENT_COLUMNS = [
    "element_id", "label", "contributing_area", "init_theta", "init_relsat",
    "wp_theta", "wp_relsat", "fc_theta", "fc_relsat", "peak_flow", "peak_rate",
    "peak_time_min", "sat_depth", "sat_time_min", "lower_depth",
    "rain_volume", "rain_depth", "inflow_volume", "inflow_depth", "infilt_volume",
    "infilt_depth", "stored_volume", "stored_depth", "outflow_volume", "outflow_depth",
    "error_percent", "contributing_marker", "hydrograph_in_output", "line"]


def read_output_file(path) -> OutputFile:
    """Read a whole output file. Raises ParseError (file and line named) when a
    line does not read as the program writes it, also when the file ends inside
    an element block (a run that a stop signal ends leaves whole blocks and its
    stop line, which is the file's fatal_error)."""
    src = Lines(path)
    header = read_header(src)
    units = _Units(src)
    rows, tables, notes, budgets, classes = [], {}, [], {}, {}
    summary = tabular = fatal = yields = None
    i, n = HEADER_LINES, len(src)
    while i < n:
        line = src[i]
        nxt = src.get(i + 3) or ""
        if line == " " and nxt.startswith(" Contributing area = ") and src.get(i + 2) == " ":
            row, table, sediment, i = _element_block(src, i, units)
            if sediment is not None:
                budgets[row["element_id"]], classes[row["element_id"]] = sediment
            if table is not None:
                if row["element_id"] in tables:
                    raise src.error(row["line"] - 1, f"element {row['element_id']} has "
                                                     "a second hydrograph table")
                tables[row["element_id"]] = table
            rows.append(row)
            continue
        if _is_summary_line(line):
            summary, tabular, yields = _summary(src, i, units)
            break
        if _LABEL_ID.match(line[1:].rstrip()):
            raise src.error(i, f"the block of {line.strip()!r} ends before its contributing "
                               "area: the file was cut inside it")
        if line.startswith(" error - ") and i >= 2 and src[i - 1] == "" and src[i - 2] == "":
            message = (src.get(i + 1) or "").strip()
            fatal = line.strip() + (": " + message if message else "")
            i += 2
            continue
        if line.strip():
            notes.append((i + 1, line))
        i += 1
    system = units.system or "metric"
    return OutputFile(path=str(path), header=header, units=units_of(system), element_rows=rows,
                      system=system, hydrograph_tables=tables, summary_values=summary,
                      tabular_values=tabular, fatal_error=fatal, notes=notes,
                      budget_values=budgets, class_values=classes, yield_rows=yields)


def _elements_frame(rows, system):
    import pandas as pd

    u = units_of(system)
    elements = pd.DataFrame(rows, columns=_ELEMENT_COLUMNS)
    elements.attrs["units"] = {
        "contributing_area": u["area"], "peak_flow": u["discharge"],
        "peak_rate": u["rate"], "peak_time_min": "min", "sat_depth": u["depth"],
        "sat_time_min": "min", "lower_depth": u["depth"],
        **{f"{k}_volume": u["volume"] for k, _c, _t in _BALANCE},
        **{f"{k}_depth": u["depth"] for k, _c, _t in _BALANCE},
        "error_percent": "%"}
    return elements


def read_element_blocks(path):
    """One row per element block of the output file (label, contributing area,
    soil water, peak flow and time, water-balance volumes and depths, error %)."""
    return read_output_file(path).elements


def read_event_summary(path):
    """The event volume summary: one row per volume written (component, depth,
    volume), of all outlets together when the catchment has several; the other
    facts of the summary are in the frame's `attrs` (elements_processed, nele,
    unconnected_elements, balance_error_percent, courant_adjusted,
    hydrograph_mismatch, time_step_distribution_min, total_area, units, and
    outlets: for a catchment of several outlets, one dict per outlet in file
    order with its id, contributing_area and volumes, rows as the frame's;
    empty for one outlet)."""
    out = read_output_file(path)
    if out.summary is None:
        why = f" ({out.fatal_error})" if out.fatal_error else ""
        raise ParseError(path, 0, f"the file holds no event summary{why}")
    return out.summary


def read_tabular_summary(path):
    """The tabular summary (one row per element), or None when the run did not
    write one."""
    return read_output_file(path).tabular


def read_output_hydrographs(path) -> dict:
    """The print-option-2 hydrograph tables, by element identifier."""
    return read_output_file(path).hydrographs
