"""Calibration ensembles: a Latin hypercube sample of some of the seven multipliers,
one run of the program per member in a working directory of its own, and one CSV
row per member. Members run on a local process pool or on a Dask cluster."""

from __future__ import annotations

import csv
import math
import multiprocessing
import os
import shutil
import subprocess
import sys
import uuid
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .fields import ParseError, free_number
from .metrics import fit, read_observed
from .run import load_run
from .run_files import (MULTIPLIERS, RUN_FILE, read_element_options, read_run_file,
                        run_multipliers)

# The multiplier file each member runs with (line 11 of its sor.fil).
MEMBER_MULT_FILE = "ensemble.mul"
# Significant digits of a sampled multiplier, as written to the member's file and
# the CSV (single precision holds about seven).
MULT_DIGITS = 6
DEFAULT_TIMEOUT_S = 600.0

RESULT_COLUMNS = ["exit_status", "peak_flow", "peak_time_min", "outflow_volume",
                  "error_percent"]
FIT_COLUMNS = ["nse", "kge"]


@dataclass(frozen=True)
class Range:
    low: float
    high: float
    log: bool = False


def parse_range(text: str):
    """NAME=LOW:HIGH or NAME=LOW:HIGH:log (log-uniform, for positive bounds)."""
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
    log = len(parts) == 3
    if not (math.isfinite(low) and math.isfinite(high)) or high < low:
        raise ValueError(f"range {text!r}: need finite LOW <= HIGH")
    if log and low <= 0:
        raise ValueError(f"range {text!r}: a log range needs positive bounds")
    return name, Range(low, high, log)


def _round(value: float) -> float:
    return float(f"{value:.{MULT_DIGITS}g}")


def latin_hypercube(ranges: dict, n: int, seed: int) -> list:
    """n points of a Latin hypercube over the given ranges: each range is cut into
    n equal strata (equal in log for log ranges) and every stratum is used once,
    at a uniformly random place inside it. The draws follow the fixed order of the
    seven multipliers, so a seed gives the same sample whatever the order in which
    the ranges were given."""
    if n < 1:
        raise ValueError("the sample needs at least one member")
    rng = np.random.default_rng(seed)
    sample = [dict() for _ in range(n)]
    for name in MULTIPLIERS:
        if name not in ranges:
            continue
        r = ranges[name]
        x = (rng.permutation(n) + rng.random(n)) / n
        if r.log:
            values = np.exp(np.log(r.low) + x * (np.log(r.high) - np.log(r.low)))
        else:
            values = r.low + x * (r.high - r.low)
        for k in range(n):
            sample[k][name] = _round(float(values[k]))
    return sample


# ---------------------------------------------------------------- the base run

@dataclass
class BaseRun:
    """What every member gets from the base run directory: its run file with the
    input files renamed into the member's directory, the input files' contents,
    the multipliers that are not sampled, and the sub-directories the program
    writes into."""
    run_lines: list
    files: dict           # name in the member directory -> bytes
    multipliers: dict
    out_dirs: list        # relative directories the program writes into
    duration_min: float


def _local_name(name: str, what: str) -> str:
    """An output name the program writes inside its own directory."""
    p = Path(name)
    if p.is_absolute() or ".." in p.parts:
        raise ValueError(f"the {what} {name!r} lies outside the run directory, so "
                         "ensemble members would share it: give a relative name")
    return name


def prepare_base(base_dir, fixed=None) -> BaseRun:
    base_dir = Path(base_dir)
    run = read_run_file(base_dir / RUN_FILE)
    files = {}
    # Names the program writes in the member directory: no input may take them.
    reserved = {RUN_FILE, "mult.fil", MEMBER_MULT_FILE, run.out_file.strip(),
                run.mic_out_file.strip()}

    def take(name, what):
        """The input file's contents, under its own name in the member directory."""
        if not name.strip():
            return name
        src = Path(name) if Path(name).is_absolute() else base_dir / name
        try:
            data = src.read_bytes()
        except OSError as exc:
            raise ValueError(f"cannot read the {what} {src} ({exc.strerror})") from None
        local = src.name
        if local in reserved or (local in files and files[local] != data):
            local = f"in{len(files) + 1}_{src.name}"
        files[local] = data
        return local

    lines = run.lines()
    lines[0] = take(run.par_file, "parameter file")
    lines[1] = take(run.rain_file, "rainfall file")
    lines[2] = take(run.mic_par_file, "microbial parameter file")
    if len(lines[2]) > 20:
        raise ValueError(f"the microbial parameter file name {lines[2]!r} is longer than "
                         "20 characters")
    lines[3] = _local_name(run.mic_out_file, "microbial output file")
    lines[4] = _local_name(run.out_file, "output file")
    lines[10] = MEMBER_MULT_FILE
    out_dirs = {str(Path(lines[3]).parent), str(Path(lines[4]).parent)}
    par = base_dir / run.par_file if not Path(run.par_file).is_absolute() else Path(run.par_file)
    for opt in read_element_options(par):
        if opt.print_option == 3 and opt.opt3_file:
            out_dirs.add(str(Path(_local_name(opt.opt3_file, "print-option-3 file")).parent))
    multipliers = run_multipliers(base_dir, run)
    for name, value in (fixed or {}).items():
        if name not in MULTIPLIERS:
            raise ValueError(f"unknown multiplier {name!r}")
        multipliers[name] = float(value)
    duration = free_number(run.duration)
    if duration is None:
        raise ValueError(f"run length {run.duration!r} in {base_dir / RUN_FILE} is not a number")
    return BaseRun(run_lines=lines, files=files, multipliers=multipliers,
                   out_dirs=sorted(d for d in out_dirs if d not in ("", ".")),
                   duration_min=duration)


