"""The commands of calibration and analysis: sorvan2-sensitivity (and the others
that search or sample the parameter space on the ensembles' backends)."""

from __future__ import annotations

import argparse
import sys

from .cli import (BASE_DIR_HELP, OBSERVED_HELP, TABLE_HELP, add_backend_options,
                  backend_options)
from .fields import ParseError


def _case_arguments(ap, observed_required=True, observed_help=OBSERVED_HELP):
    """The base run directory, the parameter table and the observed file."""
    ap.add_argument("base_dir", help=BASE_DIR_HELP)
    ap.add_argument("-p", "--params", required=True, metavar="TABLE", help=TABLE_HELP)
    ap.add_argument("--observed", required=observed_required, help=observed_help)


def _sensitivity_parser():
    from .sobol import BOOTSTRAP

    ap = argparse.ArgumentParser(
        prog="sorvan2-sensitivity",
        description="First- and total-order Sobol indices of the run's results (the "
                    "last element's outflow volume, peak flow and time, and the fit of "
                    "observed series) over a parameter table, from a Saltelli design "
                    "of N base points (N (d + 2) runs for d parameters), with bootstrap "
                    "intervals. Writes the indices (CSV), a bar chart (PNG beside it) "
                    "and the members' results (NAME_members.csv, with its log and "
                    "sidecar, so that --resume goes on). Exit status 0, or 1 on an error.")
    _case_arguments(ap, False, OBSERVED_HELP + " whose fit is analysed too")
    ap.add_argument("-n", "--base-points", type=int, required=True, metavar="N",
                    help="base points of the design (a power of two keeps the Sobol "
                         "sequence balanced)")
    ap.add_argument("--seed", type=int, required=True, help="seed of the design")
    ap.add_argument("--output-column", action="append", default=[], metavar="COLUMN",
                    help="a result column to analyse (repeat; default outflow_volume, "
                         "peak_flow, peak_time_min and the kge2012 of every observed "
                         "series, as flow3_kge2012)")
    ap.add_argument("--bootstrap", type=int, default=BOOTSTRAP,
                    help=f"redraws of the base points for the intervals (default {BOOTSTRAP})")
    ap.add_argument("-o", "--output", default="sensitivity.csv",
                    help="indices CSV (default sensitivity.csv)")
    add_backend_options(ap)
    return ap


def sensitivity_main(argv=None) -> int:
    from .ensemble import EnsembleInterrupted
    from .member import find_executable
    from .params import read_table
    from .sensitivity import run_sensitivity

    args = _sensitivity_parser().parse_args(argv)
    prog = "sorvan2-sensitivity"
    try:
        if args.bootstrap < 1:
            raise ValueError(f"--bootstrap {args.bootstrap}: give at least 1 redraw")
        res = run_sensitivity(args.base_dir, read_table(args.params), args.base_points,
                              args.seed, args.output, find_executable(args.executable),
                              outputs=args.output_column or None, observed=args.observed,
                              bootstrap=args.bootstrap, **backend_options(args))
    except EnsembleInterrupted as exc:
        print(f"{prog}: interrupted: {exc}; go on with --resume", file=sys.stderr)
        return 130
    except (ValueError, ParseError, OSError) as exc:
        print(f"{prog}: {exc}", file=sys.stderr)
        return 1
    for note in res.warnings:
        print(f"{prog}: warning: {note}", file=sys.stderr)
    for column, ind in res.indices.items():
        ranked = sorted(zip(res.names, ind.total), key=lambda t: -t[1])
        print(f"{column}: " + ", ".join(f"{n} {t:.3f}" for n, t in ranked))
    print(res.table_csv)
    if res.figure:
        print(res.figure)
    return 0


