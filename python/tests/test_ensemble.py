"""Ensembles: one directory per member, failed members kept in the table, the same
CSV from the local process pool, a Dask cluster, members batched several to a
task and an interrupted ensemble resumed, the program's command line, and the
exit statuses of the command."""

import csv
import json
import math
import signal
import subprocess
import time

import numpy as np
import pytest

from conftest import PYTHON_DIR, make_tiny_run, run_program
from sorvan2 import load_run
from sorvan2.case import prepare_base
from sorvan2.ensemble import run_ensemble
from sorvan2.member import run_member
from sorvan2.observed import read_observed_series
from sorvan2.params import multiplier_param

ENSEMBLE = ["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-ensemble")]


def read_rows(path):
    with open(path, newline="") as fh:
        return list(csv.DictReader(fh))


def command(*args, timeout=300):
    return subprocess.run([*ENSEMBLE, *map(str, args)], capture_output=True, text=True,
                          timeout=timeout)


@pytest.fixture
def observed(exe, tmp_path):
    """An observed series: the base run's own outflow every 2 minutes (with a
    gap) and the first plane's outlet concentration and load."""
    base = run_program(exe, make_tiny_run(tmp_path / "truth"))
    r = load_run(base)
    h = r.hydrographs[2].iloc[::2]
    m = r.microbial[1].set_index("time_min").reindex(h["time_min"])
    path = tmp_path / "observed.csv"
    rows = ["time_min,outflow,outlet_conc@1,load_total@1"]
    for k, (t, q) in enumerate(zip(h["time_min"], h["outflow"])):
        c, load = m.loc[t, "outlet_conc"], m.loc[t, "load_total"]
        cells = [f"{t:g}", "" if k == 3 else repr(q),
                 "" if math.isnan(c) else repr(c), "" if math.isnan(load) else repr(load)]
        rows.append(",".join(cells))
    path.write_text("\n".join(rows) + "\n")
    return path


def test_pool_and_dask_give_the_same_csv(exe, tmp_path, observed):
    from distributed import LocalCluster

    base = make_tiny_run(tmp_path / "base")
    stale = tmp_path / "pool_members" / "member_0001"
    stale.mkdir(parents=True)
    (stale / "TINY.CSV").write_text("left by an earlier ensemble\n")

    # Local process pool, through the command.
    pool_csv = tmp_path / "pool.csv"
    proc = command(base, "-n", 8, "--seed", 11, "-r", "ks=0.5:1.5", "-r", "rough=-0.5:1.5",
                   "--observed", observed, "-o", pool_csv, "--workers", 2,
                   "--executable", exe)
    assert proc.returncode == 3, proc.stderr  # some members failed
    assert "8 members, 2 failed" in proc.stdout
    assert not stale.exists()  # wiped before the member ran, then removed after success

    # A real Dask cluster of two worker processes.
    dask_csv = tmp_path / "dask.csv"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster:
        run_ensemble(base, [multiplier_param("ks", 0.5, 1.5), multiplier_param("rough", -0.5, 1.5)],
                     8, 11, dask_csv, exe, observed=observed, scheduler=cluster.scheduler_address)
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
            assert r["exit_status"] == "1" and r["peak_flow"] == "" and r["flow2_nse"] == ""
            assert "roughness coefficient with its multiplier must be greater than 0" in r["message"]
            assert (tmp_path / "pool_members" / f"member_{int(r['member']):04d}" / "tiny.out").exists()
        else:
            assert r["exit_status"] == "0" and r["message"] == ""
            assert float(r["peak_flow"]) > 0 and float(r["outflow_volume"]) > 0
            assert -1e9 < float(r["flow2_nse"]) <= 1 and float(r["flow2_kge2012"]) <= 1
            assert r["flow2_gaps"] == "1" and int(r["flow2_n"]) == 15  # 16 rows, one a gap
            assert float(r["logconc1_nse"]) <= 1 and float(r["load1_pbias"]) > -100
            assert (r["cv"], r["g"], r["splash"]) == ("1.0", "1.0", "1.0")
            assert not (tmp_path / "pool_members" / f"member_{int(r['member']):04d}").exists()
    meta = json.loads((tmp_path / "pool.json").read_text())
    assert meta["seed"] == 11 and meta["design"] == "lhs" and meta["members"] == 8
    assert meta["program"].startswith("SORVAN2 Version")
    assert meta["units"]["peak_flow"] == "m3/s" and meta["units"]["flow2_rmse"] == "m3/s"
    assert [p["name"] for p in meta["parameters"]] == ["ks", "rough"]
    log = (tmp_path / "pool.log").read_text()
    assert log.count(" ok\n") == 6 and log.count(" failed: error - Plane Element") == 2


