"""The input files of a validation case, written from a few records: the planes
(geometry, roughness, soil keys, microbial record), the rain gauges and the run
settings; run() writes them into a folder and runs the program there through
the run API."""

from __future__ import annotations

import tempfile
from dataclasses import dataclass, field
from pathlib import Path

from ..api import run as api_run

# A microbial record without transport: sixteen zero parameters.
NO_TRANSPORT = (1, (0.0,) * 16)


def number(v) -> str:
    """A value as every input file reads numbers (decimal, exponent after E)."""
    return f"{float(v):.9g}"


@dataclass
class Plane:
    """One plane block and its microbial record. keys holds the other keys of the
    block (soil keys, RA, RE, SPA, ...): a value, or a pair for a two-layer soil.
    mic is (mode, P1..P16); nodes is the node count of the plane's grid."""
    id: int
    length: float
    width: float
    slope: float
    manning: float
    nodes: int = 21
    up: int | None = None
    keys: dict = field(default_factory=dict)
    pr: int = 2
    mic: tuple = NO_TRANSPORT

    def block(self) -> str:
        words = [f"ID = {self.id}", f"L = {number(self.length)}", f"W = {number(self.width)}",
                 f"SL = {number(self.slope)}", f"MA = {number(self.manning)}", f"PR = {self.pr}"]
        if self.up is not None:
            words.append(f"UP = {self.up}")
        for key, value in self.keys.items():
            values = value if isinstance(value, (tuple, list)) else (value,)
            words.append(f"{key} = " + ", ".join(number(v) for v in values))
        return "BEGIN PLANE\n" + "".join(f"  {w}\n" for w in words) + "END PLANE\n"

    def record(self) -> str:
        mode, p = self.mic
        return f"{self.id} {mode} {self.nodes} " + " ".join(number(v) for v in p) + "\n"


@dataclass
class Gauge:
    """A rain gauge of intensities (length per hour as the file reads them), each
    holding from its time (minutes) to the next."""
    name: str
    times: tuple
    intensities: tuple
    x: float = 0.0
    y: float = 0.0
    sat: float | None = None

    def block(self) -> str:
        head = f"  X = {number(self.x)}  Y = {number(self.y)}  N = {len(self.times)}"
        if self.sat is not None:
            head += f"  S = {number(self.sat)}"
        rows = "".join(f"  {number(t)}  {number(i)}\n"
                       for t, i in zip(self.times, self.intensities))
        return f"BEGIN {self.name}\n{head}\n  TIME  INTENSITY\n{rows}END {self.name}\n"


def storm(intensity, minutes, name="G1", **kw) -> Gauge:
    """A block of constant rain from time 0 for the given minutes, then none."""
    return Gauge(name, (0.0, float(minutes)), (float(intensity), 0.0), **kw)


@dataclass
class Case:
    """A whole run: planes in file order (an upstream plane first), gauges, the
    run length and time step in minutes, Courant adjustment, unit system, the
    water's temperature (None: the global block gives none) and the sediment
    answer."""
    name: str
    planes: list
    gauges: list
    duration_min: float
    step_min: float
    courant: bool = True
    units: str = "METRIC"
    temperature: float | None = 20.0
    clen: float = 100.0
    sediment: bool = False

    def write(self, folder) -> Path:
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        temperature = "" if self.temperature is None else f"  T = {number(self.temperature)}"
        glob = (f"BEGIN GLOBAL\n  CLEN = {number(self.clen)}  UNITS = {self.units}"
                f"{temperature}  NELE = {len(self.planes)}\nEND GLOBAL\n")
        (folder / "case.par").write_text(glob + "".join(p.block() for p in self.planes))
        (folder / "case.rain").write_text("".join(g.block() for g in self.gauges))
        (folder / "mic.par").write_text(
            "ID mode nodes P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 P12 P13 P14 P15 P16\n"
            + "".join(p.record() for p in self.planes))
        (folder / "sor.fil").write_text(
            f"case.par\ncase.rain\nmic.par\nmic.out\ncase.out\n{self.name[:70]}\n"
            f"{number(self.duration_min)}\n{number(self.step_min)}\n"
            f"{'y' if self.courant else 'n'}\n{'y' if self.sediment else 'n'}\nn\ny\nn\n")
        return folder


def run(case: Case, executable, timeout=1800.0):
    """Writes the case into a temporary folder, runs the program there and returns
    its RunResults (sorvan2.RunError when the run fails)."""
    with tempfile.TemporaryDirectory(prefix=f"sorvan2-val-{case.name}-") as tmp:
        src = case.write(Path(tmp) / "case")
        return api_run(src, executable=executable, timeout=timeout)
