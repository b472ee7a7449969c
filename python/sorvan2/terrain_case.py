"""The run directory of a cascade of planes: the parameter file (a global block
and one plane block per plane, top plane first, each draining into the next),
the microbial parameter file (mode 1 records, no transport, unless a table gives
them), the rainfall file (a design storm when the user gives none) and sor.fil.
Soil and roughness keys come from a table or from the defaults below; values are
in the run's units (depths in mm or in, rates in mm/h or in/h)."""

from __future__ import annotations

import csv
import math
import shutil
from pathlib import Path

PAR_FILE = "terrain.par"
RAIN_FILE = "terrain.rain"
MIC_FILE = "terrain.mic"
MIC_OUT_FILE = "terrain_mic.out"
OUT_FILE = "terrain.out"
DURATION_MIN = 120.0
STEP_MIN = 1.0

# Keys the terrain gives every plane: a table may not set them.
GEOMETRY_KEYS = ("ID", "UP", "L", "W", "AR", "HA", "AC", "SL", "X", "Y", "RA", "PR", "FI")
# A loam of moderate conductivity under short grass, as each unit system writes it.
DEFAULT_KEYS = {
    "metric": {"MA": "0.05", "KS": "5", "G": "100", "DI": "0.25", "PO": "0.45",
               "SA": "0.3"},
    "english": {"MA": "0.05", "KS": "0.2", "G": "4", "DI": "0.25", "PO": "0.45",
                "SA": "0.3"},
}
# Water temperature of the global block: 20 degrees C, 68 degrees F.
TEMPERATURE = {"metric": "20", "english": "68"}
# The design storm: one hour in four quarter-hour blocks, peaking in the second
# (30 mm, or 1.2 in), intensities in mm/h or in/h from each time to the next.
DESIGN_STORM_MIN = [0, 15, 30, 45, 60]
DESIGN_STORM = {"metric": [20, 60, 30, 10, 0], "english": [0.8, 2.4, 1.2, 0.4, 0]}
# Transport-grid nodes of a plane: about one per DEM cell along the flow.
MIN_NODES, MAX_NODES = 11, 200
MICROBIAL_PARAMETERS = [f"P{k}" for k in range(1, 17)]
# Width of a block line of soil keys: well inside the 200 columns the program reads.
KEY_LINE_COLUMNS = 100


def decimal(value: float, places: int = 4) -> str:
    """A number as the parameter file reads it: no exponent, no trailing zeros."""
    text = f"{value:.{places}f}".rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def nodes_for(length: float, cell: float) -> int:
    return int(min(MAX_NODES, max(MIN_NODES, math.ceil(length / cell) + 1)))


# ---------------------------------------------------------------- tables

def _read_rows(path, what) -> list:
    try:
        with open(path, newline="", encoding="utf-8") as f:
            rows = [{(k or "").strip().upper(): (v or "").strip() for k, v in row.items()}
                    for row in csv.DictReader(f)]
    except OSError as exc:
        raise ValueError(f"cannot read the {what} {path} ({exc.strerror})") from None
    if not rows:
        raise ValueError(f"the {what} {path} has no row under its heading")
    return rows


def rows_by_plane(path, ids, what) -> dict:
    """Plane ID -> the table's row for it: the row of its ID, or the only row
    of a table without an ID column."""
    rows = _read_rows(path, what)
    if "ID" not in rows[0]:
        if len(rows) > 1:
            raise ValueError(f"the {what} {path} has {len(rows)} rows but no ID column: "
                             "give one row for all planes, or an ID column with a row "
                             "per plane")
        return {ident: rows[0] for ident in ids}
    by_id = {}
    for k, row in enumerate(rows, start=2):
        try:
            by_id[int(row["ID"])] = row
        except ValueError:
            raise ValueError(f"{path}, line {k}: ID {row['ID']!r} is not a plane "
                             "number") from None
    missing = [i for i in ids if i not in by_id]
    if missing:
        raise ValueError(f"the {what} {path} has no row for plane "
                         f"{', '.join(map(str, missing))}: the planes are "
                         f"1 to {max(ids)}, from the top (see planes.gpkg)")
    return by_id


def _values(text, where) -> list:
    """One or two values of a key (upper and lower layer), blank- or
    semicolon-separated."""
    parts = text.replace(";", " ").split()
    for p in parts:
        try:
            float(p)
        except ValueError:
            raise ValueError(f"{where}: {p!r} is not a number") from None
    return [decimal(float(p), 6) for p in parts]


def soil_keys(path, ids, system) -> dict:
    """Plane ID -> {KEY: [values]}: the defaults, with the table's keys over them."""
    defaults = {k: [v] for k, v in DEFAULT_KEYS[system].items()}
    if path is None:
        return {i: dict(defaults) for i in ids}
    out = {}
    for ident, row in rows_by_plane(path, ids, "soil table").items():
        keys = dict(defaults)
        for key, text in row.items():
            if key == "ID" or not text:
                continue
            if key in GEOMETRY_KEYS:
                raise ValueError(f"the soil table {path} sets {key}, which the terrain "
                                 "gives each plane: leave that column out")
            if not key.isalpha():
                raise ValueError(f"the soil table {path} has a column {key!r}: name its "
                                 "columns by the plane keys (KS, G, DI, PO, SA, MA, ...)")
            keys[key] = _values(text, f"{path}, plane {ident}, {key}")
        if ident in ids:
            out[ident] = keys
    return out


