"""The commands sorvan2-plot, sorvan2-ensemble, sorvan2-export, sorvan2-pest,
sorvan2-terrain and sorvan2-map."""

from __future__ import annotations

import argparse
import sys

from .fields import ParseError

OBSERVED_HELP = ("observed CSV (time_min, then outflow, outlet_conc, load_total, "
                 "optionally @ELEMENT)")
TABLE_HELP = "parameter table (CSV: name,kind,element,key,layer,low,high,scale)"
RUN_DIR_HELP = "directory the program ran in (holds sor.fil)"
BASE_DIR_HELP = "run directory with sor.fil and its input files"
EXECUTABLE_HELP = ("the sorvan2 program (default $SORVAN2_EXE or PATH; a relative path "
                   "is from this folder)")


def _paths_or_message(prog, action) -> int:
    """Runs action; prints the paths it returns (0), or the message of a failure
    (1)."""
    from .run import RunError

    try:
        paths = action()
    except (ParseError, RunError, ValueError, OSError) as exc:
        print(f"{prog}: {exc}", file=sys.stderr)
        return 1
    for p in paths:
        print(p)
    return 0


def plot_main(argv=None) -> int:
    from .plots import DPI, FORMATS

    ap = argparse.ArgumentParser(
        prog="sorvan2-plot",
        description="Write pictures of a finished run: for every element with a "
                    "hydrograph table its rainfall and outflow, for every element with "
                    "microbial transport its outlet concentration (log scale, the "
                    "outflow behind it) and cumulative load; observed series as points.")
    ap.add_argument("run_dir", help=RUN_DIR_HELP)
    ap.add_argument("-o", "--out", help="directory for the pictures (default RUN_DIR/plots)")
    ap.add_argument("--observed", help=OBSERVED_HELP + " to draw as points")
    ap.add_argument("--format", choices=FORMATS, default="png", help="picture format "
                                                                     "(default png)")
    ap.add_argument("--dpi", type=float, default=DPI,
                    help=f"dots per inch of a PNG (default {DPI}: 800 x 500 pixels)")
    ap.add_argument("--linear-conc", action="store_true",
                    help="concentration on a linear axis instead of a log one")
    args = ap.parse_args(argv)
    from .observed import read_observed_series
    from .plots import plot_run
    from .run import load_run

    def draw():
        if not args.dpi > 0:
            raise ValueError(f"--dpi {args.dpi:g} must be above 0")
        results = load_run(args.run_dir)
        observed = None
        if args.observed:
            last = results.element_options[-1].element_id if results.element_options else None
            observed = read_observed_series(args.observed, last)
        paths = plot_run(results, args.out, args.format, args.dpi, observed,
                         not args.linear_conc)
        if not paths:
            raise ValueError("the run has no hydrograph table and no element with "
                             "transport: nothing to draw (give an element PR = 2 or 3, "
                             "or a microbial transport mode 2 or 3)")
        return paths

    return _paths_or_message("sorvan2-plot", draw)


def add_backend_options(ap, members=True):
    """The options of every command that runs the program many times: where the
    runs go (a local process pool or a Dask cluster), in what batches, resumed,
    with which program and time limit, and the progress lines; with `members`
    also those of an ensemble's member directories and failed rows."""
    from .member import DEFAULT_TIMEOUT_S

    ap.add_argument("--workers", type=int,
                    help="local processes (default: the CPUs this process may use)")
    ap.add_argument("--chunk", type=int, metavar="N",
                    help="members per batch, which one worker runs one after another "
                         "(default: about 4 batches per worker, smaller ones at the end; "
                         "1 member on a Dask cluster that has no worker yet)")
    where = ap.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="run on the Dask scheduler at ADDRESS (e.g. tcp://host:8786) "
                            "instead of the local process pool")
    where.add_argument("--scheduler-file", metavar="JSON",
                       help="run on the Dask scheduler described by this file (as written "
                            "by dask-scheduler --scheduler-file)")
    ap.add_argument("--executable", help=EXECUTABLE_HELP)
    ap.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT_S,
                    help=f"seconds a member may run (default {DEFAULT_TIMEOUT_S:g})")
    if not members:
        return
    ap.add_argument("--resume", action="store_true",
                    help="run only the members that have no row in the CSV yet")
    ap.add_argument("--rerun-failed", action="store_true",
                    help="run the members whose row failed again")
    ap.add_argument("--progress", type=float, default=10.0, metavar="SECONDS",
                    help="seconds between progress lines (default 10)")
    ap.add_argument("--keep-members", action="store_true",
                    help="keep the directories of members that ran well (failed ones are kept)")


