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
  ensemble beforehand through the same client (its start, its connection and
  its workers' first imports not included);
- command: sorvan2-ensemble itself, its interpreter's start and its imports
  included, on the process pool.

Every case is timed --repeats times; the table gives the best and the median,
and members/s, the speed-up of the median over the same backend on one worker
and over the plain loop on one worker (on a machine shared with other work the
long one-worker runs rarely go undisturbed, so the best times would understate
the speed-up, or overstate it after a lucky one). Below it: the command's
speed-up over the plain loop's at the most workers, from the command's own
one worker and from the plain loop's one (a command that is quicker than the
loop on one worker, as the members' files are written while a program runs,
gains less over its own one worker); each member's overhead on
one worker, in wall time and in CPU time (the tools' and the programs' CPU
against the programs' alone in the plain loop); and the start-up, the command
of one member less one program run, and `import sorvan2` alone. All
ensembles use the same sample, so their CSVs must agree byte for byte.
--package times another copy of the tools (a python/ folder) on the same
program, so that the figures before and after a change come from one bench.

    /usr/bin/python3 python/bench/bench_ensemble.py --executable build/sorvan2
    taskset -c 0-3 /usr/bin/python3 python/bench/bench_ensemble.py ...   # on 4 cores
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]


def _package() -> Path:
    """The python/ folder whose tools are timed: --package DIR, else this one."""
    for k, arg in enumerate(sys.argv[:-1]):
        if arg == "--package":
            return Path(sys.argv[k + 1]).resolve()
    return HERE.parent


PACKAGE = _package()
sys.path.insert(0, str(PACKAGE))

from sorvan2.ensemble import pool_start_method, run_ensemble, usable_cpus  # noqa: E402
from sorvan2.member import MEMBER_THREADS, program_command  # noqa: E402
from sorvan2.params import read_table  # noqa: E402

NAMES = {"loop": "plain loop", "command": "command (pool)", "pool": "process pool",
         "dask": "Dask LocalCluster"}


def one_run_seconds(exe, run_dir, repeats=20):
    """Mean wall time of one program run of the example (for scale)."""
    t0 = time.perf_counter()
    for _ in range(repeats):
        subprocess.run(program_command(exe, MEMBER_THREADS), cwd=run_dir,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - t0) / repeats


def children_cpu() -> float:
    """CPU seconds of the ended child processes of this one, and of theirs."""
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    return use.ru_utime + use.ru_stime


def plain_loop(exe, run_dirs, workers):
    """Every directory's run, `workers` at a time; seconds taken, and CPU
    seconds of the runs."""
    def one(run_dir):
        subprocess.run(program_command(exe, MEMBER_THREADS), cwd=run_dir,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)

    cpu, t0 = children_cpu(), time.perf_counter()
    with ThreadPoolExecutor(max_workers=workers) as loop:
        list(loop.map(one, run_dirs))
    return time.perf_counter() - t0, children_cpu() - cpu


def ensemble_command(args, base, out, workers, members=None):
    """Seconds and CPU seconds of sorvan2-ensemble, its workers and their runs;
    the CSV is at `out`."""
    command = ["/usr/bin/python3", str(PACKAGE / "bin" / "sorvan2-ensemble"), str(base),
               "-n", str(members or args.members), "--seed", str(args.seed),
               "-p", str(HERE / "example_table.csv"),
               "--observed", str(REPO / "examples" / "observed.csv"), "-o", str(out),
               "--workers", str(workers), "--executable", str(args.exe),
               "--progress", "3600"]
    cpu, t0 = children_cpu(), time.perf_counter()
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0, children_cpu() - cpu


def start_up(args, base, tmp, single, repeats=5):
    """Median seconds of the command of one member less one program run, and of
    `import sorvan2` in a new interpreter."""
    command = median_of(repeats, lambda: ensemble_command(args, base, tmp / "one.csv", 1, 1)[0])
    importing = ["/usr/bin/python3", "-c", f"import sys; sys.path.insert(0, {str(PACKAGE)!r}); "
                                           "import sorvan2"]
    return command - single, median_of(repeats, lambda: timed_run(importing))