def _calibrate_parser():
    from .calibrate import DEFAULT_MAXITER, DEFAULT_POPSIZE

    ap = argparse.ArgumentParser(
        prog="sorvan2-calibrate",
        description="Search a parameter table's ranges for the best fit to observed "
                    "series by differential evolution, every candidate a run of the "
                    "program on the local pool or a Dask cluster. Writes the best "
                    "parameters and fit (CSV), every evaluation as it finishes "
                    "(NAME_evals.csv), a log and a sidecar, and keeps the best run's "
                    "files in NAME_best/. Exit status 0, 1 on an error, 130 after Ctrl-C "
                    "(go on with --resume).")
    _case_arguments(ap)
    ap.add_argument("--objective", action="append", required=True,
                    metavar="MEASURE:SERIES[=WEIGHT]",
                    help="a measure of an observed series to fit (kge2012:flow3, "
                         "nse:load3=0.5, rmse:logconc3); repeat for several, whose "
                         "weighted losses add up (1 - efficiency, |pbias|/100, rmse)")
    ap.add_argument("--seed", type=int, required=True, help="seed of the search")
    ap.add_argument("--popsize", type=int, default=DEFAULT_POPSIZE,
                    help=f"population per parameter (default {DEFAULT_POPSIZE})")
    ap.add_argument("--maxiter", type=int, default=DEFAULT_MAXITER,
                    help=f"generations at most (default {DEFAULT_MAXITER})")
    ap.add_argument("--tol", type=float, default=0.01,
                    help="relative spread of the population's losses at which the "
                         "search stops (default 0.01)")
    ap.add_argument("--polish", type=int, default=0, metavar="N",
                    help="at most N more runs of a bounded Nelder-Mead search from the "
                         "best candidate (default 0: none)")
    ap.add_argument("-o", "--output", default="calibration.csv",
                    help="best parameters and fit (default calibration.csv)")
    ap.add_argument("--resume", action="store_true",
                    help="go on with a stopped search: the same seed and options, the "
                         "candidates of the evaluation log served from it")
    ap.add_argument("--quiet", action="store_true", help="no line per generation")
    add_backend_options(ap, members=False)
    return ap


def calibrate_main(argv=None) -> int:
    from .calibrate import calibrate
    from .member import find_executable
    from .params import read_table

    args = _calibrate_parser().parse_args(argv)
    prog = "sorvan2-calibrate"
    try:
        for what, value in (("--popsize", args.popsize), ("--maxiter", args.maxiter)):
            if value < 1:
                raise ValueError(f"{what} {value}: give at least 1")
        res = calibrate(args.base_dir, read_table(args.params), args.observed,
                        args.objective, args.output, find_executable(args.executable),
                        seed=args.seed, popsize=args.popsize, maxiter=args.maxiter,
                        tol=args.tol, polish=args.polish, resume=args.resume,
                        progress=None if args.quiet else sys.stderr,
                        **backend_options(args, members=False))
    except KeyboardInterrupt:
        print(f"{prog}: interrupted; the evaluations so far are in the log: go on "
              "with --resume", file=sys.stderr)
        return 130
    except (ValueError, ParseError, OSError) as exc:
        print(f"{prog}: {exc}", file=sys.stderr)
        return 1
    print("best: " + ", ".join(f"{k} = {v:g}" for k, v in res.best.items())
          + f" (loss {res.loss:.6g}; {res.evaluations} runs, {res.served} from the log)")
    for column, value in res.fit.items():
        if not column.endswith(("_n", "_gaps")):
            print(f"  {column} = {value:.6g}")
    print(args.output)
    print(res.best_dir)
    return 0


def _uncertainty_parser():
    from .uncertainty import DEFAULT_BAND_SAMPLES, DEFAULT_WALKERS

    ap = argparse.ArgumentParser(
        prog="sorvan2-uncertainty",
        description="Sample the posterior of a parameter table's values with emcee's "
                    "ensemble sampler (uniform priors over the table's ranges, a Gaussian "
                    "likelihood of observed series), every walker's step a run of the "
                    "program; keep the chains in an HDF5 file (--resume goes on), report "
                    "the acceptance fraction and the autocorrelation time, and write the "
                    "posterior's percentiles (NAME_posterior.csv) and the 5-50-95 % bands "
                    "of the simulated series (NAME_bands.csv, NAME_bands.png). Needs the "
                    "Debian packages python3-emcee and python3-h5py.")
    _case_arguments(ap)
    ap.add_argument("--likelihood", action="append", required=True,
                    metavar="KIND:SERIES[=SIGMA]",
                    help="a Gaussian likelihood: flow:flow3 (on the flow), logflow:flow3 "
                         "(on its logarithm) or logconc:logconc3 (on the log of the "
                         "concentration); =SIGMA gives its error scale in that space, "
                         "else the scale is sampled; repeat for several series")
    ap.add_argument("--seed", type=int, required=True, help="seed of the sampler")
    ap.add_argument("--walkers", type=int, default=DEFAULT_WALKERS,
                    help=f"walkers, an even number of at least twice the sampled "
                         f"coordinates (default {DEFAULT_WALKERS})")
    ap.add_argument("--steps", type=int, default=500, help="steps of every walker "
                                                          "(default 500)")
    ap.add_argument("--start", metavar="CALIBRATION_CSV",
                    help="start the walkers around the best parameters of a calibration "
                         "(the CSV sorvan2-calibrate writes) instead of the whole prior")
    ap.add_argument("--bands", type=int, default=DEFAULT_BAND_SAMPLES, metavar="K",
                    help=f"posterior samples run for the bands (default "
                         f"{DEFAULT_BAND_SAMPLES}; 0: no bands)")
    ap.add_argument("-o", "--output", default="posterior.h5",
                    help="the chains' HDF5 file (default posterior.h5)")
    ap.add_argument("--resume", action="store_true",
                    help="go on with the chains in the file up to --steps")
    add_backend_options(ap, members=False)
    return ap


