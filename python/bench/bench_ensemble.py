#!/usr/bin/python3
"""Benchmark (not a test): wall time of an ensemble of the bundled example over the
six-entry table example_table.csv (two multipliers, two plane keys, two microbial
parameters), with the walk-through's observed series, on 1, 2, 4 and 8 workers
(no more than the CPUs this process may use), and the speed-up over one worker:

- plain loop: the bare program (--threads 1) in copies of the example made
  beforehand, run by a thread pool of subprocesses: no files written per member,
  no output read, the ceiling of what the tools could reach;
- process pool: run_ensemble on the local pool, its workers' start included;
- Dask: run_ensemble on a Dask LocalCluster started and given a first small
  ensemble beforehand (its start and its workers' first imports not included).

Every case is timed --repeats times; the table gives the best and the median,
and members/s and the speed-up of the median (on a machine shared with other
work the long one-worker runs rarely go undisturbed, so the best times would
understate the speed-up, or overstate it after a lucky one). All ensembles use
the same sample, so their CSVs must agree byte for byte.

    /usr/bin/python3 python/bench/bench_ensemble.py --executable build/sorvan2
    taskset -c 0-3 /usr/bin/python3 python/bench/bench_ensemble.py ...   # on 4 cores
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

from sorvan2.ensemble import pool_start_method, run_ensemble, usable_cpus  # noqa: E402
from sorvan2.member import MEMBER_THREADS, program_command  # noqa: E402
from sorvan2.params import read_table  # noqa: E402

REPO = HERE.parents[1]
NAMES = {"loop": "plain loop", "pool": "process pool", "dask": "Dask LocalCluster"}


def one_run_seconds(exe, run_dir, repeats=20):
    """Mean wall time of one program run of the example (for scale)."""
    t0 = time.perf_counter()
    for _ in range(repeats):
        subprocess.run(program_command(exe, MEMBER_THREADS), cwd=run_dir,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - t0) / repeats


def plain_loop(exe, run_dirs, workers):
    """Every directory's run, `workers` at a time; seconds taken."""
    def one(run_dir):
        subprocess.run(program_command(exe, MEMBER_THREADS), cwd=run_dir,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)

    t0 = time.perf_counter()
    with ThreadPoolExecutor(max_workers=workers) as loop:
        list(loop.map(one, run_dirs))
    return time.perf_counter() - t0


def timed_ensemble(args, base, out, **where):
    """Seconds run_ensemble takes; the CSV is at `out`."""
    t0 = time.perf_counter()
    run_ensemble(base, args.table, args.members, args.seed, out, args.exe,
                 observed=REPO / "examples" / "observed.csv", progress_s=3600, **where)
    return time.perf_counter() - t0


def measure(args, tmp, counts):
    """backend -> workers -> list of seconds; and the CSV of every ensemble."""
    base = tmp / "base"
    shutil.copytree(REPO / "examples", base)
    run_dirs = []
    for k in range(args.members):
        run_dirs.append(tmp / "loop" / f"run_{k:04d}")
        shutil.copytree(base, run_dirs[-1])
    times = {b: {w: [] for w in counts} for b in NAMES}
    csvs, methods = set(), set()
    # Each repeat times every case, so that a change in the machine's other load
    # falls on all of them.
    for r in range(args.repeats):
        for w in counts:
            times["loop"][w].append(plain_loop(args.exe, run_dirs, w))
        for w in counts:
            out = tmp / f"pool{w}_{r}.csv"
            methods.add(pool_start_method())
            times["pool"][w].append(timed_ensemble(args, base, out, workers=w))
            csvs.add(out.read_bytes())
        from distributed import LocalCluster

        for w in counts:
            with LocalCluster(n_workers=w, threads_per_worker=1, processes=True,
                              dashboard_address=":0") as cluster:
                # A first ensemble, one member per worker, brings the code and
                # pandas into every worker, as earlier ensembles would have.
                run_ensemble(base, args.table, w, args.seed, tmp / "warm.csv", args.exe,
                             scheduler=cluster.scheduler_address, progress_s=3600)
                out = tmp / f"dask{w}_{r}.csv"
                times["dask"][w].append(timed_ensemble(
                    args, base, out, scheduler=cluster.scheduler_address))
                csvs.add(out.read_bytes())
    return times, csvs, "/".join(sorted(methods)), one_run_seconds(args.exe, run_dirs[0])


def report(args, counts, times, csvs, single, method):
    cpus = usable_cpus()
    print(f"{args.members} members of the bundled example over {len(args.table)} "
          f"parameters; {cpus} CPUs this process may use (os.sched_getaffinity); "
          f"one program run {single * 1000:.1f} ms; pool workers started by {method}; "
          f"best and median of {args.repeats}; members/s and speed-up of the median")
    print(f"{'backend':<19}{'workers':>8}{'best s':>9}{'median s':>10}{'members/s':>11}"
          f"{'speed-up':>10}{'per worker':>12}")
    for backend, by_workers in times.items():
        one = statistics.median(by_workers[1])
        for w, runs in by_workers.items():
            median = statistics.median(runs)
            print(f"{NAMES[backend]:<19}{w:>8}{min(runs):>9.2f}{median:>10.2f}"
                  f"{args.members / median:>11.1f}{one / median:>10.2f}"
                  f"{one / median / w:>12.2f}")
    loop = statistics.median(times["loop"][1])
    extra = {b: (statistics.median(times[b][1]) - loop) / args.members * 1000
             for b in ("pool", "dask")}
    print("per-member overhead over the bare program on 1 worker: process pool "
          f"{extra['pool']:.1f} ms, Dask {extra['dask']:.1f} ms (write the files, read "
          "and fit the outputs, hand the row back; the pool's start included)")
    failed = sum(1 for line in next(iter(csvs)).decode().splitlines()[1:]
                 if not line.endswith(","))  # a row's message is its last cell
    print(f"identical CSVs: {len(csvs) == 1}; members not ending normally: {failed}")
    return len(csvs) == 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--executable", default=os.environ.get("SORVAN2_EXE",
                                                           str(REPO / "build" / "sorvan2")))
    ap.add_argument("--members", type=int, default=200)
    ap.add_argument("--workers", default="1,2,4,8",
                    help="worker counts, comma-separated (those above the CPUs this "
                         "process may use are left out)")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    args.exe = Path(args.executable).resolve()
    args.table = read_table(HERE / "example_table.csv")
    try:
        given = {int(w) for w in args.workers.split(",")}
    except ValueError:
        ap.error(f"--workers {args.workers}: give whole numbers, comma-separated")
    counts = sorted({1} | {w for w in given if 1 < w <= usable_cpus()})  # 1: the scale
    with tempfile.TemporaryDirectory(prefix="sorvan2-bench-") as tmp:
        times, csvs, method, single = measure(args, Path(tmp), counts)
    return 0 if report(args, counts, times, csvs, single, method) else 1


if __name__ == "__main__":
    sys.exit(main())
