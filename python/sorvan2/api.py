"""sorvan2.run: one run of the program from Python, in a directory of its own, with
its outputs read back into DataFrames."""

from __future__ import annotations

import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from .case import prepare_base, write_member
from .member import DEFAULT_TIMEOUT_S, find_executable, run_program
from .params import Param, check_table, layer_error
from .run import RunError, RunResults, load_run
from .run_files import MICROBIAL_PARAMETERS, MULTIPLIERS

# Left in a directory run() made, so that a later run() may clear it.
MARK = ".sorvan2-run"


def _param(key, k: int) -> Param:
    """A parameters key as a table entry: a multiplier name, a Param, or a tuple
    ("plane", element, key[, layer]) or ("microbial", element, "Pn")."""
    if isinstance(key, Param):
        return key
    if isinstance(key, str) and key.lower() in MULTIPLIERS:
        return Param(key.lower(), "multiplier", key.lower(), None, None, 0.0, 0.0)
    if isinstance(key, tuple) and len(key) in (3, 4) and key[0] in ("plane", "microbial"):
        layer = key[3] if len(key) == 4 else None
        name = str(key[2]).upper()
        if key[0] == "microbial" and not re.fullmatch(r"P([1-9]|1[0-6])", name):
            raise ValueError(f"parameter {key!r}: a microbial record holds P1 to "
                             f"P{MICROBIAL_PARAMETERS}, not {key[2]!r}")
        if layer is not None and (key[0] == "microbial" or layer_error(name, layer)):
            raise ValueError(f"parameter {key!r}: the layer is 1 (upper) or 2 (lower), "
                             "1 to 5 for the particle classes of SEDSIZE and SEDFRAC, "
                             "and only a plane key has one")
        return Param(f"v{k}", key[0], name, int(key[1]), layer, 0.0, 0.0)
    raise ValueError(f"parameter {key!r} is neither a multiplier ({', '.join(MULTIPLIERS)}) "
                     "nor ('plane', ID, KEY[, LAYER]) nor ('microbial', ID, 'Pn')")


def _named(message: str, params, items) -> str:
    """A message about a parameter with the key the caller gave in place of
    the internal name the table took for it."""
    for p, (key, _) in zip(params, items):
        if message.startswith(p.name + ": "):
            return f"parameter {key!r}: " + message[len(p.name) + 2:]
    return message


def _fresh_dir(workdir) -> Path:
    """An empty folder to run in: a new temporary one, or workdir (new, empty, or
    one that an earlier run() made, which is cleared)."""
    if workdir is None:
        return Path(tempfile.mkdtemp(prefix="sorvan2-run-"))
    path = Path(workdir).resolve()
    if path.exists() and any(path.iterdir()):
        if not (path / MARK).exists():
            raise ValueError(f"workdir {path} is not empty and was not made by "
                             "sorvan2.run: give a new or empty folder")
        shutil.rmtree(path)
    path.mkdir(parents=True, exist_ok=True)
    return path


def run(case, parameters=None, workdir=None, *, executable=None,
        timeout=DEFAULT_TIMEOUT_S, keep=None) -> RunResults:
    """Run the case (a run directory holding sor.fil, or the path of a run file,
    whose file names are taken from its folder) with the given parameters and
    return its results: output.elements, output.summary, output.tabular,
    hydrographs, microbial (RunResults).

    parameters maps a multiplier name ("ks", "rough", ...), ("plane", ID, KEY),
    ("plane", ID, KEY, LAYER) or ("microbial", ID, "P8") to its value; a plane or
    microbial value replaces the base file's, and the multipliers still apply on
    top. The program runs in workdir (a new temporary folder when None, removed
    after a good run unless keep=True). A run that fails raises RunError with the
    program's message and exit status; its folder is kept."""
    items = list((parameters or {}).items())
    params = [_param(key, k) for k, (key, _) in enumerate(items, start=1)]
    if params:
        check_table(params)
    try:
        base = prepare_base(case, params)
    except ValueError as exc:
        raise ValueError(_named(str(exc), params, items)) from None
    exe = find_executable(executable)
    run_dir = _fresh_dir(workdir)
    keep = workdir is not None if keep is None else keep
    values = {p.name: float(v) for p, (_, v) in zip(params, items)}
    write_member(run_dir, base, values)
    (run_dir / MARK).touch()
    try:
        status, message = run_program(exe, run_dir, timeout)
    except subprocess.TimeoutExpired:
        raise RunError(f"the run did not finish within {timeout:g} s and was stopped",
                       run_dir=run_dir) from None
    if status != 0:
        raise RunError(message, status, run_dir)
    results = load_run(run_dir)
    if not keep:
        shutil.rmtree(run_dir, ignore_errors=True)
    return results
