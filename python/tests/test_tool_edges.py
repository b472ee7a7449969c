"""Rough edges of the tools met on the way to a calibration: each says what is
wrong before anything runs, in the caller's own words."""

import json

import pandas as pd
import pytest

import sorvan2
from sorvan2.ensemble import run_ensemble
from sorvan2.params import read_table
from sorvan2.results_file import check_sidecar

from conftest import REPO, make_tiny_run

EXAMPLE = REPO / "examples"


def test_observed_values_read_as_a_tidy_frame(tmp_path):
    frame = sorvan2.read_observed(EXAMPLE / "observed.csv", 3)
    assert frame.columns.tolist() == ["time_min", "element", "variable", "value"]
    assert set(frame["element"]) == {2, 3} and frame.attrs["gaps"]
    path = tmp_path / "obs.csv"
    path.write_text("time_min,outflow@2,load_total\n0,0,0\n1,0.5,3\n")
    with pytest.raises(ValueError, match="column 'load_total' names no element: write "
                                         "load_total@ID"):
        sorvan2.read_observed(path)
    tidy = sorvan2.read_observed(path, 1)
    assert tidy[["element", "variable"]].drop_duplicates().values.tolist() == [
        [2, "outflow"], [1, "load_total"]]


def test_an_observed_outflow_of_an_element_without_table_stops_first(tmp_path, exe):
    base = make_tiny_run(tmp_path / "base")
    obs = tmp_path / "obs.csv"
    obs.write_text("time_min,outflow@1\n0,0\n10,0.01\n")
    table = tmp_path / "t.csv"
    table.write_text("name,kind,element,key,layer,low,high,scale\nks,multiplier,,ks,,0.5,2,\n")
    with pytest.raises(ValueError, match=r"column outflow@1: element 1 writes no hydrograph "
                                         r"table \(PR = 1\): give it PR = 2 or 3"):
        run_ensemble(base, read_table(table), 4, 1, tmp_path / "e.csv", exe, observed=obs)
    assert not (tmp_path / "e_members").exists()


@pytest.mark.parametrize("key, message", [
    (("microbial", 1, "P17"), r"parameter \('microbial', 1, 'P17'\): a microbial record "
                              r"holds P1 to P16, not 'P17'"),
    (("plane", 3, "CV"), r"^parameter \('plane', 3, 'CV'\): plane 3 in hillslope.par has "
                         r"no key CV"),
    (("plane", 2, "KS", 3), r"the layer is 1 \(upper\) or 2 \(lower\)"),
])
def test_run_api_names_the_parameter_as_given(key, message, exe):
    with pytest.raises(ValueError, match=message):
        sorvan2.run(EXAMPLE, {key: 1.0}, executable=exe)


def test_a_refused_resume_names_the_field_that_differs(tmp_path):
    meta = {"seed": 1, "parameters": [{"name": "ks", "low": 0.5, "high": 2.0},
                                      {"name": "g", "low": 0.5, "high": 2.0}]}
    path = tmp_path / "e.json"
    check_sidecar(path, meta, keep=False)
    changed = json.loads(json.dumps(meta))
    changed["parameters"][1]["high"] = 3.0
    with pytest.raises(ValueError) as err:
        check_sidecar(path, changed, keep=True)
    assert "has another parameters[1].high (2.0, now 3.0)" in str(err.value)
    assert "'name'" not in str(err.value)


def test_the_tables_of_a_run_name_a_quantity_alike(example_run):
    out = sorvan2.load_run(example_run).output
    shared = set(out.elements.columns) & set(out.tabular.columns)
    assert {"element_id", "contributing_area", "infilt_volume", "init_theta",
            "outflow_volume"} <= shared
    pd.testing.assert_series_equal(out.elements["init_theta"], out.tabular["init_theta"])


def test_a_sobol_ensemble_of_no_power_of_two_says_so(tmp_path, exe):
    import subprocess
    import sys

    from conftest import PYTHON_DIR

    base = make_tiny_run(tmp_path / "base")
    proc = subprocess.run([sys.executable, str(PYTHON_DIR / "bin" / "sorvan2-ensemble"),
                           str(base), "-n", "6", "--seed", "1", "--design", "sobol",
                           "-r", "ks=0.5:2", "-o", str(tmp_path / "e.csv"),
                           "--executable", str(exe), "--workers", "2"],
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert ("sorvan2-ensemble: warning: a Sobol sequence is balanced only when -n is a "
            "power of two: 6 is not (4 or 8 would be)") in proc.stderr


def test_python_m_sorvan2_runs_a_command_without_the_gis_packages(example_run, tmp_path):
    import subprocess
    import sys

    from conftest import PYTHON_DIR

    def run(*args):
        return subprocess.run([sys.executable, "-m", "sorvan2", *map(str, args)], cwd=PYTHON_DIR,
                              capture_output=True, text=True, timeout=120)

    proc = run("summary", example_run, "--csv", tmp_path / "s.csv", "--markdown", tmp_path / "s.md")
    assert proc.returncode == 0, proc.stderr
    assert (tmp_path / "s.csv").read_text().startswith("element_id,kind,")
    listing = run()
    assert listing.returncode == 2 and "the commands are plot, ensemble, pest" in listing.stderr
    assert "unknown command 'fit'" in run("fit").stderr
    code = ("import sys, runpy; sys.argv = ['sorvan2', 'calibrate', '--help']\n"
            "try:\n    runpy.run_module('sorvan2', run_name='__main__')\n"
            "except SystemExit:\n    pass\n"
            "sys.exit(any(m in sys.modules for m in ('rasterio', 'geopandas', 'shapely')))")
    assert subprocess.run([sys.executable, "-c", code], cwd=PYTHON_DIR,
                          capture_output=True).returncode == 0
