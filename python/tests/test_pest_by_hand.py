"""The model command of a new PEST case, run by hand before PEST has written a
file: it runs the base case as it is, again and again, and a parameter file not
written from its template stops it without a change, never a value read across
into the next key."""

import shutil
import subprocess

import pytest

from conftest import PYTHON_DIR, REPO
from sorvan2 import read_output_file

EXAMPLE = REPO / "examples"
# KS of plane 3 stands before G = 130 on line 27 of the example's parameter file.
TABLE = "name,kind,element,key,layer,low,high,scale\nks3,plane,3,KS,,2,12,log\n"


@pytest.fixture()
def pest_case(exe, tmp_path):
    (tmp_path / "table.csv").write_text(TABLE)
    pest = tmp_path / "pest"
    proc = subprocess.run(["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-pest"),
                           str(EXAMPLE), "-p", str(tmp_path / "table.csv"), "--observed",
                           str(EXAMPLE / "observed.csv"), "-o", str(pest),
                           "--executable", str(exe)], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    return pest


def outflow_of_plane_3(run_dir):
    blocks = read_output_file(run_dir / "hillslope.out").elements
    return float(blocks.loc[blocks["element_id"] == 3, "outflow_volume"].iloc[0])


def test_model_command_by_hand_runs_the_base_case_every_time(pest_case, example_run):
    line_27 = (pest_case / "hillslope.par").read_text().splitlines()[26]
    assert line_27.split() == ["KS", "=", "6", "G", "=", "130", "DI", "=", "0.22", "PO", "=",
                               "0.43", "SA", "=", "0.35"]
    for _ in range(2):
        proc = subprocess.run([str(pest_case / "model.sh")], capture_output=True, text=True,
                              timeout=120)
        assert proc.returncode == 0, proc.stderr
        assert (pest_case / "hillslope.par").read_text().splitlines()[26] == line_27
        assert outflow_of_plane_3(pest_case) == outflow_of_plane_3(example_run) == 43.94979


def test_a_parameter_file_not_written_from_its_template_stops_the_model_command(pest_case):
    shutil.copy(EXAMPLE / "hillslope.par", pest_case / "hillslope.par")  # the base file as it is
    before = (pest_case / "hillslope.par").read_bytes()
    proc = subprocess.run([str(pest_case / "model.sh")], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 1
    assert "hillslope.par, line 27: '  KS = 6   G = 130   DI = 0.22   PO = 0.43   SA = 0.35' is not " \
           "the line of its template hillslope.par.tpl with a value in each field" in proc.stderr
    assert "write hillslope.par from the template, as PEST does before every run" in proc.stderr
    assert (pest_case / "hillslope.par").read_bytes() == before


def test_model_command_runs_on_another_host_by_its_variables(pest_case, exe, tmp_path):
    # Another host: the program and the package are not where the case was
    # written but where the variables say; a run that goes well says nothing.
    script = (pest_case / "model.sh").read_text()
    moved = script.replace(str(exe), str(tmp_path / "gone" / "sorvan2")).replace(
        str(PYTHON_DIR), str(tmp_path / "gone"))
    (pest_case / "model.sh").write_text(moved)
    elsewhere = tmp_path / "host"
    shutil.copytree(PYTHON_DIR / "sorvan2", elsewhere / "lib" / "sorvan2")
    shutil.copy(exe, elsewhere / "sorvan2")
    env = {"PATH": "/usr/bin:/bin", "SORVAN2_EXE": str(elsewhere / "sorvan2"),
           "SORVAN2_PYTHONPATH": str(elsewhere / "lib"), "PYTHONDONTWRITEBYTECODE": "1"}
    proc = subprocess.run([str(pest_case / "model.sh")], capture_output=True, text=True,
                          timeout=120, env=env)
    assert proc.returncode == 0 and proc.stderr == "", proc.stderr
    missing = subprocess.run([str(pest_case / "model.sh")], capture_output=True, text=True,
                             timeout=120, env={**env, "SORVAN2_EXE": str(tmp_path / "none")})
    assert missing.returncode == 1
    assert "model.sh: the sorvan2 program was not found: set SORVAN2_EXE" in missing.stderr


def test_a_column_pest_does_not_fit_is_named(exe, tmp_path):
    (tmp_path / "table.csv").write_text(TABLE)
    proc = subprocess.run(["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-pest"),
                           str(EXAMPLE), "-p", str(tmp_path / "table.csv"), "--observed",
                           str(EXAMPLE / "observed.csv"), "-o", str(tmp_path / "pest"),
                           "--executable", str(exe)], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0
    assert ("sorvan2-pest: warning: " + str(EXAMPLE / "observed.csv") + ": column outlet_conc@2 "
            "is left out of the PEST case, which fits outflow and load_total only") in proc.stderr
