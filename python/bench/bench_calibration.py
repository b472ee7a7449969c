#!/usr/bin/python3
"""Benchmark (not a test): the evaluations per second of a calibration of the
bundled example (differential evolution over example_table.csv, the fit of the
outlet's observed outflow) against the members per second of an ensemble of as
many members over the same table, on 1, 4 and 8 local workers (no more than the
CPUs this process may use). The search's overhead is what the calibration loses
against the ensemble: its populations are handed to the workers one at a time,
and each waits for its slowest member.

    /usr/bin/python3 python/bench/bench_calibration.py --executable build/sorvan2
"""

import argparse
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

from sorvan2.calibrate import calibrate  # noqa: E402
from sorvan2.ensemble import run_ensemble, usable_cpus  # noqa: E402
from sorvan2.params import read_table  # noqa: E402

REPO = HERE.parents[1]


def calibration_rate(exe, params, workers, popsize, maxiter, scratch):
    t0 = time.perf_counter()
    res = calibrate(REPO / "examples", params, REPO / "examples" / "observed.csv",
                    ["kge2012:flow3"], scratch / f"cal{workers}.csv", exe, seed=1,
                    popsize=popsize, maxiter=maxiter, tol=0.0, workers=workers)
    seconds = time.perf_counter() - t0
    return res.evaluations, seconds


def ensemble_rate(exe, params, workers, n, scratch):
    t0 = time.perf_counter()
    run_ensemble(REPO / "examples", params, n, 1, scratch / f"ens{workers}.csv", exe,
                 observed=REPO / "examples" / "observed.csv", workers=workers,
                 progress_s=1e9)
    return n, time.perf_counter() - t0


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--executable", default=str(REPO / "build" / "sorvan2"))
    ap.add_argument("--popsize", type=int, default=6,
                    help="population per parameter (default 6: 36 a generation)")
    ap.add_argument("--maxiter", type=int, default=7, help="generations (default 7)")
    args = ap.parse_args(argv)
    exe = str(Path(args.executable).resolve())
    params = read_table(HERE / "example_table.csv")
    print(f"{usable_cpus()} CPUs; {len(params)} parameters, population "
          f"{args.popsize * len(params)}, {args.maxiter} generations")
    print("| workers | calibration evals/s | ensemble members/s | search overhead |")
    print("|---|---|---|---|")
    for workers in [w for w in (1, 4, 8) if w <= usable_cpus()]:
        with tempfile.TemporaryDirectory() as tmp:
            scratch = Path(tmp)
            evals, cal_s = calibration_rate(exe, params, workers, args.popsize,
                                            args.maxiter, scratch)
            n, ens_s = ensemble_rate(exe, params, workers, evals, scratch)
        cal, ens = evals / cal_s, n / ens_s
        print(f"| {workers} | {cal:.1f} | {ens:.1f} | {100 * (1 - cal / ens):.1f} % |",
              flush=True)


if __name__ == "__main__":
    main()
