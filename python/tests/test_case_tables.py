"""A case's inputs as tables: read and written unchanged, every file is the same
byte for byte; a changed value replaces only its own word; a table of planes
becomes a case that runs."""

import difflib
from pathlib import Path

import pandas as pd
import pytest

import sorvan2
from sorvan2.case_tables import read_case, write_case

from conftest import REPO, run_program

CASES = sorted(p.parent for p in (REPO / "tests" / "golden" / "cases").glob("*/sor.fil"))
CASES.append(REPO / "examples")


@pytest.mark.parametrize("case_dir", CASES, ids=lambda p: p.name)
def test_a_case_read_and_written_is_the_same_byte_for_byte(case_dir, tmp_path):
    case = read_case(case_dir)
    paths = write_case(case, tmp_path)
    assert len(paths) >= 4
    for path in paths:
        assert path.read_bytes() == (case_dir / path.name).read_bytes(), path.name


def _diff(a: Path, b: Path) -> list:
    return [line for line in difflib.unified_diff(a.read_text().splitlines(),
                                                  b.read_text().splitlines(),
                                                  lineterm="", n=0)
            if line[:1] in "+-" and line[:3] not in ("---", "+++")]


def test_changed_values_replace_only_their_words(tmp_path, exe):
    case = read_case(REPO / "examples")
    assert case.planes.loc[2, ["KS", "KS_2", "THI"]].tolist() == [12.0, 3.0, 100.0]
    assert case.gauges.loc["UPPER", "form"] == "D" and case.settings["NELE"] == 3.0
    case.planes.loc[2, "KS_2"] = 3.5
    case.planes.loc[3, "CV"] = 0.4
    case.microbial.loc[1, "P8"] = 2.0e6
    case.rain.loc[(case.rain["gauge"] == "UPPER") & (case.rain["time_min"] == 50), "value"] = 31
    write_case(case, tmp_path)
    assert _diff(REPO / "examples" / "hillslope.par", tmp_path / "hillslope.par") == [
        "-  KS = 12, 3   G = 90, 150   DI = 0.3, 0.2   PO = 0.45, 0.40   THI = 100   SA = 0.3",
        "+  KS = 12, 3.5   G = 90, 150   DI = 0.3, 0.2   PO = 0.45, 0.40   THI = 100   SA = 0.3",
        "+  CV = 0.4"]
    assert _diff(REPO / "examples" / "storm.rain", tmp_path / "storm.rain") == [
        "-  50    30.0", "+  50    31"]
    [old, new] = _diff(REPO / "examples" / "microbes.par", tmp_path / "microbes.par")
    assert old.replace("2e5", "2000000")[1:] == new[1:]


def test_an_edited_case_runs_as_the_same_overrides_of_the_run_api(tmp_path, exe):
    case = read_case(REPO / "examples")
    case.planes.loc[2, "KS_2"] = 3.5
    case.microbial.loc[1, "P8"] = 2.0e6
    write_case(case, tmp_path / "edited")
    edited = sorvan2.load_run(run_program(exe, tmp_path / "edited"))
    api = sorvan2.run(REPO / "examples", {("plane", 2, "KS", 2): 3.5,
                                          ("microbial", 1, "P8"): 2.0e6}, executable=exe)
    pd.testing.assert_frame_equal(edited.output.elements.drop(columns="line"),
                                  api.output.elements.drop(columns="line"))
    pd.testing.assert_frame_equal(edited.microbial_budget, api.microbial_budget)


def test_a_table_of_500_planes_becomes_a_case_that_runs(tmp_path, exe):
    case = read_case(REPO / "examples")
    top = case.planes.loc[3].drop(["FI", "UP"])
    planes = pd.DataFrame([top] * 500, index=pd.Index(range(1, 501), name="ID"))
    planes["UP"] = [float("nan")] + [float(k) for k in range(1, 500)]
    planes["L"] = 10.0
    planes["PR"] = 1.0
    case.planes = planes
    case.microbial = pd.DataFrame([case.microbial.loc[3]] * 500, index=planes.index)
    case.microbial["mode"] = 1.0
    write_case(case, tmp_path)
    run_program(exe, tmp_path)
    again = read_case(tmp_path)
    assert again.settings["NELE"] == 500.0
    assert again.planes.index.tolist() == list(range(1, 501))
    given = planes.dropna(axis=1, how="all")
    pd.testing.assert_frame_equal(again.planes[given.columns], given, check_dtype=False)
    blocks = sorvan2.load_run(tmp_path).output.elements
    assert blocks["element_id"].tolist() == list(range(1, 501))


def test_a_removed_plane_takes_its_block_and_record(tmp_path, exe):
    case = read_case(REPO / "tests" / "golden" / "cases" / "two_outlets")
    dropped = case.planes.index[-1]
    case.planes = case.planes.drop(index=dropped)
    case.microbial = case.microbial.drop(index=dropped)
    write_case(case, tmp_path)
    again = read_case(tmp_path)
    assert dropped not in again.planes.index and dropped not in again.microbial.index
    assert again.settings.get("NELE", len(again.planes)) == len(again.planes)
    run_program(exe, tmp_path)
