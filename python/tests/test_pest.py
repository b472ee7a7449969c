"""The PEST case: its templates filled by PEST's rules give the files an ensemble
member runs with, its instruction files read the member's outputs at the
observed times, and its model command runs a member and fails loudly."""

import csv
import re
import shutil
import subprocess

import numpy as np
import pytest

from conftest import PYTHON_DIR, REPO
from pest_rules import control_sections, fill_template, pest_number, read_instructions
from sorvan2 import load_run
from sorvan2.observed import read_observed_series
from sorvan2.ensemble import run_ensemble
from sorvan2.params import read_table

EXAMPLE = REPO / "examples"
TABLE = """\
name,kind,element,key,layer,low,high,scale
ks,multiplier,,ks,,0.5,2,log
rough,multiplier,,rough,,0.7,1.4,linear
ks2_low,plane,2,KS,2,1,6,log
sl3,plane,3,SL,,0.03,0.09,linear
p8_src,microbial,1,P8,,1e4,1e6,log
p3_att,microbial,2,P3,,0.1,2,log
"""


@pytest.fixture(scope="module")
def case(exe, tmp_path_factory):
    """The PEST case of the example and a three-member ensemble of the same table."""
    tmp = tmp_path_factory.mktemp("pest")
    (tmp / "table.csv").write_text(TABLE)
    pest = tmp / "pest"
    proc = subprocess.run(["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-pest"),
                           str(EXAMPLE), "-p", str(tmp / "table.csv"), "--observed",
                           str(EXAMPLE / "observed.csv"), "-o", str(pest),
                           "--executable", str(exe)], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr
    run_ensemble(EXAMPLE, read_table(tmp / "table.csv"), 3, 5, tmp / "e.csv", exe,
                 workers=2, keep=True)
    rows = list(csv.DictReader((tmp / "e.csv").open()))
    members = [tmp / "e_members" / f"member_{k:04d}" for k in (1, 2, 3)]
    return pest, rows, members


def values_of(row):
    names = ["ks", "rough", "ks2_low", "sl3", "p8_src", "p3_att"]
    return {n: float(row[n]) for n in names}


def same_words(a: str, b: str):
    """Two lines alike word for word, numbers by value."""
    wa, wb = re.split(r"[\s,]+", a.strip()), re.split(r"[\s,]+", b.strip())
    assert len(wa) == len(wb), (a, b)
    for x, y in zip(wa, wb):
        assert x == y or float(x) == pytest.approx(float(y), rel=1e-9), (a, b)


def test_filled_templates_are_the_members_files(case):
    pest, rows, members = case
    templates = sorted(pest.glob("*.tpl"))
    assert [t.name for t in templates] == ["ensemble.mul.tpl", "hillslope.par.tpl",
                                           "microbes.par.tpl"]
    for row, member in zip(rows, members):
        for tpl in templates:
            filled = fill_template(tpl.read_text(), values_of(row)).splitlines()
            theirs = (member / tpl.stem).read_text().splitlines()
            assert len(filled) == len(theirs)
            changed = [k for k, (a, b) in enumerate(zip(filled, theirs)) if a != b]
            assert len(changed) == {"ensemble.mul": 2, "hillslope.par": 2,
                                    "microbes.par": 2}[tpl.stem]
            for k in changed:
                same_words(filled[k], theirs[k])


