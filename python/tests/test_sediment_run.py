"""The program's sediment outputs read back end to end: a small two-plane cascade
with two particle classes, its budgets closing, its sedigraphs carrying what
the budgets say left, and the tools that plot, export and fit them."""

import csv

import numpy as np
import pytest

from conftest import make_tiny_run, run_program
from sorvan2 import load_run
from sorvan2.ensemble import run_ensemble
from sorvan2.export import export_run
from sorvan2.params import read_table
from sorvan2.plots import plot_run

SEDIMENT_KEYS = ("  SPLASH = 2000000   COHESION = 0.3\n"
                 "  SEDSIZE = 0.02, 0.2   SEDFRAC = 0.5, 0.5\n")
# A quarter-minute step: the outlet series are then sampled finely enough for
# their trapezoid sums to stand for the outflow of the steps.
TIME_STEP_MIN = 0.25


def sediment_case(run_dir, units="METRIC"):
    """The tiny run with sediment on both planes, both writing their
    hydrograph (plane 1 in the output file, plane 2 in its own file), no
    temperature in the global block."""
    run_dir = make_tiny_run(run_dir, units)
    par = run_dir / "tiny.par"
    text = par.read_text().replace("   T = 20", "").replace("  PR = 1\n", "  PR = 2\n")
    for pr in ("  PR = 2\n", "  PR = 3"):
        text = text.replace(pr, SEDIMENT_KEYS + pr)
    par.write_text(text)
    lines = (run_dir / "sor.fil").read_text().splitlines()
    lines[7], lines[9] = str(TIME_STEP_MIN), "y"   # time step; simulate sediment
    (run_dir / "sor.fil").write_text("\n".join(lines) + "\n")
    return run_dir


@pytest.fixture(scope="module")
def sediment_run(exe, tmp_path_factory):
    return run_program(exe, sediment_case(tmp_path_factory.mktemp("sediment") / "run"))


@pytest.mark.parametrize("units, water", [("METRIC", "20 deg C"), ("ENGLISH", "68 deg F")])
def test_budgets_close_and_the_sedigraphs_carry_the_yield(exe, tmp_path, units, water):
    run = load_run(run_program(exe, sediment_case(tmp_path / "run", units)))
    b = run.sediment_budgets
    assert list(b.index) == [1, 2]
    terms = b[["splash", "erosion", "arrived", "deposition", "out", "stored"]]
    residual = (b["splash"] + b["erosion"] + b["arrived"] - b["deposition"] - b["out"]
                - b["stored"])
    assert (residual.abs() <= 1e-6 * terms.abs().max(axis=1)).all()
    assert b.loc[2, "arrived"] == b.loc[1, "out"]   # what plane 1 lets out, plane 2 receives
    for ident in (1, 2):
        h = run.hydrographs[ident]
        carried = np.trapz(h["sediment"], h["time_min"] * 60.0)
        assert carried == pytest.approx(b.loc[ident, "out"], rel=0.02)
    # the class yields add up to Out, to the digits Out is printed with
    classes = run.sediment_classes.groupby("element_id")["yield"].sum()
    assert classes.to_numpy() == pytest.approx(b["out"].to_numpy(), rel=5e-4)
    y = run.output.sediment_yield
    assert y["outlet"].tolist() == [2, "All"] and y["yield"].tolist() == [b.loc[2, "out"]] * 2
    assert run.output.tabular["sediment_yield"].tolist() == pytest.approx(b["out"].tolist(),
                                                                          abs=0.005)
    assert [n for _, n in run.output.notes] == [
        f" Sediment settles in water at {water}: the global block gives no temperature T"]
    assert b.attrs["units"]["out"] == ("kg" if units == "METRIC" else "lb")


def test_plot_and_export_of_the_run(sediment_run, tmp_path):
    paths = plot_run(sediment_run, tmp_path / "plots")
    assert [p.name for p in paths] == ["hydrograph_1.png", "hydrograph_2.png",
                                       "transport_1.png"]
    tidy, nc = export_run(sediment_run, tmp_path / "t.csv", tmp_path / "r.nc")
    with open(tidy, newline="") as fh:
        rows = [r for r in csv.DictReader(fh) if r["variable"] == "sediment_out"]
    out = load_run(sediment_run).sediment_budgets["out"]
    assert [(r["element"], float(r["value"]), r["unit"]) for r in rows] == [
        ("1", out[1], "kg"), ("2", out[2], "kg")]


def test_an_ensemble_fits_the_observed_sedigraph_and_yield(sediment_run, exe, tmp_path):
    run = load_run(sediment_run)
    h = run.hydrographs[2]
    observed = tmp_path / "observed.csv"
    rows = ["time_min,sediment@2,sediment_yield@2"]
    rows += [f"{t:g},{s!r}," for t, s in zip(h["time_min"][::8], h["sediment"][::8])]
    rows[1] += repr(float(run.sediment_budgets.loc[2, "out"]) * 1.25)
    observed.write_text("\n".join(rows) + "\n")
    table = tmp_path / "table.csv"
    table.write_text("name,kind,element,key,layer,low,high,scale\n"
                     "cohesion,multiplier,,cohesion,,0.5,1.5,\n"
                     "coh2,plane,2,COHESION,,0.1,0.5,\n")
    result = run_ensemble(sediment_run, read_table(table), 2, 1, tmp_path / "e.csv", exe,
                          observed=observed, workers=1)
    assert result.exit_status == 0
    members = list(csv.DictReader((tmp_path / "e.csv").open()))
    assert all(float(m["sed2_n"]) == len(rows) - 1 and m["yield2_n"] == "1" for m in members)
    assert all(-1.0 < float(m["yield2_relerr"]) and float(m["sed2_kge2012"]) < 1.0
               for m in members)


