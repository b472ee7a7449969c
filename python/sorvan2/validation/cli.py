"""sorvan2-validate OUTDIR: runs every case of the validation report with the
program, computes the references and writes OUTDIR/VALIDATION.md with its
figures in OUTDIR/validation/. Exit status 0 when every verdict passes, 1 when
one fails or a run does not end normally."""

from __future__ import annotations

import argparse
import importlib
import os
import sys
import time
from pathlib import Path

from .sizes import Size


# Each section: the module of this package and the function that builds it.
BUILDERS = {"kinematic": ("flow", "kinematic_section"), "cascades": ("flow", "cascade_section"),
            "infiltration": ("soil", "infiltration_section"),
            "two_layer": ("soil", "two_layer_section"),
            "balance": ("balance", "balance_section"), "microbes": ("microbes", "microbes_section"),
            "units": ("balance", "units_section"),
            "convergence": ("convergence", "convergence_section"),
            "sediment": ("sediment", "sediment_section")}


def _builder(name):
    module, function = BUILDERS[name]
    return getattr(importlib.import_module(f"{__package__}.{module}"), function)


def intro(size: Size, runs: int) -> str:
    reduced = (" This is the reduced size the test suite runs; the committed report is "
               "the full size." if size.reduced else "")
    return (
        "# Validation of SORVAN2\n\n"
        "The program against closed forms, refined grids and its own balances. Every number "
        "here comes from runs of the program made by `sorvan2-validate` "
        f"(python/sorvan2/validation), {runs} runs in all, at the {size.name} size; every "
        "reference is computed by that script from the case's parameters (closed forms, or "
        "the same case on another grid or in other units), and each verdict holds the "
        "measured error to the tolerance written in python/sorvan2/validation/sizes.py, "
        "where the tolerances of the full and the reduced size stand side by side. To "
        "regenerate this report and its figures:\n\n"
        "    python/bin/sorvan2-validate docs --executable build/sorvan2\n\n"
        "The time steps of the cases are binary fractions of a minute (1, 1/2, ... 1/1024), "
        "which single precision holds exactly.\n\n"
        "`--small` runs the reduced size (the test `validation` of the test suite does, and "
        f"fails when a verdict fails).{reduced}\n")


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(
        prog="sorvan2-validate",
        description="Run the validation cases with the program and write OUTDIR/VALIDATION.md "
                    "and its PNG figures (OUTDIR/validation/); exit status 1 when a verdict "
                    "fails.")
    ap.add_argument("out_dir", help="folder for VALIDATION.md and validation/*.png")
    ap.add_argument("--executable", help="the sorvan2 program (default $SORVAN2_EXE or PATH; "
                                         "a relative path is from this folder)")
    ap.add_argument("--small", action="store_true",
                    help="the reduced size: coarser grids and fewer members, with its own "
                         "tolerances")
    ap.add_argument("--only", action="append", choices=list(BUILDERS),
                    help="run this section only (may be given more than once)")
    ap.add_argument("--workers", type=int, default=min(4, os.cpu_count() or 1),
                    help="runs at once (default 4, or the CPU count when smaller)")
    args = ap.parse_args(argv)

    from ..run import RunError
    from .report import write_report
    from .runner import Runner

    size = Size(reduced=args.small)
    out = Path(args.out_dir)
    out.mkdir(parents=True, exist_ok=True)
    try:
        runner = Runner(args.executable, args.workers)
    except ValueError as exc:
        print(f"sorvan2-validate: {exc}", file=sys.stderr)
        return 1
    sections = []
    start = time.monotonic()
    for name in [s for s in BUILDERS if not args.only or s in args.only]:
        t0 = time.monotonic()
        try:
            sec = _builder(name)(runner, size, out)
        except RunError as exc:
            print(f"sorvan2-validate: a run of section {name} failed: {exc}"
                  + (f" (kept in {exc.run_dir})" if exc.run_dir else ""), file=sys.stderr)
            return 1
        sections.append(sec)
        fails = sum(not c.passed for c in sec.checks)
        print(f"{name}: {len(sec.checks) - fails} of {len(sec.checks)} verdicts pass "
              f"({time.monotonic() - t0:.1f} s)", flush=True)
    path = out / "VALIDATION.md"
    write_report(path, intro(size, runner.runs), sections)
    failed = [c for s in sections for c in s.checks if not c.passed]
    for c in failed:
        print(f"FAIL {c.case}: {c.error_text()}, tolerance {c.tolerance_text()}")
    print(f"{path}: {len(failed)} of {sum(len(s.checks) for s in sections)} verdicts fail "
          f"({time.monotonic() - start:.1f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