def microbial_records(path, planes, cell) -> list:
    """Each plane's record: ID, mode, nodes and P1..P16 (mode 1 and zeros
    without a table; nodes about one per cell unless the table gives them)."""
    ids = list(planes["ID"])
    rows = rows_by_plane(path, ids, "microbial table") if path else {}
    records = []
    for ident, length in zip(ids, planes["L"]):
        row = rows.get(ident, {})
        where = f"{path}, plane {ident}"
        mode = row.get("MODE") or "1"
        nodes = row.get("NODES") or str(nodes_for(length, cell))
        values = [row.get(p) or "0" for p in MICROBIAL_PARAMETERS]
        for name, text in [("mode", mode), ("nodes", nodes)] + list(
                zip(MICROBIAL_PARAMETERS, values)):
            _values(text, f"{where}, {name}")
        records.append([str(ident), mode, nodes] + values)
    return records


# ---------------------------------------------------------------- files

def key_lines(words, width=KEY_LINE_COLUMNS) -> list:
    """Block lines of 'KEY = value' words, two blanks apart, none longer than
    width."""
    lines, line = [], ""
    for w in words:
        if line and len(line) + 2 + len(w) > width:
            lines.append(line)
            line = ""
        line += "  " + w
    return lines + ([line] if line else [])


def parameter_file(planes, keys, system, title) -> str:
    units = "METRIC" if system == "metric" else "ENGLISH"
    length = "m" if system == "metric" else "ft"
    depth, rate = ("mm", "mm/h") if system == "metric" else ("in", "in/h")
    total = decimal(float(planes["L"].sum()), 2)
    lines = [f"! {title}",
             f"! Lengths in {length}, KS in {rate}, G in {depth}; plane 1 is the top of "
             "the slope, every plane drains into the next.",
             "", "BEGIN GLOBAL",
             f"  CLEN = {total}   UNITS = {units}   T = {TEMPERATURE[system]}   "
             f"NELE = {len(planes)}",
             "END GLOBAL"]
    last = int(planes["ID"].max())
    for p in planes.itertuples():
        up = f"   UP = {p.UP}" if p.UP > 0 else ""
        lines += ["", "BEGIN PLANE",
                  f"  ID = {p.ID}   L = {decimal(p.L, 3)}   W = {decimal(p.W, 3)}   "
                  f"SL = {decimal(p.SL, 6)}{up}",
                  f"  X = {decimal(p.X, 2)}   Y = {decimal(p.Y, 2)}"]
        lines += key_lines([f"{k} = {', '.join(v)}" for k, v in keys[p.ID].items()])
        lines += [f"  PR = {2 if p.ID == last else 1}", "END PLANE"]
    return "\n".join(lines) + "\n"


def microbial_file(records) -> str:
    head = "ID mode nodes " + " ".join(MICROBIAL_PARAMETERS)
    return "\n".join([head] + ["  ".join(r) for r in records]) + "\n"


def design_storm(system, x, y) -> str:
    unit = "mm/h" if system == "metric" else "in/h"
    times = "  ".join(str(t) for t in DESIGN_STORM_MIN)
    rates = "  ".join(decimal(v, 2) for v in DESIGN_STORM[system])
    return (f"! Design storm written by sorvan2-terrain: one hour, intensities in {unit}\n"
            "! from each time (min) to the next. Replace it with a recorded storm.\n"
            "BEGIN STORM\n"
            f"  X = {decimal(x, 2)}   Y = {decimal(y, 2)}   N = {len(DESIGN_STORM_MIN)}\n"
            f"  T = {times}\n  I = {rates}\nEND STORM\n")


def run_file(title, duration, step) -> str:
    return "\n".join([PAR_FILE, RAIN_FILE, MIC_FILE, MIC_OUT_FILE, OUT_FILE, title[:70],
                      decimal(duration, 3), decimal(step, 4), "y", "n", "n", "y", "n"]) + "\n"


def write_case(case_dir, planes, keys, records, system, title, rain=None,
               duration=DURATION_MIN, step=STEP_MIN) -> dict:
    """Writes the run directory; returns name -> path of every file written.
    rain: a rainfall file to copy in (else the design storm at the area's
    centroid)."""
    if not (duration > 0 and step > 0 and step <= duration):
        raise ValueError(f"run length {duration:g} min and time step {step:g} min: both "
                         "must be above 0 and the step no longer than the run")
    case = Path(case_dir)
    case.mkdir(parents=True, exist_ok=True)
    written = {}

    def put(name, text):
        (case / name).write_text(text, encoding="latin-1")
        written[name] = case / name

    put(PAR_FILE, parameter_file(planes, keys, system, title))
    put(MIC_FILE, microbial_file(records))
    if rain is None:
        area = planes["AREA"]
        put(RAIN_FILE, design_storm(system, float((planes["X"] * area).sum() / area.sum()),
                                    float((planes["Y"] * area).sum() / area.sum())))
    else:
        try:
            shutil.copyfile(rain, case / RAIN_FILE)
        except OSError as exc:
            raise ValueError(f"cannot read the rainfall file {rain} ({exc.strerror})") from None
        written[RAIN_FILE] = case / RAIN_FILE
    put("sor.fil", run_file(title, duration, step))
    return written
