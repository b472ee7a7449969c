"""Calibration ensembles: a sample over a parameter table, one run of the program
per member in a working directory of its own, and one CSV row per member,
appended as the member finishes. Members run in batches, several to a task, on
a local process pool or on a Dask cluster; the finished file is the same either
way, for any batch size, and the same after an interruption and --resume."""

from __future__ import annotations

import atexit
import hashlib
import multiprocessing
import os
import pickle
import queue
import signal
import subprocess
import sys
import threading
import uuid
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor, as_completed
from dataclasses import dataclass
from pathlib import Path

from .case import prepare_base
from .design import DESIGNS, sample
from .member import DEFAULT_TIMEOUT_S, RESULT_COLUMNS, failed
from .member_batch import SWITCH_INTERVAL_S, batch_tasks, ran_members, read_ran, run_batch
from .observed import observed_for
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

# Batches each worker takes in turn, unless --chunk says how many members a
# batch holds: enough that members of unequal run time even out over the
# workers, few enough that the cost of a task (sending it, starting it, sending
# its rows back) is paid for several members at once. Towards the end the
# batches shrink, to a share of the members left, so that the workers finish
# together.
BATCHES_PER_WORKER = 4
SHARE_OF_LEFT = 2  # a batch at the end holds 1/(SHARE_OF_LEFT x workers) of those left
# Seconds the local pool's reader waits for a row on the queue before it looks
# at the batches that ended: an ended batch holds every row it ran, and one whose
# worker died gives its members that have no row yet the failure.
POLL_S = 0.05


