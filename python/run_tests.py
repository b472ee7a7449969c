#!/usr/bin/python3
"""Runs the tests of the companion tools with pytest under the system interpreter,
against the program in $SORVAN2_EXE (a relative path is from the caller's folder;
default build/sorvan2 of the repository). Extra arguments go to pytest.

When a Debian package the tools or their tests need is missing, it runs nothing,
prints the one apt-get line that brings them and exits with 77, which ctest
reports as skipped."""

import importlib.util
import os
import shutil
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SKIPPED = 77

# Module -> the Debian package that brings it to /usr/bin/python3.
NEEDED = {"numpy": "python3-numpy", "pandas": "python3-pandas",
          "matplotlib": "python3-matplotlib", "dask": "python3-dask",
          "distributed": "python3-distributed", "scipy": "python3-scipy",
          "xarray": "python3-xarray", "netCDF4": "python3-netcdf4",
          "emcee": "python3-emcee", "h5py": "python3-h5py",
          "pytest": "python3-pytest", "ensurepip": "python3-venv", "pip": "python3-pip",
          "setuptools": "python3-setuptools", "rasterio": "python3-rasterio",
          "geopandas": "python3-geopandas", "shapely": "python3-shapely",
          "pyproj": "python3-pyproj"}
# Programs the tests run -> the Debian package that brings them.
NEEDED_PROGRAMS = {"grass": "grass-core"}


def missing_packages() -> list:
    return sorted({pkg for module, pkg in NEEDED.items()
                   if importlib.util.find_spec(module) is None}
                  | {pkg for program, pkg in NEEDED_PROGRAMS.items()
                     if shutil.which(program) is None})


def say_skipped(test: str, what: str) -> bool:
    """True, after the apt-get line that brings them, when packages are missing."""
    missing = missing_packages()
    if missing:
        print(f"{test} skipped: {what} need Debian packages that are not "
              "installed; bring them with\n"
              f"  apt-get install -y --no-install-recommends {' '.join(missing)}")
    return bool(missing)


def main(argv) -> int:
    if say_skipped("python_tests", "the Python tests"):
        return SKIPPED
    exe = Path(os.environ.get("SORVAN2_EXE") or HERE.parent / "build" / "sorvan2")
    os.environ["SORVAN2_EXE"] = str(exe.resolve())
    sys.dont_write_bytecode = True
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    import pytest

    return pytest.main(["-q", "-p", "no:cacheprovider", str(HERE / "tests"), *argv])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
