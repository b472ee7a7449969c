#!/usr/bin/python3
"""Benchmark (not a test): wall time of an ensemble of the bundled example over the
six-entry table example_table.csv (two multipliers, two plane keys, two microbial
parameters), with the walk-through's observed series, on the local process pool
and on a Dask LocalCluster, with one worker and with N, and the speed-up over one
worker. All runs use the same sample, so their CSVs must agree byte for byte.

    /usr/bin/python3 python/bench/bench_ensemble.py --executable build/sorvan2 --workers 4
    taskset -c 0-3 /usr/bin/python3 python/bench/bench_ensemble.py ...   # on 4 cores
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

from sorvan2.ensemble import run_ensemble  # noqa: E402
from sorvan2.params import read_table  # noqa: E402

REPO = HERE.parents[1]


def one_run_seconds(exe, base, repeats=20):
    """Mean wall time of one program run of the example (for scale)."""
    work = base.parent / "single"
    shutil.copytree(base, work)
    t0 = time.perf_counter()
    for _ in range(repeats):
        subprocess.run([str(exe)], cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - t0) / repeats


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--executable", default=os.environ.get("SORVAN2_EXE",
                                                           str(REPO / "build" / "sorvan2")))
    ap.add_argument("--members", type=int, default=200)
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    exe = Path(args.executable).resolve()

    from distributed import LocalCluster

    table = read_table(HERE / "example_table.csv")
    observed = REPO / "examples" / "observed.csv"
    with tempfile.TemporaryDirectory(prefix="sorvan2-bench-") as tmp:
        tmp = Path(tmp)
        base = tmp / "base"
        shutil.copytree(REPO / "examples", base)
        single = one_run_seconds(exe, base)
        times, csvs = {}, {}
        for backend in ("pool", "dask"):
            for workers in (1, args.workers):
                out = tmp / f"{backend}{workers}.csv"
                if backend == "pool":
                    t0 = time.perf_counter()
                    run_ensemble(base, table, args.members, args.seed, out, exe,
                                 workers=workers, observed=observed)
                    times[backend, workers] = time.perf_counter() - t0
                else:
                    with LocalCluster(n_workers=workers, threads_per_worker=1,
                                      processes=True, dashboard_address=":0") as cluster:
                        t0 = time.perf_counter()
                        run_ensemble(base, table, args.members, args.seed, out, exe,
                                     observed=observed, scheduler=cluster.scheduler_address)
                        times[backend, workers] = time.perf_counter() - t0
                csvs[backend, workers] = out.read_bytes()
        same = len(set(csvs.values())) == 1
        failed = sum(1 for line in next(iter(csvs.values())).decode().splitlines()[1:]
                     if not line.endswith(","))  # a row's message is its last cell

    try:
        cpus = len(os.sched_getaffinity(0))
    except AttributeError:
        cpus = os.cpu_count()
    print(f"{args.members} members of the bundled example over {len(table)} parameters, "
          f"{cpus} CPUs available, "
          f"one program run {single * 1000:.1f} ms")
    print(f"{'backend':<22}{'workers':>8}{'wall s':>10}{'members/s':>12}{'speed-up':>10}")
    for (backend, workers), t in times.items():
        name = "process pool" if backend == "pool" else "Dask LocalCluster"
        print(f"{name:<22}{workers:>8}{t:>10.2f}{args.members / t:>12.1f}"
              f"{times[backend, 1] / t:>10.2f}")
    print(f"identical CSVs: {same}; members not ending normally: {failed}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