def usable_cpus() -> int:
    """The CPUs this process may run on (taskset and cpusets narrow them)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # no affinity on this system
        return os.cpu_count() or 1


def batch_sizes(members: int, workers: int | None, chunk: int | None = None) -> list:
    """Members in each batch, in the order the batches are handed out: `chunk`
    each when given; one each when the worker count is not known (None); else
    members / (BATCHES_PER_WORKER x workers), and at the end fewer, down to 1."""
    if chunk is None and not workers:
        chunk = 1
    sizes, left = [], members
    while left:
        if chunk is None:
            size = min(_ceil(members, BATCHES_PER_WORKER * workers),
                       _ceil(left, SHARE_OF_LEFT * workers))
        else:
            size = min(chunk, left)
        sizes.append(size)
        left -= size
    return sizes


def _ceil(a: int, b: int) -> int:
    return -(-a // b)


def _batches(shared: dict, members: list, workers, chunk) -> list:
    """The batches of members [(member, values), ...], in order: each holds the
    settings its members share and its members (see member_batch.batch_tasks)."""
    out, k = [], 0
    for size in batch_sizes(len(members), workers, chunk):
        out.append({**shared, "members": members[k:k + size]})
        k += size
    return out


def _failed_rows(batch, message) -> list:
    return [{"member": t["member"], **t["values"], "exit_status": None, "message": message}
            for t in batch_tasks(batch)]


def pool_start_method() -> str:
    """How the pool starts its workers. A forked worker starts at once, with the
    modules it runs already imported (spawning imports pandas again in every
    worker, about half a second). A fork copies the locks that other threads
    hold, so a process with other threads (a notebook, a Dask client) spawns."""
    if "fork" in multiprocessing.get_all_start_methods() and threading.active_count() == 1:
        return "fork"
    return "spawn"


def _start_worker(stop, rows):
    # Ctrl-C is the command's to handle: a worker finishes nothing after it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    # A worker's rows are all taken from the queue before the pool ends, and
    # one that exits otherwise has failed: it need not wait for the reader.
    rows.cancel_join_thread()
    sys.setswitchinterval(SWITCH_INTERVAL_S)
    global _STOP, _ROWS, _READER
    _STOP, _ROWS = stop, rows
    _READER = ThreadPoolExecutor(max_workers=1, thread_name_prefix="sorvan2-reader")


_STOP = _ROWS = _READER = None


def _pool_batch(batch) -> list:
    """Runs the programs of a batch's members, one after another, and hands the
    reading of each to the worker's reader, which puts the member's row on the
    queue. Returns the members started (after a stop, those not yet started
    are left out) without waiting for their reading: the worker's next batch
    runs while it goes on, so that a worker's first reading, which imports
    the readers, holds up no program."""
    started = []
    for ran in ran_members(batch_tasks(batch), _STOP.is_set):
        _READER.submit(read_ran, ran, _ROWS.put)
        started.append(ran[0]["member"])
    return started


def _pool_rows(shared, members, workers, chunk):
    """Rows as members finish, on a local pool of `workers` processes that run
    the members in batches. Every row comes by the queue; a batch that ended
    names its members, whose rows are then awaited."""
    ctx = multiprocessing.get_context(pool_start_method())
    stop, queued = ctx.Event(), ctx.Queue()
    pool = ProcessPoolExecutor(max_workers=workers, mp_context=ctx,
                               initializer=_start_worker, initargs=(stop, queued))
    given, ran = set(), set()

    def new(rows):
        """The rows whose members were not handed on yet."""
        for row in rows:
            if row["member"] not in given:
                given.add(row["member"])
                yield row

    def lost(message):
        """The rows of the members that ran, or were to run, on a pool that
        lost a worker: those on the queue, then the failure for the rest."""
        yield from new(_drained(queued))
        yield from new(_failed_rows({**shared, "members": [m for m in members
                                                          if m[0] not in given]}, message))

    try:
        pending = {pool.submit(_pool_batch, b): b
                   for b in _batches(shared, members, workers, chunk)}
        while pending or ran - given:
            try:
                yield from new([queued.get(timeout=POLL_S)])
            except queue.Empty:
                if pool._broken and not pending:  # a worker died after its batches
                    yield from lost(f"worker failed: {pool._broken}")
            for fut in [f for f in pending if f.done()]:
                pending.pop(fut)
                try:
                    ran.update(fut.result())
                except Exception as exc:  # a worker process that died: all end
                    pending.clear()
                    yield from lost(f"worker failed: {exc}")
                    break
    except BaseException:
        # Ctrl-C or the caller stopped reading: queued batches return at once,
        # members still running are not waited for (their rows are not kept).
        stop.set()
        pool.shutdown(wait=False, cancel_futures=True)
        for process in list((pool._processes or {}).values()):
            process.terminate()
        raise
    pool.shutdown(wait=True)


def _drained(rows) -> list:
    """What a queue holds now."""
    out = []
    while True:
        try:
            out.append(rows.get_nowait())
        except queue.Empty:
            return out


def _package_modules():
    root = __name__.rsplit(".", 1)[0]
    return [m for name, m in sorted(sys.modules.items())
            if m is not None and (name == root or name.startswith(root + "."))]


# Dask clients this process opened, by scheduler address or file: a connection
# costs about a second, so every later ensemble, search or sampler on the same
# scheduler takes the one open. They close when the process ends.
_CLIENTS = {}


def _client(scheduler):
    """A Client of the scheduler (an address, a scheduler file or a Client,
    given back as it is): the one this process opened before while it is
    connected, else a new one."""
    from distributed import Client

    if isinstance(scheduler, Client):
        return scheduler
    key = str(scheduler)
    client = _CLIENTS.get(key)
    if client is not None and client.status == "running":
        return client
    # Not the default scheduler of dask: kept open, it would take the later
    # computations of the process (an xarray export) to the cluster.
    try:
        if key.endswith(".json"):  # as written by dask-scheduler
            client = Client(scheduler_file=key, set_as_default=False)
        else:
            client = Client(scheduler, set_as_default=False)
    except (OSError, ValueError) as exc:  # TimeoutError is an OSError
        raise ValueError(f"cannot reach the Dask scheduler {scheduler}: {exc}") from None
    if not _CLIENTS:
        atexit.register(_close_clients)
    _CLIENTS[key] = client
    return client


def _close_clients():
    """The clients still connected closed (one whose scheduler has gone ends
    by itself)."""
    while _CLIENTS:
        client = _CLIENTS.popitem()[1]
        if client.status == "running":
            client.close()


def _cluster_threads(client):
    """The worker threads of the cluster now, or None before any worker joined."""
    return sum(client.nthreads().values()) or None


def _held(value):
    """Its argument, as the result of a task: Dask sends a task's result once
    to each worker whose tasks need it."""
    return value


def _run_shipped(members, shipped):
    """A batch on a Dask worker: `shipped` is run_batch and the settings the
    members share, pickled once by the client."""
    run, shared = pickle.loads(shipped)
    return run({**shared, "members": members})


def _dask_rows(shared, members, scheduler, chunk):
    """Rows as batches of members finish, on a Dask cluster. Workers need not
    have this package installed: its code travels, pickled by value. Dask looks
    the task function's own module up in the registry, so every module is
    registered by its full name. The code is pickled once, with the settings
    the members share, into one task's result (Dask pickles a function of this
    size again for every task); each batch then carries only its members."""
    import cloudpickle
    from distributed import as_completed as dask_completed

    client = _client(scheduler)
    modules = _package_modules()
    for module in modules:
        cloudpickle.register_pickle_by_value(module)
    futures, shipped = [], None
    try:
        tag = uuid.uuid4().hex[:8]
        batches = _batches(shared, members, _cluster_threads(client), chunk)
        shipped = client.submit(_held, cloudpickle.dumps((run_batch, shared)),
                                key=f"sorvan2-code-{tag}", pure=False)
        keys = [f"sorvan2-members-{b['members'][0][0]:04d}-{len(b['members'])}-{tag}"
                for b in batches]
        futures = client.map(_run_shipped, [b["members"] for b in batches], pure=False,
                             key=keys, shipped=shipped)
        batch_of = {f.key: b for f, b in zip(futures, batches)}
        for fut in dask_completed(futures, loop=client.loop):
            try:
                rows = fut.result()
            except Exception as exc:  # a worker lost or a task that could not run
                rows = _failed_rows(batch_of[fut.key], f"worker failed: {exc}")
            yield from rows
    finally:
        # The batches first: cancelled with them, the code's task would take
        # them along, and the scheduler then waits a second for each of them.
        client.cancel(futures)
        if shipped is not None:
            client.cancel([shipped])
        for module in modules:
            cloudpickle.unregister_pickle_by_value(module)


def member_rows(shared, members, workers=None, scheduler=None, chunk=None):
    """The rows of members [(member, values), ...] as they finish, on a local
    pool of `workers` processes (default: the CPUs this process may use) or on
    the Dask scheduler (an address, a scheduler file or a Client; each is left
    open for the next call). `shared` holds what the members share (base, workdir,
    executable, timeout, observed, keep)."""
    if scheduler is None:
        return _pool_rows(shared, members, workers or usable_cpus(), chunk)
    return _dask_rows(shared, members, scheduler, chunk)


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
                  "load_total": "MCU", "sediment": u["sediment_rate"],
                  "sediment_yield": u["mass"]}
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
                 rerun_failed=False, progress_s=10.0, chunk=None,
                 values=None) -> EnsembleResult:
    """Run an ensemble and write its results CSV, log and sidecar.

    params: the parameter table (a list of params.Param); fixed: multiplier name
    -> value for multipliers not in the table (default: the base run's);
    observed: path of an observed CSV; scheduler: None for a local process pool
    of `workers` processes (default: the CPUs this process may use), else a
    Dask scheduler address, the path of a scheduler file (*.json, as
    dask-scheduler --scheduler-file writes it) or a Client. Each task runs a
    batch of `chunk` members (default: about BATCHES_PER_WORKER batches per
    worker). resume runs only the members without a row; rerun_failed runs the
    members whose row failed again. values: the members' values (a dict
    parameter name -> value each, n of them) in place of a sample the design
    draws; `design` then names how they were made. Raises EnsembleInterrupted
    on Ctrl-C."""
    params = list(params)
    check_table(params)
    for what, count, unit in (("workers", workers, "process"),
                              ("chunk", chunk, "member per batch")):
        if count is not None and count < 1:
            raise ValueError(f"{what} = {count}: give at least 1 {unit}")
    if values is not None and len(values) != n:
        raise ValueError(f"{len(values)} members' values for an ensemble of {n}")
    if values is None and design not in DESIGNS:
        raise ValueError(f"design {design!r} is not one of {', '.join(DESIGNS)}")
    if n < 1:
        raise ValueError("the ensemble needs at least one member")
    base = prepare_base(base_dir, params, fixed)
    series = []
    if observed is not None:
        series = observed_for(observed, base)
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

    if values is None:
        values = sample(params, n, seed, design)
    shared = {"base": base, "workdir": str(workdir), "executable": str(exe),
              "timeout": float(timeout), "observed": series, "keep": keep}
    members = [(k, {**{m: base.multipliers[m] for m in MULTIPLIERS}, **values[k - 1]})
               for k in todo]
    rows = dict(existing)
    progress = Progress(n, done=n - len(todo),
                        failed=sum(failed(r) for k, r in existing.items() if k not in todo),
                        interval=progress_s)
    stream = member_rows(shared, members, workers, scheduler, chunk)
    try:
        for row in stream:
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