# ---------------------------------------------------------------- one member

def _console_message(text: str) -> str:
    """The program's own words after its banner, on one line."""
    lines = text.splitlines()
    for k, line in enumerate(lines):
        if line.startswith("  Version "):
            lines = lines[k + 1:]
            break
    words = [line.strip() for line in lines if line.strip()]
    return ": ".join(words) if words else "no message on the console"


def _member_results(member_dir: Path, observed):
    """Peak flow and time, outflow volume and error percent of the last element,
    and NSE and KGE against the observed hydrograph; plus a note when a value
    cannot be had."""
    run = load_run(member_dir, microbial=False)
    out = {}
    if not run.element_options:
        return out, "the parameter file has no element"
    last = run.element_options[-1]
    blocks = run.output.elements
    if last.print_option == 0 or blocks.empty or blocks.iloc[-1]["element_id"] != last.element_id:
        return out, (f"the last element (ID {last.element_id}) writes no block in the "
                     "output file (print option 0)")
    row = blocks.iloc[-1]
    out.update(peak_flow=float(row["peak_flow"]), peak_time_min=float(row["peak_time_min"]),
               outflow_volume=float(row["outflow_volume"]),
               error_percent=float(row["error_percent"]))
    if observed is not None:
        hydro = run.hydrographs.get(last.element_id)
        if hydro is None:
            return out, (f"the last element (ID {last.element_id}) writes no hydrograph "
                         "table: NSE and KGE need print option 2 or 3 on it")
        out["nse"], out["kge"] = fit(hydro["time_min"].to_numpy(), hydro["outflow"].to_numpy(),
                                     np.asarray(observed[0]), np.asarray(observed[1]))
    return out, ""


def run_member(task: dict) -> dict:
    """Prepare the member's directory, run the program there and read its results.
    Never raises: every failure becomes the member's message."""
    row = {"member": task["member"], **task["multipliers"], "exit_status": None}
    member_dir = Path(task["workdir"]) / f"member_{task['member']:04d}"
    ok = False
    try:
        if member_dir.exists():
            shutil.rmtree(member_dir)  # no output of an earlier ensemble may be read
        member_dir.mkdir(parents=True)
        for sub in task["out_dirs"]:
            (member_dir / sub).mkdir(parents=True, exist_ok=True)
        for name, data in task["files"].items():
            (member_dir / name).write_bytes(data)
        (member_dir / RUN_FILE).write_text("\n".join(task["run_lines"]) + "\n",
                                           encoding="latin-1")
        (member_dir / MEMBER_MULT_FILE).write_text(
            "".join(f"{task['multipliers'][name]:.{MULT_DIGITS}g}\n" for name in MULTIPLIERS))
        proc = subprocess.run([task["executable"]], cwd=member_dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=task["timeout"])
        row["exit_status"] = proc.returncode
        console = proc.stdout.decode("latin-1", "replace")
        if proc.returncode < 0:
            row["message"] = f"ended by signal {-proc.returncode}"
        elif proc.returncode != 0:
            row["message"] = _console_message(console)
        else:
            values, note = _member_results(member_dir, task["observed"])
            row.update(values)
            row["message"] = note
            ok = not note
    except subprocess.TimeoutExpired:
        row["message"] = f"did not finish within {task['timeout']:g} s and was stopped"
    except ParseError as exc:
        row["message"] = "output not readable: " + str(exc).replace(str(member_dir) + "/", "")
    except (OSError, ValueError) as exc:
        row["message"] = f"{type(exc).__name__}: " + str(exc).replace(str(member_dir) + "/", "")
    finally:
        if ok and not task["keep"]:
            shutil.rmtree(member_dir, ignore_errors=True)
    return row


# ---------------------------------------------------------------- the ensemble

