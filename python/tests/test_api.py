"""sorvan2.run: a case run in a folder of its own, its outputs as DataFrames, and a
failed run raised with the program's message and status."""

import os
import subprocess

import pytest

import sorvan2
from conftest import PYTHON_DIR, REPO, make_tiny_run
from sorvan2 import RunError, load_run

EXAMPLE = REPO / "examples"


def test_run_returns_every_output_with_the_parameters_applied(exe, tmp_path):
    work = tmp_path / "w"
    r = sorvan2.run(EXAMPLE, {"ks": 1.3, ("plane", 2, "KS", 2): 2.5,
                              ("microbial", 1, "P8"): 1e5}, work, executable=exe)
    assert r.run_dir == work.resolve()
    assert r.output.elements["element_id"].tolist() == [1, 2, 3]
    assert sorted(r.hydrographs) == [2, 3] and list(r.microbial) == [1, 2, 3]
    assert r.output.header["multipliers"]["ks"] == 1.3
    assert "KS = 12, 2.5 " in (work / "hillslope.par").read_text()
    assert "0.6  100000   0.5" in (work / "microbes.par").read_text()
    assert not (EXAMPLE / "hillslope.out").exists()  # the case folder is left alone
    # The same workdir serves the next run; a temporary one goes when done.
    again = sorvan2.run(EXAMPLE / "sor.fil", None, work, executable=exe)
    assert again.output.header["multipliers"]["ks"] == 1.0
    assert not sorvan2.run(EXAMPLE, executable=exe).run_dir.exists()


def test_failed_run_raises_with_message_and_status(exe, tmp_path):
    with pytest.raises(RunError) as err:
        sorvan2.run(EXAMPLE, {"rough": -1}, executable=exe)
    e = err.value
    assert e.status == 1 and e.run_dir.is_dir()  # kept for inspection
    assert e.message == ("error - Plane Element: roughness coefficient with its multiplier "
                         "must be greater than 0 (ID = 1)")
    # Reading the folder it left raises too, with the record the program wrote.
    with pytest.raises(RunError, match='the run stopped with "error - Plane Element'):
        load_run(e.run_dir)


@pytest.mark.parametrize("parameters,workdir,fragment", [
    ({"kz": 1.0}, None, "parameter 'kz' is neither a multiplier"),
    ({("plane", 9, "KS"): 1.0}, None, "has no plane with ID = 9"),
    ({}, "full", "is not empty and was not made by sorvan2.run"),
])
def test_run_refuses(exe, tmp_path, parameters, workdir, fragment):
    if workdir:
        workdir = tmp_path / workdir
        workdir.mkdir()
        (workdir / "notes.txt").write_text("mine\n")
    with pytest.raises(ValueError, match=fragment):
        sorvan2.run(make_tiny_run(tmp_path / "t"), parameters, workdir, executable=exe)


@pytest.mark.parametrize("how", ["option", "SORVAN2_EXE"])
def test_relative_program_path_is_from_the_callers_folder(exe, tmp_path, how):
    rel = os.path.relpath(exe, tmp_path)
    env = {**os.environ, "SORVAN2_EXE": rel} if how == "SORVAN2_EXE" else dict(os.environ)
    args = ["--executable", rel] if how == "option" else []
    proc = subprocess.run(["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-ensemble"),
                           str(make_tiny_run(tmp_path / "t")), "-n", "2", "--seed", "1",
                           "-r", "ks=0.5:1", "--workers", "1", *args], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr


def test_tests_report_skipped_without_the_packages():
    # -S leaves the Debian packages (dist-packages) off the path.
    proc = subprocess.run(["/usr/bin/python3", "-S", str(PYTHON_DIR / "run_tests.py")],
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 77  # ctest's skip code for this test
    line = proc.stdout.splitlines()[-1].split()
    assert line[:4] == ["apt-get", "install", "-y", "--no-install-recommends"]
    assert {"python3-pandas", "python3-pytest", "python3-dask"} <= set(line)