def test_map_columns_carry_each_planes_yield_and_net_loss(sediment_run):
    import pandas as pd

    from sorvan2.map_results import join_results

    run = load_run(sediment_run)
    b = run.sediment_budgets
    frame = join_results(sediment_run, pd.DataFrame({"ID": [2, 1]}))
    assert frame["sed_yield_kg"].tolist() == [b.loc[2, "out"], b.loc[1, "out"]]
    # net loss in t/ha over the plane's own area (200 m^2 = 0.02 ha each)
    net_kg = b["splash"] + b["erosion"] - b["deposition"]
    assert frame["sed_loss_tha"].to_numpy() * 0.02 * 1000 == pytest.approx(
        [net_kg[2], net_kg[1]], rel=1e-3)


def test_pest_instructions_read_the_runs_sedigraph_and_yield(sediment_run, exe, tmp_path):
    import subprocess

    from sorvan2.pest import write_case
    from test_sediment_objectives import read_by_instructions

    observed = tmp_path / "observed.csv"
    observed.write_text("time_min,sediment@1,sediment@2,sediment_yield@2\n"
                        "10,0.01,0.02,5\n12.5,0.01,0.02,\n")
    table = tmp_path / "table.csv"
    table.write_text("name,kind,element,key,layer,low,high,scale\n"
                     "size2,plane,2,SEDSIZE,2,0.1,0.3,\n")
    pest = tmp_path / "pest"
    write_case(sediment_run, read_table(table), observed, pest, exe)
    proc = subprocess.run(["./model.sh"], cwd=pest, capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    run = load_run(pest)
    read = {}
    for ins, target in (("sed1.ins", "tiny.out"), ("sed2.ins", "TINY.CSV"),
                        ("yield2.ins", "tiny.out")):
        read.update(read_by_instructions((pest / ins).read_text(), (pest / target).read_text()))
    h1, h2 = (run.hydrographs[i].set_index("time_min")["sediment"] for i in (1, 2))
    assert read == {"qs1_10": h1[10.0], "qs1_12p5": h1[12.5], "qs2_10": h2[10.0],
                    "qs2_12p5": h2[12.5], "sy2": run.sediment_budgets.loc[2, "out"]}


def test_a_posterior_of_the_sedigraph_has_its_bands(sediment_run, exe, tmp_path):
    pytest.importorskip("emcee")
    from sorvan2.uncertainty import parse_likelihood, sample_posterior

    assert parse_likelihood("logflow:sed2=0.1").series == "sed2"
    with pytest.raises(ValueError, match="is not KIND:SERIES"):
        parse_likelihood("logconc:sed2")
    h = load_run(sediment_run).hydrographs[2]
    observed = tmp_path / "observed.csv"
    rows = ["time_min,sediment@2,sediment_yield@2"]
    rows += [f"{t:g},{s * 1.1!r}," for t, s in zip(h["time_min"][::8], h["sediment"][::8])]
    rows[1] += "5"   # a yield, which the posterior leaves to the calibration
    observed.write_text("\n".join(rows) + "\n")
    table = tmp_path / "table.csv"
    table.write_text("name,kind,element,key,layer,low,high,scale\n"
                     "coh2,plane,2,COHESION,,0.1,0.5,\n")
    res = sample_posterior(sediment_run, read_table(table), observed, ["flow:sed2"],
                           tmp_path / "chain.h5", exe, seed=1, walkers=4, steps=3,
                           band_samples=2, workers=2)
    bands = res.bands_csv.read_text().splitlines()
    assert {r.split(",")[0] for r in bands[1:]} == {"sed2"}
    assert len(bands) - 1 == len(h) and res.figure.exists()   # at every simulated time


def test_the_reviewers_summary_gives_each_outlets_yield(exe, tmp_path):
    import shutil

    from conftest import REPO
    from sorvan2.summary_table import summary

    run_dir = tmp_path / "run"
    shutil.copytree(REPO / "tests" / "golden" / "cases" / "sediment_cascade_classes", run_dir)
    run = load_run(run_program(exe, run_dir))
    frame = summary(run)
    y = run.output.sediment_yield.set_index("outlet")
    outlets = frame[frame["kind"] == "outlet"].set_index("element_id")
    assert outlets["sediment_yield"].to_numpy() == pytest.approx(
        y.loc[outlets.index, "yield"].to_numpy(), rel=1e-5)
    total = frame[frame["kind"] == "all outlets"].iloc[0]
    assert total["sediment_yield"] == pytest.approx(y.loc["All", "yield"], rel=1e-5)
    assert total["sediment_yield_per_area"] == pytest.approx(y.loc["All", "yield_per_area"],
                                                             rel=1e-5)
    assert frame.attrs["units"]["sediment_yield_per_area"] == "t/ha"