def test_instructions_read_the_members_outputs(case):
    pest, rows, members = case
    control = control_sections((pest / "case.pst").read_text())
    pairs = [line.split() for line in control["model input/output"]]
    ins = {a: b for a, b in pairs if a.endswith(".ins")}
    assert ins == {"flow3.ins": "HYDRO.CSV", "load2.ins": "microbes.out"}
    run = load_run(members[0])
    read = {}
    for name, target in ins.items():
        read.update(read_instructions((pest / name).read_text(),
                                      (members[0] / target).read_text()))
    obs = read_observed_series(EXAMPLE / "observed.csv", 3)
    flow, load = obs[0], obs[2]
    sim_q = run.hydrographs[3].set_index("time_min")["outflow"]
    sim_l = run.microbial[2].set_index("time_min")["load_total"]
    assert [read[f"q3_{t:g}"] for t in flow.times] == sim_q.loc[flow.times].tolist()
    assert [read[f"ld2_{t:g}"] for t in load.times] == sim_l.loc[load.times].tolist()
    # The control file observes exactly those names, with the observed values.
    data = {line.split()[0]: float(line.split()[1]) for line in control["observation data"]}
    assert set(data) == set(read)
    assert [data[f"q3_{t:g}"] for t in flow.times] == flow.values.tolist()
    counts = control["control data"][1].split()
    assert counts == ["6", str(len(data)), "1", "0", "2"]
    params = [line.split() for line in control["parameter data"]]
    assert [p[:2] for p in params] == [["ks", "log"], ["rough", "none"], ["ks2_low", "log"],
                                       ["sl3", "none"], ["p8_src", "log"], ["p3_att", "log"]]
    assert [float(p[3]) for p in params] == [1.0, 1.0, 3.0, 0.06, 2e5, 0.5]  # base values


def test_model_command_runs_a_member_and_fails_loudly(case, tmp_path):
    pest, rows, members = case
    work = tmp_path / "agent"
    shutil.copytree(pest, work)
    values = values_of(rows[0])

    def fill(values, exponent_sl3=False):
        for tpl in work.glob("*.tpl"):
            text = fill_template(tpl.read_text(), values)
            if exponent_sl3 and tpl.stem == "hillslope.par":
                text = text.replace(pest_number(values["sl3"], 14),
                                    f"{values['sl3']:.8E}".rjust(14))
                assert "E-02" in text  # as PEST may write it
            (work / tpl.stem).write_text(text)

    fill(values, exponent_sl3=True)
    proc = subprocess.run([str(work / "model.sh")], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    for name in ("HYDRO.CSV", "microbes.out"):
        assert (work / name).read_bytes() == (members[0] / name).read_bytes()
    assert re.search(f"SL = +{float(rows[0]['sl3'])!r} ", (work / "hillslope.par").read_text())

    fill({**values, "rough": -0.5})
    proc = subprocess.run([str(work / "model.sh")], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 1
    assert "roughness coefficient with its multiplier must be greater than 0" in proc.stderr
    assert not (work / "HYDRO.CSV").exists()  # PEST cannot read the last run's outputs


def test_pest_number_follows_the_field():
    assert pest_number(0.0532526, 14) == "0.053252600000"
    assert pest_number(1.5e-9, 14) == "1.50000000E-09"
    assert len(pest_number(-123456.789, 14)) == 14


@pytest.mark.parametrize("observed,fragment", [
    ("time_min,outflow\n0,0\n2.5,1\n", "observed outflow at 2.5 min is not a time the program writes"),
    ("time_min,load_total@2\n0,0\n5,1\n", "observed load_total at 0 min is not a time"),
    ("time_min,outlet_conc@2\n5,1\n10,1\n", "no outflow or load_total column with values"),
    ("time_min,outflow@1\n5,1\n10,1\n", "element 1 writes no hydrograph table: give it PR = 2 or 3"),
])
def test_observations_the_case_cannot_read(exe, tmp_path, observed, fragment):
    (tmp_path / "table.csv").write_text(TABLE)
    (tmp_path / "obs.csv").write_text(observed)
    proc = subprocess.run(["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-pest"),
                           str(EXAMPLE), "-p", str(tmp_path / "table.csv"), "--observed",
                           str(tmp_path / "obs.csv"), "-o", str(tmp_path / "p"),
                           "--executable", str(exe)], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 1 and fragment in proc.stderr, proc.stderr
    assert np.all([not p.name.endswith(".pst") for p in tmp_path.rglob("*")])
