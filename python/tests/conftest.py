"""Shared fixtures: the real program, the bundled example run once per session, and
a tiny generated run for ensembles."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parents[1]
REPO = PYTHON_DIR.parent
sys.path.insert(0, str(PYTHON_DIR))


def _executable():
    # A relative path is from the folder the tests were started in.
    return Path(os.environ.get("SORVAN2_EXE") or REPO / "build" / "sorvan2").resolve()


@pytest.fixture(scope="session")
def exe():
    path = _executable()
    if not (path.is_file() and os.access(path, os.X_OK)):
        pytest.fail(f"the sorvan2 program is not at {path}: build it and set SORVAN2_EXE")
    return path


# A guard against a run that does not end, not a measure of speed: the
# sanitizer build on a loaded machine takes minutes for a cascade of 500 planes.
RUN_TIMEOUT_S = 900


def run_program(exe, run_dir):
    proc = subprocess.run([str(exe)], cwd=run_dir, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT_S)
    assert proc.returncode == 0, proc.stdout.decode("latin-1")
    return run_dir


@pytest.fixture(scope="session")
def example_run(exe, tmp_path_factory):
    """The bundled example, run once in a copy of examples/."""
    run_dir = tmp_path_factory.mktemp("example") / "run"
    shutil.copytree(REPO / "examples", run_dir)
    return run_program(exe, run_dir)


TINY_PAR = """\
! Two small planes in a chain, metric units.
BEGIN GLOBAL
  CLEN = 50   UNITS = {units}   T = 20   NELE = 2
END GLOBAL
BEGIN PLANE
  ID = 1   L = 20   W = 10   SL = 0.05   MA = 0.05
  KS = 5   G = 100   DI = 0.25   PO = 0.45   SA = 0.3
  PR = 1
END PLANE
BEGIN PLANE
  ID = 2   L = 20   W = 10   SL = 0.05   MA = 0.05   UP = 1
  KS = 5   G = 100   DI = 0.25   PO = 0.45   SA = 0.3
  PR = {last_pr}   FI = tiny.csv
END PLANE
"""
TINY_RAIN = """\
BEGIN G1
  X = 0   Y = 0   N = 3
  T = 0  10  20
  I = 60  30  0
END G1
"""
TINY_MIC = """\
ID mode nodes P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 P12 P13 P14 P15 P16
1 3 11  0.5 0.1 0.5 0.1 0.2 0 0.6 5e8 0.5 0 0 0.01 0.01 0.02 0 0
2 1 11  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
"""


def make_tiny_run(run_dir, units="METRIC", last_pr=3, multipliers="n"):
    """A two-plane, 30-minute run that takes a few milliseconds."""
    run_dir = Path(run_dir)
    run_dir.mkdir(parents=True, exist_ok=True)
    (run_dir / "tiny.par").write_text(TINY_PAR.format(units=units, last_pr=last_pr))
    (run_dir / "tiny.rain").write_text(TINY_RAIN)
    (run_dir / "mic.par").write_text(TINY_MIC)
    (run_dir / "sor.fil").write_text(
        f"tiny.par\ntiny.rain\nmic.par\nmic.out\ntiny.out\nTiny two-plane run\n30\n1\n"
        f"y\nn\n{multipliers}\ny\nn\n")
    return run_dir


@pytest.fixture
def tiny_run(tmp_path):
    return make_tiny_run(tmp_path / "tiny")