def timed_run(command) -> float:
    t0 = time.perf_counter()
    subprocess.run(command, stdin=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0


def median_of(repeats, measure) -> float:
    return statistics.median(measure() for _ in range(repeats))


def timed_ensemble(args, base, out, **where):
    """Seconds run_ensemble takes; the CSV is at `out`."""
    t0 = time.perf_counter()
    run_ensemble(base, args.table, args.members, args.seed, out, args.exe,
                 observed=REPO / "examples" / "observed.csv", progress_s=3600, **where)
    return time.perf_counter() - t0


def measure(args, tmp, counts):
    """backend -> workers -> list of seconds; CPU seconds of the plain loop and
    the command on one worker; the CSV of every ensemble."""
    base = tmp / "base"
    shutil.copytree(REPO / "examples", base)
    run_dirs = []
    for k in range(args.members):
        run_dirs.append(tmp / "loop" / f"run_{k:04d}")
        shutil.copytree(base, run_dirs[-1])
    times = {b: {w: [] for w in counts} for b in NAMES}
    cpu = {"loop": [], "command": []}
    csvs, methods = set(), set()
    # Each repeat times every case, so that a change in the machine's other load
    # falls on all of them.
    for r in range(args.repeats):
        for w in counts:
            wall, used = plain_loop(args.exe, run_dirs, w)
            times["loop"][w].append(wall)
            cpu["loop"] += [used] if w == 1 else []
        for w in counts:
            out = tmp / f"command{w}_{r}.csv"
            wall, used = ensemble_command(args, base, out, w)
            times["command"][w].append(wall)
            cpu["command"] += [used] if w == 1 else []
            csvs.add(out.read_bytes())
        for w in counts:
            out = tmp / f"pool{w}_{r}.csv"
            methods.add(pool_start_method())
            times["pool"][w].append(timed_ensemble(args, base, out, workers=w))
            csvs.add(out.read_bytes())
        from distributed import Client, LocalCluster

        for w in counts:
            with LocalCluster(n_workers=w, threads_per_worker=1, processes=True,
                              dashboard_address=":0") as cluster, Client(cluster) as client:
                # A first ensemble, one member per worker, brings the code and
                # pandas into every worker, as earlier ensembles would have; the
                # client serves both, as a notebook's would.
                run_ensemble(base, args.table, w, args.seed, tmp / "warm.csv", args.exe,
                             scheduler=client, progress_s=3600)
                out = tmp / f"dask{w}_{r}.csv"
                times["dask"][w].append(timed_ensemble(args, base, out, scheduler=client))
                csvs.add(out.read_bytes())
    single = one_run_seconds(args.exe, run_dirs[0])
    return (times, cpu, csvs, "/".join(sorted(methods)), single,
            start_up(args, base, tmp, single))


def report(args, counts, measured):
    times, cpu, csvs, method, single, (started, imported) = measured
    cpus = usable_cpus()
    print(f"{args.members} members of the bundled example over {len(args.table)} "
          f"parameters; {cpus} CPUs this process may use (os.sched_getaffinity), "
          f"{os.cpu_count()} on the machine; one program run {single * 1000:.1f} ms; "
          f"pool workers started by {method}; best and median of {args.repeats}; "
          "members/s and speed-ups of the median; tools of " + str(PACKAGE))
    print(f"| {'backend':<17} | {'workers':>7} | {'best s':>7} | {'median s':>8} | "
          f"{'members/s':>9} | {'speed-up':>8} | {'over loop 1':>11} |")
    print(f"|{'-' * 19}|{'-' * 8}:|{'-' * 8}:|{'-' * 9}:|{'-' * 10}:|{'-' * 9}:|{'-' * 12}:|")
    loop = statistics.median(times["loop"][1])
    for backend, by_workers in times.items():
        one = statistics.median(by_workers[1])
        for w, runs in by_workers.items():
            median = statistics.median(runs)
            print(f"| {NAMES[backend]:<17} | {w:>7} | {min(runs):>7.2f} | {median:>8.2f} | "
                  f"{args.members / median:>9.1f} | {one / median:>8.2f} | "
                  f"{loop / median:>11.2f} |")
    most = counts[-1]

    def speed_up(backend):
        return statistics.median(times[backend][1]) / statistics.median(times[backend][most])

    over_loop = statistics.median(times["loop"][most]) / statistics.median(times["command"][most])
    print(f"command's speed-up on {most} workers over the plain loop's: "
          f"{speed_up('command') / speed_up('loop'):.2f} from its own one worker, "
          f"{over_loop:.2f} from the plain loop's one worker (the loop's wall time on "
          f"{most} workers over the command's)")
    extra = {b: (statistics.median(times[b][1]) - loop) / args.members * 1000
             for b in ("command", "pool", "dask")}
    extra_cpu = (statistics.median(cpu["command"]) - statistics.median(cpu["loop"])) \
        / args.members * 1000
    print("per-member overhead over the bare program on 1 worker, wall time: command "
          f"{extra['command']:.1f} ms (its start included), process pool "
          f"{extra['pool']:.1f} ms (the pool's start included), Dask {extra['dask']:.1f} ms; "
          f"CPU time of the command {extra_cpu:.1f} ms (write the files, read and fit the "
          "outputs, hand the row back)")
    print(f"start-up: the command of one member less one program run {started:.2f} s; "
          f"import sorvan2 {imported:.2f} s")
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
    ap.add_argument("--package", metavar="DIR", default=str(PACKAGE),
                    help="the python/ folder of the tools to time (default this one's)")
    args = ap.parse_args()
    args.exe = Path(args.executable).resolve()
    args.table = read_table(HERE / "example_table.csv")
    try:
        given = {int(w) for w in args.workers.split(",")}
    except ValueError:
        ap.error(f"--workers {args.workers}: give whole numbers, comma-separated")
    counts = sorted({1} | {w for w in given if 1 < w <= usable_cpus()})  # 1: the scale
    with tempfile.TemporaryDirectory(prefix="sorvan2-bench-") as tmp:
        measured = measure(args, Path(tmp), counts)
    return 0 if report(args, counts, measured) else 1


if __name__ == "__main__":
    sys.exit(main())
