"""Sobol indices: the estimators against the Ishigami function's closed-form
indices, and a sensitivity run of the program that ranks a parameter without
effect last."""

import math
import subprocess
import sys

import numpy as np
import pytest

from sorvan2.params import read_table
from sorvan2.sensitivity import run_sensitivity
from sorvan2.sobol import overlapping, saltelli_unit, sobol_indices, split_outputs

from conftest import PYTHON_DIR, make_tiny_run

A, B = 7.0, 0.1


def ishigami(x):
    return np.sin(x[:, 0]) + A * np.sin(x[:, 1]) ** 2 + B * x[:, 2] ** 4 * np.sin(x[:, 0])


def ishigami_indices():
    """First and total order of x1, x2, x3 (Ishigami and Homma 1990)."""
    v1 = 0.5 * (1 + B * math.pi ** 4 / 5) ** 2
    v2 = A ** 2 / 8
    v13 = 8 * B ** 2 * math.pi ** 8 / 225
    v = v1 + v2 + v13
    return np.array([v1, v2, 0.0]) / v, np.array([v1 + v13, v2, v13]) / v


def test_estimators_give_the_ishigami_indices():
    n = 2 ** 13
    u = saltelli_unit(3, n, seed=11)
    fa, fb, fab = split_outputs(ishigami(-math.pi + 2 * math.pi * u), 3)
    ind = sobol_indices(fa, fb, fab, bootstrap=300, seed=3)
    first, total = ishigami_indices()
    np.testing.assert_allclose(ind.first, first, atol=0.02)
    np.testing.assert_allclose(ind.total, total, atol=0.02)
    for est, ci, truth in ((ind.first, ind.first_ci, first), (ind.total, ind.total_ci, total)):
        assert np.all(ci[:, 0] <= est) and np.all(est <= ci[:, 1])
        assert np.all(ci[:, 1] - ci[:, 0] < 0.08)
        assert np.all(np.abs(est - truth) < 2 * (ci[:, 1] - ci[:, 0]) + 1e-9)
    assert overlapping(["x1", "x2", "x3"], ind) == []


def test_small_samples_are_told_that_their_intervals_overlap():
    u = saltelli_unit(3, 8, seed=5)
    fa, fb, fab = split_outputs(ishigami(-math.pi + 2 * math.pi * u), 3)
    ind = sobol_indices(fa, fb, fab, bootstrap=200, seed=1)
    assert overlapping(["x1", "x2", "x3"], ind)


def test_design_rows_keep_each_base_point_together():
    u = saltelli_unit(2, 4, seed=0).reshape(4, 4, 2)
    a, b = u[:, 0], u[:, 1]
    np.testing.assert_array_equal(u[:, 2], np.column_stack([b[:, 0], a[:, 1]]))
    np.testing.assert_array_equal(u[:, 3], np.column_stack([a[:, 0], b[:, 1]]))


SENS_TABLE = """name,kind,element,key,layer,low,high,scale
ks2,plane,2,KS,,1,20,log
ma1,plane,1,MA,,0.02,0.2,log
p16,microbial,2,P16,,0,1,
"""


def test_program_sensitivity_ranks_a_parameter_without_effect_last(tmp_path, exe):
    base = make_tiny_run(tmp_path / "base")
    table = tmp_path / "table.csv"
    table.write_text(SENS_TABLE)
    out = tmp_path / "sens.csv"
    res = run_sensitivity(base, read_table(table), 16, 7, out, exe, workers=2,
                          bootstrap=200, progress_s=1e9)
    ind = res.indices["outflow_volume"]
    assert ind.base_points == 16
    # KS of the lower plane governs its infiltration, the microbial P16 of a
    # plane without transport nothing.
    assert np.argmax(ind.total) == 0 and np.argmin(ind.total) == 2
    assert ind.total[2] == 0.0 and ind.first[2] == 0.0
    assert ind.total_ci[2, 0] <= 0.0 <= ind.total_ci[2, 1]
    lines = out.read_text().splitlines()
    assert lines[0] == ("output,parameter,first,first_low,first_high,total,total_low,"
                        "total_high,base_points")
    assert len(lines) == 1 + 3 * 3
    assert res.figure.exists() and res.members_csv.exists()
    assert not (tmp_path / "sens_runs").exists()  # the members' folders are gone


def test_cli_warns_on_a_sample_not_a_power_of_two(tmp_path, exe):
    base = make_tiny_run(tmp_path / "base")
    table = tmp_path / "table.csv"
    table.write_text(SENS_TABLE)
    proc = subprocess.run([sys.executable, str(PYTHON_DIR / "bin" / "sorvan2-sensitivity"), str(base),
                           "-p", str(table), "-n", "6", "--seed", "1", "--executable",
                           str(exe), "-o", str(tmp_path / "s.csv"), "--workers", "2",
                           "--bootstrap", "50"],
                          cwd=PYTHON_DIR, capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert "6 is not (4 or 8 would be)" in proc.stderr
    assert (tmp_path / "s.csv").exists() and (tmp_path / "s.png").exists()