def backend_options(args, members=True) -> dict:
    """The keywords of run_ensemble (or, without `members`, of any command
    that runs the program many times) that add_backend_options' options set."""
    if args.scheduler_file and not args.scheduler_file.endswith(".json"):
        raise ValueError("--scheduler-file must name a .json file")
    out = dict(workers=args.workers, scheduler=args.scheduler or args.scheduler_file,
               timeout=args.timeout, chunk=args.chunk)
    if members:
        out.update(keep=args.keep_members, resume=args.resume,
                   rerun_failed=args.rerun_failed, progress_s=args.progress)
    return out


def _ensemble_parser():
    from .design import DESIGNS
    from .run_files import MULTIPLIERS

    ap = argparse.ArgumentParser(
        prog="sorvan2-ensemble",
        description="Run an ensemble over a parameter table (or ranges of the seven "
                    f"multipliers {', '.join(MULTIPLIERS)}) on a base run directory and "
                    "write one CSV row per member, appended as members finish, with a "
                    "log (NAME.log) and a sidecar (NAME.json) beside it. Exit status 0 "
                    "when every member ran, 3 when some failed, 1 when all failed, 130 "
                    "after Ctrl-C.")
    ap.add_argument("base_dir", help=BASE_DIR_HELP)
    ap.add_argument("-n", "--members", type=int, required=True, help="sample size")
    ap.add_argument("--seed", type=int, required=True, help="seed of the sample")
    ap.add_argument("-p", "--params", metavar="TABLE", help=TABLE_HELP)
    ap.add_argument("-r", "--range", action="append", default=[], metavar="NAME=LOW:HIGH[:log]",
                    help="a sampled multiplier (repeat for several)")
    ap.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                    help="a multiplier held at VALUE (default: the base run's)")
    ap.add_argument("--design", choices=DESIGNS, default="lhs",
                    help="Latin hypercube (default), plain random or scrambled Sobol")
    ap.add_argument("--observed", help=OBSERVED_HELP + " for the fit")
    ap.add_argument("-o", "--output", default="ensemble.csv", help="result CSV (default ensemble.csv)")
    ap.add_argument("--workdir", help="directory of the member directories "
                                      "(default: next to the CSV, <name>_members)")
    add_backend_options(ap)
    return ap


def _table(args):
    from .params import parse_range, read_table
    from .run_files import MULTIPLIERS

    ranges = sorted((parse_range(r) for r in args.range),
                    key=lambda p: MULTIPLIERS.index(p.name))
    params = read_table(args.params) if args.params else []
    taken = {p.name for p in params}
    params += [p for p in ranges if p.name not in taken]
    if len(params) < len(taken) + len(ranges):
        raise ValueError("a multiplier is both in the table and given with --range")
    if not params:
        raise ValueError("give a parameter table (--params) or at least one --range")
    return params


def _sobol_size_warning(prog, design, n):
    from .design import power_of_two_note

    note = power_of_two_note(n) if design == "sobol" else None
    if note:
        print(f"{prog}: warning: {note}", file=sys.stderr)


