#!/usr/bin/python3
"""Runs the validation report at its reduced size (sorvan2-validate --small) into
a temporary folder, against the program in $SORVAN2_EXE (default build/sorvan2
of the repository), and fails when a verdict fails; the folder is kept then, and
named. Without the Debian packages it needs it runs nothing and exits with 77,
which ctest reports as skipped, after the apt-get line that brings them."""

import os
import shutil
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from run_tests import SKIPPED, say_skipped  # noqa: E402


def main(argv) -> int:
    if say_skipped("validation", "the report and its cases"):
        return SKIPPED
    sys.dont_write_bytecode = True
    exe = Path(os.environ.get("SORVAN2_EXE") or HERE.parent / "build" / "sorvan2").resolve()
    from sorvan2.validation.cli import main as validate

    out = Path(tempfile.mkdtemp(prefix="sorvan2-validation-"))
    status = validate([str(out), "--small", "--executable", str(exe), *argv])
    if status == 0:
        shutil.rmtree(out, ignore_errors=True)
    else:
        print(f"the reduced report is kept in {out}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