def script(tmp_path, text, name="fake-program"):
    path = tmp_path / name
    path.write_text("#!/bin/sh\n" + text + "\n")
    path.chmod(0o755)
    return path


def slow_program(tmp_path, exe, seconds):
    return script(tmp_path, f'[ "$1" = --version ] || sleep {seconds}\nexec "{exe}" "$@"',
                  "slow-sorvan2")


def test_batches_give_the_rows_of_one_member_per_task(exe, tmp_path):
    """Members run three to a task, on the pool (through the command) and on Dask,
    give the file of one member per task, with the failed members among good
    ones in their batch: their rows and directories are their own."""
    from distributed import LocalCluster

    base = make_tiny_run(tmp_path / "base")
    params = [multiplier_param("ks", 0.5, 1.5), multiplier_param("rough", -0.5, 1.5)]
    one = run_ensemble(base, params, 8, 11, tmp_path / "one.csv", exe, workers=2, chunk=1)
    proc = command(base, "-n", 8, "--seed", 11, "-r", "ks=0.5:1.5", "-r", "rough=-0.5:1.5",
                   "--workers", 2, "--chunk", 3, "-o", tmp_path / "pool.csv",
                   "--executable", exe)
    assert proc.returncode == 3, proc.stderr
    assert (tmp_path / "pool.csv").read_bytes() == one.path.read_bytes()
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster:
        run_ensemble(base, params, 8, 11, tmp_path / "dask.csv", exe, chunk=3,
                     scheduler=cluster.scheduler_address)
    assert (tmp_path / "dask.csv").read_bytes() == one.path.read_bytes()

    failed = {int(r["member"]) for r in one.rows if r["message"]}
    batches = [set(range(k, min(k + 3, 9))) for k in (1, 4, 7)]
    assert any(b & failed and b - failed for b in batches), failed  # a batch of both
    for backend in ("pool", "dask"):
        kept = {int(d.name[-4:]) for d in (tmp_path / f"{backend}_members").iterdir()}
        assert kept == failed, backend


def test_members_run_the_program_on_one_thread(exe, tmp_path):
    """An ensemble runs its members side by side, so each member's program gets
    --threads 1; a single run from the API leaves the program its default."""
    from sorvan2 import run

    argv = tmp_path / "argv"
    program = script(tmp_path, f'echo "$@" >> "{argv}"\nexec "{exe}" "$@"',
                     "recording-sorvan2")
    base = make_tiny_run(tmp_path / "base")
    result = run_ensemble(base, [multiplier_param("ks", 0.5, 1.5)], 2, 1,
                          tmp_path / "e.csv", program, workers=1)
    assert result.failed == 0
    run(base, executable=program)
    assert argv.read_text().splitlines() == ["--version", "--threads 1", "--threads 1", ""]


