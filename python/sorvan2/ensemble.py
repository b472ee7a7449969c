"""Calibration ensembles: a sample over a parameter table, one run of the program
per member in a working directory of its own, and one CSV row per member,
appended as the member finishes. Members run on a local process pool or on a
Dask cluster; the finished file is the same either way, and the same after an
interruption and --resume."""

from __future__ import annotations

import hashlib
import multiprocessing
import os
import signal
import subprocess
import sys
import uuid
from concurrent.futures import ProcessPoolExecutor, as_completed
from dataclasses import dataclass
from pathlib import Path

from .case import prepare_base
from .design import DESIGNS, sample
from .member import DEFAULT_TIMEOUT_S, RESULT_COLUMNS, failed, run_member
from .observed import observed_period, read_observed
from .params import check_table
from .progress import Progress
from .results_file import Log, ResultsFile, check_sidecar, side_paths
from .run_files import MULTIPLIERS
from .units import parameter_unit, plain_units

# Exit statuses of an ensemble: every member ran, some failed, all failed, and
# stopped by Ctrl-C (128 + SIGINT, as a shell reports it).
ALL_RAN, ALL_FAILED, SOME_FAILED, INTERRUPTED = 0, 1, 3, 130


class EnsembleInterrupted(KeyboardInterrupt):
    """Ctrl-C during an ensemble: the rows of `kept` of `total` members are in
    the results file."""

    def __init__(self, kept: int, total: int):
        super().__init__(f"kept {kept} of {total} members")
        self.kept, self.total = kept, total


@dataclass
class EnsembleResult:
    path: Path
    rows: list      # one dict of cell texts per member, by member
    failed: int

    @property
    def exit_status(self) -> int:
        if not self.failed:
            return ALL_RAN
        return ALL_FAILED if self.failed == len(self.rows) else SOME_FAILED


# ---------------------------------------------------------------- backends

def _ignore_sigint(stop):
    # Ctrl-C is the command's to handle: a worker finishes nothing after it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    global _STOP
    _STOP = stop


_STOP = None


def _pool_member(task):
    if _STOP is not None and _STOP.is_set():
        return None
    return run_member(task)


def _failed_row(task, message):
    return {"member": task["member"], **task["values"], "exit_status": None,
            "message": message}


def _pool_rows(tasks, workers):
    """Rows as members finish, on a local pool of spawned processes."""
    ctx = multiprocessing.get_context("spawn")
    stop = ctx.Event()
    pool = ProcessPoolExecutor(max_workers=workers, mp_context=ctx,
                               initializer=_ignore_sigint, initargs=(stop,))
    try:
        futures = {pool.submit(_pool_member, t): t for t in tasks}
        for fut in as_completed(futures):
            try:
                yield fut.result()
            except Exception as exc:  # a worker process that died
                yield _failed_row(futures[fut], f"worker failed: {exc}")
    except BaseException:
        # Ctrl-C or the caller stopped reading: queued members return at once,
        # members still running are not waited for (their rows are not kept).
        stop.set()
        pool.shutdown(wait=False, cancel_futures=True)
        for process in list((pool._processes or {}).values()):
            process.terminate()
        raise
    pool.shutdown(wait=True)


def _package_modules():
    root = __name__.rsplit(".", 1)[0]
    return [m for name, m in sorted(sys.modules.items())
            if m is not None and (name == root or name.startswith(root + "."))]


def _client(scheduler):
    from distributed import Client

    if isinstance(scheduler, Client):
        return scheduler
    try:
        if str(scheduler).endswith(".json"):  # as written by dask-scheduler
            return Client(scheduler_file=str(scheduler))
        return Client(scheduler)
    except (OSError, ValueError) as exc:  # TimeoutError is an OSError
        raise ValueError(f"cannot reach the Dask scheduler {scheduler}: {exc}") from None


def _dask_rows(tasks, scheduler):
    """Rows as members finish, on a Dask cluster. Workers need not have this
    package installed: its code travels with the tasks. Dask looks the task
    function's own module up in the registry, so every module is registered by
    its full name."""
    import cloudpickle
    from distributed import as_completed as dask_completed

    client = _client(scheduler)
    modules = _package_modules()
    for module in modules:
        cloudpickle.register_pickle_by_value(module)
    futures = []
    try:
        tag = uuid.uuid4().hex[:8]
        futures = client.map(run_member, tasks, pure=False,
                             key=[f"sorvan2-member-{t['member']:04d}-{tag}" for t in tasks])
        task_of = {f.key: t for f, t in zip(futures, tasks)}
        for fut in dask_completed(futures):
            try:
                yield fut.result()
            except Exception as exc:  # a worker lost or a task that could not run
                yield _failed_row(task_of[fut.key], f"worker failed: {exc}")
    finally:
        client.cancel(futures)
        for module in modules:
            cloudpickle.unregister_pickle_by_value(module)
        if client is not scheduler:
            client.close()


# ---------------------------------------------------------------- the ensemble

