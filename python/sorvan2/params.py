"""The parameter table of an ensemble or a PEST case: what to vary, where it sits in
the run's input files, and the range it is drawn from.

A table is a CSV file with a heading line and one row per parameter:

    name,kind,element,key,layer,low,high,scale
    ks,multiplier,,ks,,0.5,2,log
    ks2_low,plane,2,KS,2,1,6,log
    p8_src,microbial,1,P8,,1e4,1e6,log

kind is multiplier (key one of the seven multipliers), plane (key a key of the
plane block with identifier `element`; `layer` 1 or 2 picks the value of a key
that holds two, the upper and the lower soil layer, and 1 to 5 the particle
class of SEDSIZE and SEDFRAC) or microbial (key P1 to P16 of the element's
record). Blank lines and lines starting with # are skipped. The ranges of the
sediment keys must lie where the program takes their values (SEDIMENT_RANGES)."""

from __future__ import annotations

import csv
import math
import re
from dataclasses import asdict, dataclass

from .run_files import MICROBIAL_PARAMETERS, MULTIPLIERS

KINDS = ("multiplier", "plane", "microbial")
COLUMNS = ["name", "kind", "element", "key", "layer", "low", "high", "scale"]
# PEST takes parameter names of at most 12 characters.
NAME_CHARS = 12
_NAME = re.compile(r"^[a-z][a-z0-9_]*$")
_PLANE_KEY = re.compile(r"^[A-Z][A-Z0-9]*$")
# A plane key holds a value per soil layer (two), or per particle class.
SEDIMENT_CLASSES = 5
CLASS_KEYS = ("SEDSIZE", "SEDFRAC")
SEDIMENT_KEYS = ("SPLASH", "DAMP", "COHESION", "SEDSIZE", "SEDFRAC", "SEDDENS")
# The values the program takes for the sediment keys: key -> (lowest, highest,
# whether the lowest itself is refused); None where there is no bound.
SEDIMENT_RANGES = {"SPLASH": (0.0, None, False), "DAMP": (0.0, None, False),
                   "COHESION": (0.0, 1.0, False), "SEDSIZE": (0.0, None, True),
                   "SEDFRAC": (0.0, 1.0, False), "SEDDENS": (0.0, None, True)}


@dataclass(frozen=True)
class Param:
    name: str             # column of the results and PEST parameter name
    kind: str             # multiplier, plane or microbial
    key: str              # multiplier name, plane key (upper case) or P1..P16
    element: int | None   # element identifier of a plane or microbial entry
    layer: int | None     # value number of a plane key that holds two values
    low: float
    high: float
    log: bool = False     # drawn uniformly in log space

    def where(self) -> str:
        if self.kind == "multiplier":
            return f"the {self.key} multiplier"
        if self.kind == "plane":
            layer = f" (layer {self.layer})" if self.layer else ""
            return f"{self.key}{layer} of plane {self.element}"
        return f"{self.key} of the microbial record of element {self.element}"

    def as_dict(self) -> dict:
        return asdict(self)


def multiplier_param(name: str, low: float, high: float, log: bool = False) -> Param:
    return Param(name, "multiplier", name, None, None, float(low), float(high), log)


def parse_range(text: str) -> Param:
    """A multiplier range given on the command line: NAME=LOW:HIGH[:log]."""
    name, _, bounds = text.partition("=")
    name = name.strip().lower()
    if name not in MULTIPLIERS:
        raise ValueError(f"unknown multiplier {name!r}; the seven are {', '.join(MULTIPLIERS)}")
    parts = bounds.split(":")
    if len(parts) not in (2, 3) or (len(parts) == 3 and parts[2].strip().lower() != "log"):
        raise ValueError(f"range {text!r} is not NAME=LOW:HIGH or NAME=LOW:HIGH:log")
    try:
        low, high = float(parts[0]), float(parts[1])
    except ValueError:
        raise ValueError(f"range {text!r}: bounds must be numbers") from None
    _check_bounds(f"range {text!r}", low, high, len(parts) == 3)
    return multiplier_param(name, low, high, len(parts) == 3)


def layer_error(key: str, layer) -> str | None:
    """What is wrong with a plane key's value number, None when it is good."""
    if key in CLASS_KEYS:
        if layer not in range(1, SEDIMENT_CLASSES + 1):
            return (f"layer {layer} of {key} is not a particle class 1 to "
                    f"{SEDIMENT_CLASSES}")
    elif layer not in (1, 2):
        return f"layer {layer} is neither 1 (upper) nor 2 (lower)"
    return None


def check_key_range(where, key, low, high):
    """A sediment key's range within the values the program takes."""
    if key not in SEDIMENT_RANGES:
        return
    least, most, open_low = SEDIMENT_RANGES[key]
    if low < least or (open_low and low == least) or (most is not None and high > most):
        span = f"{'above' if open_low else 'from'} {least:g}" + (
            f" to {most:g}" if most is not None else "")
        raise ValueError(f"{where}: {key} takes values {span}, the range is "
                         f"{low:g} to {high:g}")