def read_calibration(path, params) -> dict:
    """The best values of the table's parameters in a calibration's CSV."""
    import csv

    with open(path, newline="", encoding="utf-8") as fh:
        rows = {r[0]: r[1] for r in csv.reader(fh) if len(r) == 2}
    missing = [p.name for p in params if p.name not in rows]
    if missing:
        raise ValueError(f"{path}: no value of {', '.join(missing)} (give the CSV that "
                         "sorvan2-calibrate wrote for the same table)")
    return {p.name: float(rows[p.name]) for p in params}


def uncertainty_main(argv=None) -> int:
    import importlib.util

    from .member import find_executable
    from .params import read_table

    args = _uncertainty_parser().parse_args(argv)
    prog = "sorvan2-uncertainty"
    missing = [pkg for module, pkg in (("emcee", "python3-emcee"), ("h5py", "python3-h5py"))
               if importlib.util.find_spec(module) is None]
    if missing:
        print(f"{prog}: needs {' and '.join(missing)}: install with\n"
              f"  apt-get install {' '.join(missing)}", file=sys.stderr)
        return 1
    from .uncertainty import sample_posterior

    try:
        params = read_table(args.params)
        start = read_calibration(args.start, params) if args.start else None
        res = sample_posterior(args.base_dir, params, args.observed, args.likelihood,
                               args.output, find_executable(args.executable),
                               seed=args.seed, walkers=args.walkers, steps=args.steps,
                               start=start, band_samples=args.bands, resume=args.resume,
                               **backend_options(args, members=False))
    except KeyboardInterrupt:
        print(f"{prog}: interrupted; the chains so far are in {args.output}: go on with "
              "--resume", file=sys.stderr)
        return 130
    except (ValueError, ParseError, OSError) as exc:
        print(f"{prog}: {exc}", file=sys.stderr)
        return 1
    for note in res.notes:
        print(f"{prog}: warning: {note}", file=sys.stderr)
    print(f"acceptance fraction {res.acceptance:.3f}; autocorrelation time "
          + ", ".join(f"{n} {t:.1f}" for n, t in zip(res.names, res.autocorr))
          + f" steps; burn-in {res.burn}, thinned by {res.thin}")
    for path in (res.chain_file, res.posterior_csv, res.bands_csv, res.figure):
        if path:
            print(path)
    return 0


def summary_main(argv=None) -> int:
    ap = argparse.ArgumentParser(
        prog="sorvan2-summary",
        description="Write the reviewer's summary of a finished run, per element and per "
                    "outlet: contributing area, rain and outflow on it, runoff "
                    "coefficient, peak as a discharge and as a rate, time of the peak, "
                    "time to peak and lag; as CSV (its second line the units) and as a "
                    "markdown table.")
    ap.add_argument("run_dir", help="directory the program ran in (holds sor.fil)")
    ap.add_argument("--csv", help="CSV file (default: beside the output file, NAME_summary.csv)")
    ap.add_argument("--markdown", help="markdown file (default NAME_summary.md)")
    args = ap.parse_args(argv)
    from .cli import _paths_or_message
    from .summary_table import write_summary

    return _paths_or_message("sorvan2-summary",
                             lambda: write_summary(args.run_dir, args.csv, args.markdown))
