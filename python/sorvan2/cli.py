"""The commands sorvan2-plot and sorvan2-ensemble."""

from __future__ import annotations

import argparse
import os
import shutil
import sys
from pathlib import Path

from .fields import ParseError


def find_executable(given=None) -> str:
    """The program: --executable, else $SORVAN2_EXE, else sorvan2 on PATH."""
    exe = given or os.environ.get("SORVAN2_EXE") or shutil.which("sorvan2")
    if not exe:
        raise SystemExit("sorvan2-ensemble: the program was not found: give --executable "
                         "PATH or set SORVAN2_EXE")
    if not (Path(exe).is_file() and os.access(exe, os.X_OK)):
        raise SystemExit(f"sorvan2-ensemble: {exe} is not an executable file")
    return exe


def plot_main(argv=None) -> int:
    ap = argparse.ArgumentParser(
        prog="sorvan2-plot",
        description="Write PNG pictures of a finished run: for every element with a "
                    "hydrograph table its rainfall and outflow, for every element with "
                    "microbial transport its outlet concentration and cumulative load.")
    ap.add_argument("run_dir", help="directory the program ran in (holds sor.fil)")
    ap.add_argument("-o", "--out", help="directory for the pictures (default RUN_DIR/plots)")
    args = ap.parse_args(argv)
    from .plots import plot_run
    try:
        paths = plot_run(args.run_dir, args.out)
    except ParseError as exc:
        print(f"sorvan2-plot: {exc}", file=sys.stderr)
        return 1
    for p in paths:
        print(p)
    if not paths:
        print("sorvan2-plot: the run has no hydrograph table and no element with "
              "transport: nothing to draw", file=sys.stderr)
    return 0


def ensemble_main(argv=None) -> int:
    from .ensemble import DEFAULT_TIMEOUT_S, parse_range, run_ensemble
    from .run_files import MULTIPLIERS

    ap = argparse.ArgumentParser(
        prog="sorvan2-ensemble",
        description="Run a Latin hypercube ensemble of the seven multipliers "
                    f"({', '.join(MULTIPLIERS)}) on a base run directory and write one "
                    "CSV row per member.")
    ap.add_argument("base_dir", help="run directory with sor.fil and its input files")
    ap.add_argument("-n", "--members", type=int, required=True, help="sample size")
    ap.add_argument("--seed", type=int, required=True, help="seed of the sample")
    ap.add_argument("-r", "--range", action="append", default=[], metavar="NAME=LOW:HIGH[:log]",
                    help="a sampled multiplier (repeat for several)")
    ap.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                    help="a multiplier held at VALUE (default: the base run's)")
    ap.add_argument("--observed", help="observed hydrograph CSV (time min, outflow) for NSE and KGE")
    ap.add_argument("-o", "--output", default="ensemble.csv", help="result CSV (default ensemble.csv)")
    ap.add_argument("--workdir", help="directory of the member directories "
                                      "(default: next to the CSV, <name>_members)")
    ap.add_argument("--workers", type=int, help="local processes (default: the CPU count)")
    where = ap.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="run on the Dask scheduler at ADDRESS (e.g. tcp://host:8786) "
                            "instead of the local process pool")
    where.add_argument("--scheduler-file", metavar="JSON",
                       help="run on the Dask scheduler described by this file (as written "
                            "by dask-scheduler --scheduler-file)")
    ap.add_argument("--executable", help="the sorvan2 program (default $SORVAN2_EXE or PATH)")
    ap.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT_S,
                    help=f"seconds a member may run (default {DEFAULT_TIMEOUT_S:g})")
    ap.add_argument("--keep-members", action="store_true",
                    help="keep the directories of members that ran well (failed ones are kept)")
    args = ap.parse_args(argv)
    try:
        ranges = dict(parse_range(r) for r in args.range)
        if not ranges:
            raise ValueError("give at least one --range")
        if args.scheduler_file and not args.scheduler_file.endswith(".json"):
            raise ValueError("--scheduler-file must name a .json file")
        fixed = {}
        for item in args.set:
            name, _, value = item.partition("=")
            fixed[name.strip().lower()] = float(value)
        if args.members < 1:
            raise ValueError("--members must be at least 1")
        rows = run_ensemble(args.base_dir, ranges, args.members, args.seed, args.output,
                            find_executable(args.executable), workdir=args.workdir,
                            observed=args.observed, fixed=fixed, workers=args.workers,
                            scheduler=args.scheduler or args.scheduler_file,
                            timeout=args.timeout,
                            keep=args.keep_members)
    except (ValueError, ParseError) as exc:
        print(f"sorvan2-ensemble: {exc}", file=sys.stderr)
        return 1
    failed = [r for r in rows if r.get("exit_status") != 0 or r.get("message")]
    print(f"{len(rows)} members, {len(failed)} with a message; results in {args.output}")
    return 0
