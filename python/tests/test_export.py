"""The tidy CSV and the NetCDF file against the files the program wrote, read here
with plain Python and netCDF4 (no part of the package)."""

import csv
import math
import subprocess

import netCDF4
import pytest

from conftest import PYTHON_DIR, make_tiny_run, run_program

EXPORT = ["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-export")]


@pytest.fixture(scope="module")
def exported(example_run):
    proc = subprocess.run([*EXPORT, str(example_run)], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr
    tidy, nc = proc.stdout.split()
    with open(tidy, newline="") as fh:
        rows = list(csv.DictReader(fh))
    return example_run, rows, nc


def series(rows, element, variable):
    picked = [r for r in rows if r["element"] == str(element) and r["variable"] == variable]
    return [float(r["time_min"]) for r in picked], [float(r["value"]) for r in picked], \
        {r["unit"] for r in picked}


def test_tidy_csv_holds_the_files_values(exported):
    run_dir, rows, _ = exported
    assert list(rows[0]) == ["time_min", "element", "variable", "value", "unit"]
    # Element 3's option-3 file: time and discharge are its 1st and 4th cells.
    table = [line.split(",") for line in (run_dir / "HYDRO.CSV").read_text().splitlines()[2:]]
    t, q, unit = series(rows, 3, "outflow")
    assert t == [float(c[0]) for c in table] and q == [float(c[3]) for c in table]
    assert unit == {"m3/s"}
    # Element 2's microbial rows: Cn in columns 45-58, FC total in 59-72.
    lines = (run_dir / "microbes.out").read_text().splitlines()
    start = lines.index("Plane Element  2") + 3
    mic = lines[start:start + 180]
    t, c, unit = series(rows, 2, "outlet_conc")
    assert t == [float(line[:6]) for line in mic] and unit == {"MCU/ml"}
    assert c == [float(line[44:58]) for line in mic]
    assert series(rows, 2, "load_total")[1] == [float(line[58:72]) for line in mic]
    assert {r["variable"] for r in rows if r["element"] == "1"} == {
        "cum_runoff_volume", "cum_runoff_depth", "inflow_conc", "outlet_conc", "load_total"}


def test_netcdf_holds_the_same_values_with_cf_metadata(exported):
    run_dir, rows, nc = exported
    with netCDF4.Dataset(nc) as ds:
        assert ds.Conventions == "CF-1.8" and ds.source.startswith("SORVAN2 Version")
        assert list(ds["element"][:]) == [1, 2, 3]
        assert ds["time"].units == "minutes since 1970-01-01 00:00:00"
        assert len(ds["time"]) == 181 and ds["time"][1] == 1.0
        assert ds["outflow"].units == "m3 s-1" and ds["load_total"].units == "count"
        t, q, _ = series(rows, 3, "outflow")
        assert list(ds["outflow"][2, :]) == q
        assert ds["outflow"][0, :].mask.all()  # element 1 writes no hydrograph table
        assert math.isnan(float(ds["outlet_conc"][:].filled(math.nan)[1, 0]))  # no row at 0
        _, c, _ = series(rows, 2, "outlet_conc")
        assert list(ds["outlet_conc"][1, 1:]) == c
        peak = (run_dir / "hillslope.out").read_text().split(" Peak flow = ")[1].split()[0]
        assert float(ds["peak_flow"][0]) == float(peak)


def test_netcdf_opens_in_xarray_as_a_cf_time_series_collection(exe, tmp_path):
    import numpy as np
    import xarray as xr

    run_dir = run_program(exe, make_tiny_run(tmp_path / "t"))
    proc = subprocess.run([*EXPORT, str(run_dir), "--netcdf", str(tmp_path / "t.nc"),
                           "--start", "2024-05-01T14:30"], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr
    with xr.open_dataset(tmp_path / "t.nc") as ds:
        assert ds["time"].values[0] == np.datetime64("2024-05-01T14:30")
        assert ds["time"].values[30] == np.datetime64("2024-05-01T15:00")
        assert ds.attrs["featureType"] == "timeSeries"
        assert ds["element"].attrs["cf_role"] == "timeseries_id"
        assert ds["time"].attrs["standard_name"] == "time"
        assert ds["rainfall_rate"].attrs["standard_name"] == "lwe_precipitation_rate"
        assert ds["outflow"].encoding["_FillValue"] == -9999.0
        assert np.isnan(ds["outflow"].sel(element=1)).all()  # no hydrograph table
    with netCDF4.Dataset(tmp_path / "t.nc") as raw:
        assert raw["time"].units == "minutes since 2024-05-01 14:30:00"
    bad = subprocess.run([*EXPORT, str(run_dir), "--start", "May 1st"], capture_output=True,
                         text=True, timeout=120)
    assert bad.returncode == 1 and "start 'May 1st' is not a date and time" in bad.stderr


def test_english_units_and_a_stopped_run(exe, tmp_path):
    run_dir = run_program(exe, make_tiny_run(tmp_path / "e", units="ENGLISH"))
    proc = subprocess.run([*EXPORT, str(run_dir), "--csv", str(tmp_path / "e.csv"),
                           "--netcdf", str(tmp_path / "e.nc")], capture_output=True,
                          text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    units = {(r["variable"], r["unit"]) for r in csv.DictReader((tmp_path / "e.csv").open())}
    assert ("outflow", "ft3/s") in units and ("cum_runoff_depth", "0.001 ft") in units
    text = (run_dir / "tiny.out").read_text()  # as a run that stops before its summary
    (run_dir / "tiny.out").write_text(text[:text.rfind("\n", 0, text.index(" elements Processed")) + 1])
    proc = subprocess.run([*EXPORT, str(run_dir)], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 1 and "ends before the event summary" in proc.stderr