def program_version(executable) -> str:
    """The program's own version line (sorvan2 --version)."""
    try:
        proc = subprocess.run([str(executable), "--version"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as exc:
        raise ValueError(f"{executable} --version did not answer: {exc}") from None
    text = proc.stdout.decode("latin-1", "replace").strip()
    if proc.returncode != 0 or not text:
        raise ValueError(f"{executable} --version did not answer with a version "
                         f"(exit status {proc.returncode}): is it the sorvan2 program?")
    return text.splitlines()[0]


def _digest(files: dict) -> str:
    h = hashlib.sha256()
    for name in sorted(files):
        h.update(name.encode() + b"\0" + files[name] + b"\0")
    return h.hexdigest()


def columns_of(params, observed) -> list:
    others = [p.name for p in params if p.kind != "multiplier"]
    fit = [c for s in observed for c in s.columns()]
    return ["member", *MULTIPLIERS, *others, *RESULT_COLUMNS, *fit, "message"]


def _units(params, observed, system) -> dict:
    u = plain_units(system)
    out = {"member": "-", **{m: "-" for m in MULTIPLIERS}}
    out.update({p.name: parameter_unit(p, system) for p in params})
    out.update(exit_status="-", peak_flow=u["discharge"], peak_time_min="min",
               outflow_volume=u["volume"], error_percent="%")
    value_unit = {"outflow": u["discharge"], "outlet_conc": "log10(MCU/ml)",
                  "load_total": "MCU"}
    for s in observed:
        for c in s.columns():
            measure = c.rsplit("_", 1)[1]
            out[c] = {"pbias": "%", "rmse": value_unit[s.variable]}.get(measure, "-")
    return out


def _members_to_run(existing: dict, n: int, resume: bool, rerun_failed: bool) -> list:
    """All members; or those without a row (resume) and those whose row failed
    (rerun_failed)."""
    if not (resume or rerun_failed):
        return list(range(1, n + 1))
    return [k for k in range(1, n + 1)
            if (resume and k not in existing)
            or (rerun_failed and k in existing and failed(existing[k]))]


def run_ensemble(base_dir, params, n: int, seed: int, output_csv, executable,
                 design="lhs", workdir=None, observed=None, fixed=None, workers=None,
                 scheduler=None, timeout=DEFAULT_TIMEOUT_S, keep=False, resume=False,
                 rerun_failed=False, progress_s=10.0) -> EnsembleResult:
    """Run an ensemble and write its results CSV, log and sidecar.

    params: the parameter table (a list of params.Param); fixed: multiplier name
    -> value for multipliers not in the table (default: the base run's);
    observed: path of an observed CSV; scheduler: None for a local process pool
    of `workers` processes, else a Dask scheduler address, the path of a
    scheduler file (*.json, as dask-scheduler --scheduler-file writes it) or a
    Client. resume runs only the members without a row; rerun_failed runs the
    members whose row failed again. Raises EnsembleInterrupted on Ctrl-C."""
    params = list(params)
    check_table(params)
    if design not in DESIGNS:
        raise ValueError(f"design {design!r} is not one of {', '.join(DESIGNS)}")
    if n < 1:
        raise ValueError("the ensemble needs at least one member")
    base = prepare_base(base_dir, params, fixed)
    series = []
    if observed is not None:
        series = read_observed(observed, base.element_ids[-1])
        first, last = observed_period(series)
        if first < 0 or last > base.duration_min:
            raise ValueError(f"{observed}: times {first:g}-{last:g} min lie outside "
                             f"the run's 0-{base.duration_min:g} min")
    exe = Path(executable).resolve()
    output_csv = Path(output_csv).resolve()
    workdir = Path(workdir) if workdir else output_csv.with_name(output_csv.stem + "_members")
    workdir = workdir.resolve()
    columns = columns_of(params, series)
    meta = {"program": program_version(exe), "base": str(Path(base_dir).resolve()),
            "base_sha256": _digest(base.files), "members": n, "seed": seed,
            "design": design, "parameters": [p.as_dict() for p in params],
            "multipliers": base.multipliers,
            "observed": str(Path(observed).resolve()) if observed else None,
            "columns": columns, "units": _units(params, series, base.unit_system)}
    goes_on = resume or rerun_failed
    log_path, meta_path = side_paths(output_csv)
    results = ResultsFile(output_csv, columns)
    existing = results.read() if goes_on else {}
    if rerun_failed and not resume and not existing:
        raise ValueError(f"{output_csv} holds no rows to run again: start the ensemble "
                         "without --rerun-failed")
    if any(k > n for k in existing):
        raise ValueError(f"{output_csv} holds rows of members past {n}: give the same "
                         "--members, or another -o")
    check_sidecar(meta_path, meta, goes_on)
    results.start(goes_on)
    log = Log(log_path)
    todo = _members_to_run(existing, n, resume, rerun_failed)
    log.write(f"{len(todo)} of {n} members to run ({len(existing)} rows there)")

    values = sample(params, n, seed, design)
    tasks = []
    for k in todo:
        member_values = {**{m: base.multipliers[m] for m in MULTIPLIERS}, **values[k - 1]}
        tasks.append({"member": k, "values": member_values, "base": base,
                      "workdir": str(workdir), "executable": str(exe),
                      "timeout": float(timeout), "observed": series, "keep": keep})
    rows = dict(existing)
    progress = Progress(n, done=n - len(todo),
                        failed=sum(failed(r) for k, r in existing.items() if k not in todo),
                        interval=progress_s)
    stream = (_pool_rows(tasks, workers or os.cpu_count() or 1) if scheduler is None
              else _dask_rows(tasks, scheduler))
    try:
        for row in stream:
            if row is None:
                continue
            rows[row["member"]] = cells = results.append(row)
            bad = failed(cells)
            progress.member(bad)
            log.write(f"member {row['member']:04d} " + (f"failed: {cells['message']}"
                                                        if bad else "ok"))
    except KeyboardInterrupt:
        stream.close()
        kept = len(results.read())
        log.write(f"interrupted: kept {kept} of {n} members")
        raise EnsembleInterrupted(kept, n) from None
    progress.close()
    results.rewrite_sorted(rows)
    n_failed = sum(failed(r) for r in rows.values())
    log.write(f"finished: {len(rows)} members, {n_failed} failed")
    return EnsembleResult(output_csv, [rows[k] for k in sorted(rows)], n_failed)