def _check_bounds(where, low, high, log):
    if not (math.isfinite(low) and math.isfinite(high)) or high < low:
        raise ValueError(f"{where}: need finite low <= high, found {low:g} and {high:g}")
    if log and low <= 0:
        raise ValueError(f"{where}: a log scale needs positive bounds, low is {low:g}")


def read_table(path) -> list:
    """The parameters of a table file, in its order. Raises ValueError naming the
    file, row and column of anything that is not as described above."""
    try:
        with open(path, newline="", encoding="utf-8") as fh:
            rows = [(k, row) for k, row in enumerate(csv.reader(fh), start=1)]
    except (OSError, UnicodeDecodeError) as exc:
        raise ValueError(f"{path}: cannot be read ({exc})") from None
    rows = [(k, r) for k, r in rows if r and any(c.strip() for c in r)
            and not r[0].lstrip().startswith("#")]
    if not rows:
        raise ValueError(f"{path}: the table is empty: it needs the heading "
                         f"{','.join(COLUMNS)} and one row per parameter")
    line, heading = rows[0]
    heading = [c.strip().lower() for c in heading]
    missing = [c for c in COLUMNS if c not in heading]
    if missing:
        raise ValueError(f"{path}, row {line}: the heading lacks {', '.join(missing)}; "
                         f"it should read {','.join(COLUMNS)}")
    params = []
    for line, cells in rows[1:]:
        cells = dict(zip(heading, (c.strip() for c in cells)))
        params.append(_param(lambda msg, line=line: ValueError(f"{path}, row {line}: {msg}"),
                             cells))
    check_table(params, lambda msg: ValueError(f"{path}: {msg}"))
    return params


def _number(error, cells, column, kind=float):
    text = cells.get(column, "")
    try:
        return kind(text)
    except ValueError:
        raise error(f"{column} {text!r} is not a number") from None


def _param(error, cells) -> Param:
    kind = cells.get("kind", "").lower()
    if kind not in KINDS:
        raise error(f"kind {cells.get('kind', '')!r} is not one of {', '.join(KINDS)}")
    key, name = cells.get("key", ""), cells.get("name", "").lower()
    element = layer = None
    if kind == "multiplier":
        key = key.lower()
        if key not in MULTIPLIERS:
            raise error(f"multiplier {key!r} is not one of {', '.join(MULTIPLIERS)}")
        if name and name != key:
            raise error(f"a multiplier's name is its own ({key}), not {name!r}: "
                        "leave the name empty")
        name = key
        for column in ("element", "layer"):
            if cells.get(column):
                raise error(f"a multiplier has no {column}: leave {column} empty")
    else:
        key = key.upper()
        element = _number(error, cells, "element", int)
        if kind == "plane":
            if not _PLANE_KEY.match(key):
                raise error(f"plane key {key!r} is not a key word such as KS or SL")
            if cells.get("layer"):
                layer = _number(error, cells, "layer", int)
                if layer_error(key, layer):
                    raise error(layer_error(key, layer))
        else:
            if not re.fullmatch(r"P([1-9]|1[0-6])", key):
                raise error(f"microbial key {key!r} is not P1 to P{MICROBIAL_PARAMETERS}")
            if cells.get("layer"):
                raise error("a microbial parameter has no layer: leave layer empty")
    if not _NAME.match(name) or len(name) > NAME_CHARS:
        raise error(f"name {name!r} must start with a letter and hold at most "
                    f"{NAME_CHARS} letters, digits or _ (PEST's limit)")
    scale = cells.get("scale", "").lower() or "linear"
    if scale not in ("linear", "log"):
        raise error(f"scale {scale!r} is neither linear nor log")
    low, high = _number(error, cells, "low"), _number(error, cells, "high")
    try:
        _check_bounds(name, low, high, scale == "log")
        if kind == "plane":
            check_key_range(name, key, low, high)
    except ValueError as exc:
        raise error(str(exc)) from None
    return Param(name, kind, key, element, layer, low, high, scale == "log")


def check_table(params, error=ValueError):
    """Names unique and apart from the multipliers' own, every place taken once."""
    names, places = {}, {}
    for p in params:
        if p.kind != "multiplier" and p.name in MULTIPLIERS:
            raise error(f"name {p.name!r} is a multiplier's: choose another")
        if p.name in names:
            raise error(f"the name {p.name!r} is given twice")
        place = (p.kind, p.element, p.key, p.layer or 1)
        if place in places:
            raise error(f"{places[place]} and {p.name} both vary {p.where()}")
        names[p.name] = places[place] = p.name
    if not params:
        raise error("no parameter to vary")