def _failed_row(task, message):
    return {"member": task["member"], **task["multipliers"], "exit_status": None,
            "message": message}


def _run_local(tasks, workers):
    ctx = multiprocessing.get_context("spawn")
    rows = []
    with ProcessPoolExecutor(max_workers=workers, mp_context=ctx) as pool:
        futures = [pool.submit(run_member, t) for t in tasks]
        for task, fut in zip(tasks, futures):
            try:
                rows.append(fut.result())
            except Exception as exc:  # a worker process that died
                rows.append(_failed_row(task, f"worker failed: {exc}"))
    return rows


def _package_modules():
    root = __name__.rsplit(".", 1)[0]
    return [m for name, m in sorted(sys.modules.items())
            if m is not None and (name == root or name.startswith(root + "."))]


def _run_dask(tasks, scheduler):
    import cloudpickle
    from distributed import Client

    # Workers need not have this package installed: its code travels with the
    # tasks. Dask looks the task function's own module up in the registry, so
    # every module is registered by its full name.
    if isinstance(scheduler, Client):
        client = scheduler
    else:
        try:
            if str(scheduler).endswith(".json"):  # as written by dask-scheduler
                client = Client(scheduler_file=str(scheduler))
            else:
                client = Client(scheduler)
        except (OSError, ValueError) as exc:  # TimeoutError is an OSError
            raise ValueError(f"cannot reach the Dask scheduler {scheduler}: {exc}") from None
    modules = _package_modules()
    for module in modules:
        cloudpickle.register_pickle_by_value(module)
    try:
        tag = uuid.uuid4().hex[:8]
        futures = client.map(run_member, tasks, pure=False,
                             key=[f"sorvan2-member-{t['member']:04d}-{tag}" for t in tasks])
        rows = []
        for task, fut in zip(tasks, futures):
            try:
                rows.append(fut.result())
            except Exception as exc:  # a worker lost or a task that could not run
                rows.append(_failed_row(task, f"worker failed: {exc}"))
        return rows
    finally:
        for module in modules:
            cloudpickle.unregister_pickle_by_value(module)
        if client is not scheduler:
            client.close()


def run_ensemble(base_dir, ranges: dict, n: int, seed: int, output_csv, executable,
                 workdir=None, observed=None, fixed=None, workers=None, scheduler=None,
                 timeout=DEFAULT_TIMEOUT_S, keep=False) -> list:
    """Run an ensemble and write its CSV; returns the rows (one dict per member).

    ranges: multiplier name -> Range; fixed: multiplier name -> value for the
    multipliers not sampled (default: the base run's); observed: path of an
    observed hydrograph CSV; scheduler: None for a local process pool of
    `workers` processes, else a Dask scheduler address, the path of a scheduler
    file (*.json, as dask-scheduler --scheduler-file writes it) or a Client."""
    base = prepare_base(base_dir, fixed)
    obs = None
    if observed is not None:
        obs_t, obs_q = read_observed(observed)
        if obs_t[0] < 0 or obs_t[-1] > base.duration_min:
            raise ValueError(f"{observed}: times {obs_t[0]:g}-{obs_t[-1]:g} min lie outside "
                             f"the run's 0-{base.duration_min:g} min")
        obs = (obs_t.tolist(), obs_q.tolist())
    exe = str(Path(executable).resolve())
    output_csv = Path(output_csv)
    workdir = Path(workdir) if workdir else output_csv.with_name(output_csv.stem + "_members")
    workdir = workdir.resolve()
    sample = latin_hypercube(ranges, n, seed)
    tasks = []
    for k, point in enumerate(sample, start=1):
        mults = {name: _round(base.multipliers[name]) for name in MULTIPLIERS}
        mults.update(point)
        tasks.append({"member": k, "multipliers": mults, "files": base.files,
                      "run_lines": base.run_lines, "out_dirs": base.out_dirs,
                      "workdir": str(workdir), "executable": exe, "timeout": float(timeout),
                      "observed": obs, "keep": keep})
    if scheduler is None:
        rows = _run_local(tasks, workers or os.cpu_count() or 1)
    else:
        rows = _run_dask(tasks, scheduler)
    rows.sort(key=lambda r: r["member"])
    write_csv(output_csv, rows, with_fit=obs is not None)
    return rows


def _cell(value):
    if value is None:
        return ""
    if isinstance(value, float):
        return "" if math.isnan(value) else repr(value)
    return str(value)


def write_csv(path, rows, with_fit=False):
    columns = ["member", *MULTIPLIERS, *RESULT_COLUMNS, *(FIT_COLUMNS if with_fit else []),
               "message"]
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w", newline="", encoding="utf-8") as fh:
        w = csv.writer(fh, lineterminator="\n")
        w.writerow(columns)
        for r in rows:
            w.writerow([_cell(r.get(c)) for c in columns])
