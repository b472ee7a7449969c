"""Ensembles: the Latin hypercube, one directory per member, failed members kept in
the table, and the same CSV from the local process pool and a Dask cluster."""

import csv
import math
import subprocess

import numpy as np
import pytest

from conftest import PYTHON_DIR, make_tiny_run, run_program
from sorvan2 import load_run
from sorvan2.ensemble import Range, latin_hypercube, parse_range, prepare_base, run_ensemble, run_member
from sorvan2.metrics import kge, nse


def test_latin_hypercube_strata_and_seed():
    ranges = {"ks": Range(0.5, 1.5), "g": Range(0.1, 10.0, log=True)}
    a = latin_hypercube(ranges, 8, seed=7)
    # Each of the 8 strata of each range holds exactly one member.
    ks = sorted(int((p["ks"] - 0.5) / 0.125) for p in a)
    g = sorted(int((math.log(p["g"]) - math.log(0.1)) / (math.log(100.0) / 8)) for p in a)
    assert ks == list(range(8)) and g == list(range(8))
    assert latin_hypercube(dict(reversed(list(ranges.items()))), 8, seed=7) == a
    assert latin_hypercube(ranges, 8, seed=8) != a
    assert parse_range("Rough=0.5:2") == ("rough", Range(0.5, 2.0))
    for bad in ("kz=1:2", "ks=2:1", "ks=0:1:log", "ks=1"):
        with pytest.raises(ValueError):
            parse_range(bad)


def test_fit_measures_by_hand():
    obs = [1.0, 2.0, 3.0, 4.0]
    assert nse(obs, obs) == 1.0 and kge(obs, obs) == pytest.approx(1.0)
    # sim = obs + 1: sum sq err 4, obs variance sum 5 -> NSE 0.2; r 1, alpha 1,
    # beta 3.5/2.5 -> KGE 1 - 0.4.
    sim = [2.0, 3.0, 4.0, 5.0]
    assert nse(sim, obs) == pytest.approx(0.2)
    assert kge(sim, obs) == pytest.approx(0.6)
    assert math.isnan(nse(sim, [2.0] * 4)) and math.isnan(kge([0.0] * 4, obs))


def read_rows(path):
    with open(path, newline="") as fh:
        return list(csv.DictReader(fh))


@pytest.fixture
def observed(exe, tmp_path):
    """An observed hydrograph: the base run's own outflow every 2 minutes."""
    base = run_program(exe, make_tiny_run(tmp_path / "truth"))
    h = load_run(base).hydrographs[2]
    path = tmp_path / "observed.csv"
    h[["time_min", "outflow"]].iloc[::2].to_csv(path, index=False)
    return path


def test_pool_and_dask_give_the_same_csv(exe, tmp_path, observed):
    from distributed import LocalCluster

    base = make_tiny_run(tmp_path / "base")
    stale = tmp_path / "pool_members" / "member_0001"
    stale.mkdir(parents=True)
    (stale / "TINY.CSV").write_text("left by an earlier ensemble\n")

    # Local process pool, through the command.
    pool_csv = tmp_path / "pool.csv"
    proc = subprocess.run(
        ["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-ensemble"), str(base),
         "-n", "8", "--seed", "11", "-r", "ks=0.5:1.5", "-r", "rough=-0.5:1.5",
         "--observed", str(observed), "-o", str(pool_csv), "--workers", "2",
         "--executable", str(exe)], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert "8 members, 2 with a message" in proc.stdout
    assert not stale.exists()  # wiped before the member ran, then removed after success

    # A real Dask cluster of two worker processes.
    dask_csv = tmp_path / "dask.csv"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster:
        run_ensemble(base, {"ks": Range(0.5, 1.5), "rough": Range(-0.5, 1.5)}, 8, 11,
                     dask_csv, exe, observed=observed, scheduler=cluster.scheduler_address)
    assert dask_csv.read_bytes() == pool_csv.read_bytes()

    rows = read_rows(pool_csv)
    assert [r["member"] for r in rows] == [str(k) for k in range(1, 9)]
    assert list(rows[0])[:8] == ["member", "ks", "rough", "cv", "g", "intercept", "cohesion",
                                 "splash"]
    # Two of the eight strata of rough=-0.5:1.5 lie below zero: exactly those two
    # members fail, with the program's message, and the other six run.
    failed = [r for r in rows if float(r["rough"]) < 0]
    assert len(failed) == 2
    for r in rows:
        if r in failed:
            assert r["exit_status"] == "1" and r["peak_flow"] == "" and r["nse"] == ""
            assert "roughness coefficient with its multiplier must be greater than 0" in r["message"]
            assert (tmp_path / "pool_members" / f"member_{int(r['member']):04d}" / "tiny.out").exists()
        else:
            assert r["exit_status"] == "0" and r["message"] == ""
            assert float(r["peak_flow"]) > 0 and float(r["outflow_volume"]) > 0
            assert -1e9 < float(r["nse"]) <= 1 and float(r["kge"]) <= 1
            assert (r["cv"], r["g"], r["splash"]) == ("1.0", "1.0", "1.0")
            assert not (tmp_path / "pool_members" / f"member_{int(r['member']):04d}").exists()


def script(tmp_path, text):
    path = tmp_path / "fake-program"
    path.write_text("#!/bin/sh\n" + text + "\n")
    path.chmod(0o755)
    return path


@pytest.mark.parametrize("case,fragment", [
    ("hangs", "did not finish within 1 s and was stopped"),
    ("missing", "FileNotFoundError"),
    ("broken output", "output not readable: tiny.out, line 1:"),
    ("no table for the fit", "the last element (ID 2) writes no hydrograph table"),
])
def test_member_failures_become_messages(tmp_path, exe, case, fragment):
    base = prepare_base(make_tiny_run(tmp_path / "base", last_pr=1 if "fit" in case else 3))
    program = {"hangs": lambda: script(tmp_path, "exec sleep 30"),
               "missing": lambda: tmp_path / "no-such-program",
               "broken output": lambda: script(tmp_path, "echo garbage > tiny.out"),
               "no table for the fit": lambda: exe}[case]()
    row = run_member({"member": 3, "multipliers": base.multipliers, "files": base.files,
                      "run_lines": base.run_lines, "out_dirs": base.out_dirs,
                      "workdir": str(tmp_path / "members"), "executable": str(program),
                      "timeout": 1.0, "observed": ([0.0, 10.0], [0.0, 0.001]), "keep": False})
    assert fragment in row["message"], row
    assert row["member"] == 3 and row["ks"] == 1.0
    assert math.isnan(row.get("nse", math.nan))
    assert (tmp_path / "members" / "member_0003").exists()  # kept for inspection


def test_base_checks(tmp_path, exe):
    base = make_tiny_run(tmp_path / "b")
    sor = base / "sor.fil"
    sor.write_text(sor.read_text().replace("tiny.out", "/tmp/shared.out"))
    with pytest.raises(ValueError, match="ensemble members would share it"):
        prepare_base(base)
    base = make_tiny_run(tmp_path / "c")
    obs = tmp_path / "late.csv"
    obs.write_text("time_min,outflow\n0,0\n45,0.1\n")
    with pytest.raises(ValueError, match="lie outside the run's 0-30 min"):
        run_ensemble(base, {"ks": Range(0.5, 1.5)}, 2, 1, tmp_path / "x.csv", exe, observed=obs)
    assert np.isclose(prepare_base(base, {"g": 2}).multipliers["g"], 2.0)