def ensemble_main(argv=None) -> int:
    from .ensemble import EnsembleInterrupted, run_ensemble
    from .member import find_executable

    args = _ensemble_parser().parse_args(argv)
    try:
        _sobol_size_warning("sorvan2-ensemble", args.design, args.members)
        fixed = {}
        for item in args.set:
            name, _, value = item.partition("=")
            fixed[name.strip().lower()] = float(value)
        result = run_ensemble(args.base_dir, _table(args), args.members, args.seed,
                              args.output, find_executable(args.executable),
                              design=args.design, workdir=args.workdir,
                              observed=args.observed, fixed=fixed, **backend_options(args))
    except EnsembleInterrupted as exc:
        print(f"sorvan2-ensemble: interrupted: {exc}; results in {args.output} "
              "(go on with --resume)", file=sys.stderr)
        return 130
    except (ValueError, ParseError) as exc:
        print(f"sorvan2-ensemble: {exc}", file=sys.stderr)
        return 1
    print(f"{len(result.rows)} members, {result.failed} failed; results in {args.output}")
    return result.exit_status


def export_main(argv=None) -> int:
    ap = argparse.ArgumentParser(
        prog="sorvan2-export",
        description="Write the results of a finished run as one tidy CSV (time_min, "
                    "element, variable, value, unit: every series of the hydrograph "
                    "tables and of the microbial output) and a NetCDF file of the same "
                    "series on (element, time) with the element totals and CF-style "
                    "metadata.")
    ap.add_argument("run_dir", help=RUN_DIR_HELP)
    ap.add_argument("--csv", help="tidy CSV (default: beside the output file, NAME_tidy.csv)")
    ap.add_argument("--netcdf", help="NetCDF file (default: beside the output file, NAME.nc)")
    ap.add_argument("--start", metavar="DATE_TIME",
                    help="date and time the event starts (e.g. 2024-05-01T14:30): the "
                         "NetCDF times are minutes since then (default 1970-01-01 00:00, "
                         "as the rainfall file has no date)")
    args = ap.parse_args(argv)
    from .export import export_run

    return _paths_or_message("sorvan2-export", lambda: export_run(
        args.run_dir, args.csv, args.netcdf, args.start))


def pest_main(argv=None) -> int:
    ap = argparse.ArgumentParser(
        prog="sorvan2-pest",
        description="Write a PEST case: the base case's files, a template of every input "
                    "file the parameter table varies, instruction files that read the "
                    "outflow and the microbial load at the observed times, a control "
                    "file NAME.pst and the model command model.sh, which runs one member "
                    "in the folder and exits 1 when the run fails.")
    ap.add_argument("base_dir", help=BASE_DIR_HELP)
    ap.add_argument("-p", "--params", required=True, metavar="TABLE", help=TABLE_HELP)
    ap.add_argument("--observed", required=True,
                    help="observed CSV (time_min, then outflow and/or load_total, "
                         "optionally @ELEMENT) at times the program writes")
    ap.add_argument("-o", "--output", required=True, help="folder of the PEST case")
    ap.add_argument("--name", default="case", help="name of the control file (default case)")
    ap.add_argument("--executable", help=EXECUTABLE_HELP)
    args = ap.parse_args(argv)
    from .member import find_executable
    from .params import read_table
    from .pest import write_case

    def write():
        import warnings

        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            paths = write_case(args.base_dir, read_table(args.params), args.observed,
                               args.output, find_executable(args.executable), args.name)
        for w in caught:
            print(f"sorvan2-pest: warning: {w.message}", file=sys.stderr)
        return paths

    return _paths_or_message("sorvan2-pest", write)


