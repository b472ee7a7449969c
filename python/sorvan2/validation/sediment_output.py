"""One run of a sediment case and what the section reads from its output file:
each plane's sediment budget and class table, its hydrograph table with the
sediment discharge, the sediment yield summary and the header's note on the
temperature. Numbers are split on blanks (a wide number widens its field);
each budget value keeps its printed decimals, so that a balance recomputed
from the printed terms knows how much of it is rounding."""

from __future__ import annotations

import re
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from ..member import run_program
from ..run import RunError

BUDGET_TERMS = ("Splash", "Flow erosion", "Deposition", "Arrived", "Out", "Stored")
_ELEMENT = re.compile(r"^ Plane Element\s+(\d+)")
TEMPERATURE_NOTE = " Sediment settles in water at "


@dataclass
class Printed:
    """A printed number and half of its last printed digit."""
    value: float
    rounding: float


def printed(token: str) -> Printed:
    decimals = len(token.split(".")[1]) if "." in token else 0
    return Printed(float(token), 0.5 * 10.0 ** -decimals)


@dataclass
class Element:
    """What the output file tells of one plane: its contributing area (ha or
    ac), the sediment budget (masses, and the printed Error in percent), the
    class table (size mm, fraction, settling velocity, yield, yield per area)
    and the hydrograph rows (time min, rain, outflow rate, outflow, sediment)."""
    id: int
    area: float = float("nan")
    budget: dict = field(default_factory=dict)        # term -> Printed mass
    error_percent: float | None = None
    classes: list = field(default_factory=list)      # rows of 6 Printed numbers
    hydrograph: np.ndarray | None = None

    @property
    def has_budget(self) -> bool:
        return bool(self.budget)

    def term(self, name: str) -> float:
        return self.budget[name].value

    def column(self, k: int) -> np.ndarray:
        """Column k of the class table (1 size, 2 fraction, 3 settling velocity, 4 yield)."""
        return np.array([row[k].value for row in self.classes])


@dataclass
class SedimentRun:
    name: str
    elements: dict                  # id -> Element, in file order
    summary: list                   # rows (outlet, Printed area, yield, yield per area); "All" last
    temperature_note: bool
    text: str

    def element(self, k: int = 1) -> Element:
        return self.elements[k]


def _budget(lines, i, el):
    """The rows after " Sediment budget:"; returns the index after the Error row."""
    while True:
        line = lines[i]
        caption, rest = line[:16].strip().rstrip(":"), line[16:].split()
        if caption == "Error":
            el.error_percent = float(rest[0])
            return i + 1
        if caption not in BUDGET_TERMS:
            raise ValueError(f"sediment budget row {line!r} not understood")
        el.budget[caption] = printed(rest[0])
        i += 1


def _rows(lines, i) -> tuple:
    """Rows of Printed numbers from line i to the next blank line."""
    rows = []
    while i < len(lines) and lines[i].strip():
        rows.append([printed(w) for w in lines[i].split()])
        i += 1
    return rows, i


def _summary(lines, i) -> tuple:
    """Rows of the yield summary: outlet (ID or "All"), then Printed area, yield
    and yield per area."""
    rows = []
    while i < len(lines) and lines[i].strip():
        words = lines[i].split()
        rows.append((words[0] if words[0] == "All" else int(words[0]),) + tuple(map(printed, words[1:])))
        i += 1
    return rows, i


def read_sediment_output(name: str, text: str) -> SedimentRun:
    lines = text.splitlines()
    elements, summary, el, i = {}, [], None, 0
    note = any(line.startswith(TEMPERATURE_NOTE) for line in lines)
    while i < len(lines):
        line = lines[i]
        m = _ELEMENT.match(line)
        if m:
            el = elements.setdefault(int(m.group(1)), Element(int(m.group(1))))
        elif el is not None and line.startswith(" Contributing area = "):
            el.area = float(line.split("=")[1].split()[0])
        elif el is not None and line == " Sediment budget:":
            i = _budget(lines, i + 1, el)
            continue
        elif el is not None and line.startswith("  Class "):
            el.classes, i = _rows(lines, i + 1)
            continue
        elif el is not None and line.startswith("  Elapsed Time"):
            rows, i = _rows(lines, i + 3)
            el.hydrograph = np.array([[p.value for p in row] for row in rows])
            continue
        elif line.startswith(" Sediment Yield Summary:"):
            summary, i = _summary(lines, i + 3)
            continue
        i += 1
    return SedimentRun(name, elements, summary, note, text)


def run_sediment(case, executable, timeout=1800.0) -> SedimentRun:
    """Writes the case into a temporary folder, runs the program there on one
    thread and reads its output file (RunError when the run fails)."""
    with tempfile.TemporaryDirectory(prefix=f"sorvan2-val-{case.name}-") as tmp:
        folder = case.write(Path(tmp) / "case")
        try:
            status, message = run_program(executable, folder, timeout, threads=1)
        except subprocess.TimeoutExpired:
            raise RunError(f"case {case.name}: the run did not finish within {timeout:g} s") from None
        if status != 0:
            raise RunError(f"case {case.name}: {message}", status)
        text = (folder / "case.out").read_text(encoding="latin-1")
    return read_sediment_output(case.name, text)
