"""Calibration against observations the program made itself at known parameters:
the search finds them, and a search stopped midway goes on to the same end."""

import signal
import subprocess
import sys
import time

import pytest

import sorvan2
from sorvan2.calibrate import calibrate, parse_objective
from sorvan2.params import read_table

from conftest import PYTHON_DIR, make_tiny_run

TRUTH = {"ks2": 6.0, "ma2": 0.08, "p8": 2.0e8}
PLACES = {"ks2": ("plane", 2, "KS"), "ma2": ("plane", 2, "MA"), "p8": ("microbial", 1, "P8")}
TABLE = """name,kind,element,key,layer,low,high,scale
ks2,plane,2,KS,,1,20,log
ma2,plane,2,MA,,0.02,0.2,log
p8,microbial,1,P8,,1e7,1e9,log
"""
OBJECTIVES = ["kge2012:flow2", "kge2012:load1"]


def synthetic_observations(run, path):
    """The lower plane's outflow, the upper plane's outlet concentration and load
    at every minute."""
    flow = dict(zip(run.hydrographs[2]["time_min"], run.hydrographs[2]["outflow"]))
    mic = run.microbial[1]
    lines = ["time_min,outflow@2,outlet_conc@1,load_total@1"]
    for t, conc, load in zip(mic["time_min"], mic["outlet_conc"], mic["load_total"]):
        lines.append(f"{t:g},{flow[t]!r},{conc!r},{load!r}")
    path.write_text("\n".join(lines) + "\n")
    return path


@pytest.fixture(scope="module")
def truth_case(tmp_path_factory, exe):
    root = tmp_path_factory.mktemp("calibration")
    base = make_tiny_run(root / "base")
    run = sorvan2.run(base, {PLACES[k]: v for k, v in TRUTH.items()}, executable=exe)
    (root / "table.csv").write_text(TABLE)
    return base, root / "table.csv", synthetic_observations(run, root / "observed.csv")


def test_search_finds_the_parameters_of_noise_free_observations(truth_case, exe, tmp_path):
    base, table, observed = truth_case
    res = calibrate(base, read_table(table), observed, OBJECTIVES, tmp_path / "cal.csv", exe,
                    seed=3, popsize=8, maxiter=40, tol=1e-3, workers=4)
    for name, value in TRUTH.items():
        assert res.best[name] == pytest.approx(value, rel=0.02), name
    assert res.loss < 1e-3
    assert res.fit["flow2_kge2012"] > 0.999
    assert (res.best_dir / "tiny.out").exists()
    heading = (tmp_path / "cal_evals.csv").read_text().splitlines()[0]
    assert heading.startswith("evaluation,ks2,ma2,p8,flow2_nse,")
    assert heading.endswith(",loss,message")
    assert (tmp_path / "cal.csv").read_text().startswith("quantity,value\nks2,")


def _rows(path):
    return len(path.read_text().splitlines()) - 1 if path.exists() else 0


def test_a_stopped_search_resumes_to_the_uninterrupted_best(truth_case, exe, tmp_path):
    base, table, observed = truth_case
    settings = dict(seed=5, popsize=5, maxiter=10, tol=0.0, workers=2)
    whole = calibrate(base, read_table(table), observed, OBJECTIVES, tmp_path / "whole.csv",
                      exe, **settings)
    command = [sys.executable, str(PYTHON_DIR / "bin" / "sorvan2-calibrate"), str(base),
               "-p", str(table), "--observed", str(observed), "--seed", "5",
               "--popsize", "5", "--maxiter", "10", "--tol", "0", "--workers", "2",
               "--executable", str(exe), "-o", str(tmp_path / "cut.csv"), "--quiet"]
    for objective in OBJECTIVES:
        command += ["--objective", objective]
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    evals = tmp_path / "cut_evals.csv"
    deadline = time.monotonic() + 120
    while _rows(evals) < 40 and proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=60)
    assert proc.returncode == 130, err.decode()
    cut = _rows(evals)
    assert 40 <= cut < whole.evaluations
    resumed = subprocess.run(command + ["--resume"], capture_output=True, text=True,
                             timeout=300)
    assert resumed.returncode == 0, resumed.stderr
    best = {k: float(v) for k, v in (line.split(",") for line in
            (tmp_path / "cut.csv").read_text().splitlines()[1:4])}
    assert best == whole.best
    assert f"{whole.evaluations - cut} runs, " in resumed.stdout


@pytest.mark.parametrize("text, message", [
    ("kge:flow3", "is not MEASURE:SERIES"),
    ("kge2012", "is not MEASURE:SERIES"),
    ("lognse:logconc3", "is not MEASURE:SERIES"),
    ("nse:flow3=-1", "the weight must be above 0"),
    ("nse:flow3=x", "weight 'x' is not a number"),
])
def test_objectives_that_are_not_understood(text, message):
    with pytest.raises(ValueError, match=message):
        parse_objective(text)


def test_an_objective_on_a_series_not_observed(truth_case, exe, tmp_path):
    base, table, observed = truth_case
    with pytest.raises(ValueError, match=r"has no such series \(it has flow2, load1, logconc1\)"):
        calibrate(base, read_table(table), observed, ["nse:flow1"], tmp_path / "c.csv", exe,
                  seed=1)