def terrain_main(argv=None) -> int:
    ap = argparse.ArgumentParser(
        prog="sorvan2-terrain",
        description="Make a run directory from a DEM (GeoTIFF or any raster GDAL reads, "
                    "in a projected CRS in metres or feet): the area draining to the "
                    "outlet (clipped to the field boundary) cut into a cascade of planes "
                    "across its flow, as a parameter file, a microbial file, a rainfall "
                    "file and sor.fil, with planes.gpkg (one polygon per plane with its "
                    "keys) and the figure planes.png. GRASS GIS does the terrain "
                    "analysis.")
    ap.add_argument("dem", help="the DEM; elevations in the unit of its coordinates")
    ap.add_argument("--outlet", required=True, metavar="X,Y",
                    help="where the field drains out, in the DEM's coordinates (moved "
                         "to the cell of largest flow accumulation within a cell)")
    ap.add_argument("--boundary", metavar="POLYGON_FILE",
                    help="the field's boundary (any vector file: GeoPackage, shapefile, "
                         "GeoJSON); the drainage area is clipped to it")
    how = ap.add_mutually_exclusive_group()
    how.add_argument("--planes", type=int, metavar="N",
                     help="N planes of equal length along the flow (default 3)")
    how.add_argument("--slope-breaks", action="store_true",
                     help="cut the planes where the slope changes instead")
    ap.add_argument("--break-threshold", type=float, metavar="R",
                    help="with --slope-breaks: the relative change of slope that cuts a "
                         "plane (default 0.25, a quarter of the plane's mean slope)")
    ap.add_argument("--soil", metavar="TABLE",
                    help="CSV of plane keys (KS, G, DI, PO, SA, MA, ...; two layers as "
                         "'12 3'): one row for all planes, or an ID column and a row per "
                         "plane (default: a loam under short grass)")
    ap.add_argument("--microbes", metavar="TABLE",
                    help="CSV of microbial records (ID, mode, nodes, P1..P16), one row "
                         "for all or one per plane (default: mode 1, no transport)")
    ap.add_argument("--rain", metavar="FILE",
                    help="rainfall file to run with (default: a one-hour design storm "
                         "at the drainage area's centroid)")
    ap.add_argument("--duration", type=float, metavar="MIN", help="run length (default 120)")
    ap.add_argument("--step", type=float, metavar="MIN", help="time step (default 1)")
    ap.add_argument("-o", "--out", required=True, metavar="CASE_DIR",
                    help="run directory to write")
    args = ap.parse_args(argv)

    def make():
        from .terrain import make_case, parse_outlet
        from .terrain_planes import DEFAULT_BREAK

        if args.break_threshold is not None and not args.slope_breaks:
            raise ValueError("--break-threshold goes with --slope-breaks")
        case = make_case(args.dem, parse_outlet(args.outlet), args.out, args.boundary,
                         args.planes, args.slope_breaks,
                         DEFAULT_BREAK if args.break_threshold is None
                         else args.break_threshold, args.soil, args.microbes,
                         args.rain, args.duration, args.step)
        x, y = case.terrain.outlet
        print(f"{len(case.planes)} planes, drainage area {case.drainage_area:.6g} "
              f"{'m' if case.terrain.dem.system == 'metric' else 'ft'}^2, outlet "
              f"{x:.2f},{y:.2f}", file=sys.stderr)
        if case.design_storm:
            print("no --rain given: the run uses a one-hour design storm "
                  f"({case.files['terrain.rain']}); replace it with your storm",
                  file=sys.stderr)
        return list(case.files.values())

    return _paths_or_message("sorvan2-terrain", make)


def map_main(argv=None) -> int:
    ap = argparse.ArgumentParser(
        prog="sorvan2-map",
        description="Put the results of a finished run onto its planes: planes.gpkg "
                    "(from sorvan2-terrain) joined by plane ID with each plane's "
                    "rainfall, infiltration, outflow (depth and volume), peak, runoff "
                    "coefficient, microbial load and fraction retained, written as a "
                    "GeoPackage, and a map of one of them.")
    ap.add_argument("run_dir", help=RUN_DIR_HELP)
    ap.add_argument("planes", help="planes.gpkg of the case")
    ap.add_argument("-o", "--out", required=True, help="results GeoPackage to write")
    ap.add_argument("--figure", metavar="FILE", help="map picture to write (PNG, SVG, PDF)")
    ap.add_argument("--field", metavar="NAME",
                    help="result the map shows (default out_mm, or out_in in an English "
                         "run)")
    args = ap.parse_args(argv)

    def make():
        from .gis import require_gis
        from .map_results import map_run

        require_gis()
        return map_run(args.run_dir, args.planes, args.out, args.figure, args.field)

    return _paths_or_message("sorvan2-map", make)