def test_interrupted_ensemble_resumes_to_the_same_rows(exe, tmp_path):
    base = make_tiny_run(tmp_path / "base")
    args = ["-n", 12, "--seed", 4, "-r", "ks=0.5:1.5", "-r", "g=0.5:2:log", "--workers", 2]
    whole = tmp_path / "whole.csv"
    assert command(base, *args, "-o", whole, "--executable", exe).returncode == 0

    cut = tmp_path / "cut.csv"
    proc = subprocess.Popen([*ENSEMBLE, str(base), *map(str, args), "-o", str(cut),
                             "--executable", str(slow_program(tmp_path, exe, 0.3))],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and (not cut.exists() or len(cut.read_text().splitlines()) < 4):
        time.sleep(0.05)
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=60)
    assert proc.returncode == 130, err
    kept = len(read_rows(cut))
    assert 3 <= kept < 12 and f"kept {kept} of 12 members" in err

    proc = command(base, *args, "-o", cut, "--executable", exe, "--resume")
    assert proc.returncode == 0, proc.stderr
    assert cut.read_bytes() == whole.read_bytes()
    assert f"{12 - kept} of 12 members to run ({kept} rows there)" in (tmp_path / "cut.log").read_text()

    # Going on with other options is refused, naming what differs.
    proc = command(base, *args[:3], 5, *args[4:], "-o", cut, "--executable", exe, "--resume")
    assert proc.returncode == 1 and "has another seed (4, now 5)" in proc.stderr


def failing_program(tmp_path, exe, flag):
    """The program, but failing with "disk full" while the flag file exists."""
    return script(tmp_path, f'if [ "$1" != --version ] && [ -e "{flag}" ]; then\n'
                            '  echo "  SORVAN2"; echo "  Version x"; echo " disk full"; exit 1\n'
                            f'fi\nexec "{exe}" "$@"', "flaky-sorvan2")


def test_exit_statuses_and_rerun_of_the_failed(exe, tmp_path):
    base = make_tiny_run(tmp_path / "base")
    flag = tmp_path / "fail"
    flag.touch()
    program = failing_program(tmp_path, exe, flag)
    args = [base, "-n", 4, "--seed", 2, "-r", "ks=0.5:1.5", "--workers", 2, "-o", tmp_path / "r.csv"]
    proc = command(*args, "--executable", program)
    assert proc.returncode == 1 and "4 members, 4 failed" in proc.stdout
    assert {r["message"] for r in read_rows(tmp_path / "r.csv")} == {"disk full"}

    flag.unlink()
    proc = command(*args, "--executable", program, "--rerun-failed")
    assert proc.returncode == 0 and "4 members, 0 failed" in proc.stdout
    assert command(*args[:-1], tmp_path / "clean.csv", "--executable", exe).returncode == 0
    assert (tmp_path / "r.csv").read_bytes() == (tmp_path / "clean.csv").read_bytes()


@pytest.mark.parametrize("case,fragment", [
    ("hangs", "did not finish within 1 s and was stopped"),
    ("missing", "FileNotFoundError"),
    ("broken output", "output not readable: tiny.out, line 1:"),
    ("no table for the fit", "element 2 writes no hydrograph table: give it PR = 2 or 3"),
])
def test_member_failures_become_messages(tmp_path, exe, case, fragment):
    run_dir = make_tiny_run(tmp_path / "base", last_pr=1 if "fit" in case else 3)
    base = prepare_base(run_dir)
    obs = tmp_path / "obs.csv"
    obs.write_text("time_min,outflow\n0,0\n10,0.001\n")
    program = {"hangs": lambda: script(tmp_path, "exec sleep 30"),
               "missing": lambda: tmp_path / "no-such-program",
               "broken output": lambda: script(tmp_path, "echo garbage > tiny.out"),
               "no table for the fit": lambda: exe}[case]()
    row = run_member({"member": 3, "values": base.multipliers, "base": base,
                      "workdir": str(tmp_path / "members"), "executable": str(program),
                      "timeout": 1.0, "observed": read_observed_series(obs, 2), "keep": False})
    assert fragment in row["message"], row
    assert row["member"] == 3 and row["ks"] == 1.0
    assert math.isnan(row.get("flow2_nse", math.nan))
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
        run_ensemble(base, [multiplier_param("ks", 0.5, 1.5)], 2, 1, tmp_path / "x.csv", exe,
                     observed=obs)
    assert np.isclose(prepare_base(base, fixed={"g": 2}).multipliers["g"], 2.0)
