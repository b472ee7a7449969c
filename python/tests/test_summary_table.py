"""The reviewer's summary: per element its contributing rain and runoff
coefficient, the peak in both units, the timing; per outlet and for all."""

import math
import shutil
import subprocess
import sys

import pytest

import sorvan2
from sorvan2.summary_table import summary

from conftest import PYTHON_DIR, REPO, run_program


def test_the_example_per_element(example_run):
    frame = summary(example_run)
    blocks = sorvan2.load_run(example_run).output.elements
    assert frame["kind"].tolist() == ["element"] * 3
    # Plane 3 takes in planes 2 and 1: the rain on its contributing area is all
    # three planes' rain.
    rain = blocks["rain_volume"].cumsum().tolist()
    assert frame["rain_volume"].tolist() == pytest.approx(rain)
    assert frame["runoff_coefficient"].tolist() == pytest.approx(
        (blocks["outflow_volume"] / rain).tolist())
    # 170.35183 m3 over 0.375 ha is 45.4272 mm.
    assert frame.loc[2, "rain_depth"] == pytest.approx(170.35183 / 3750 * 1000)
    assert frame.loc[2, "peak_flow"] == pytest.approx(0.0273954)
    assert frame.loc[2, "peak_rate"] == pytest.approx(26.29959)
    # Planes 2 and 3 write hydrograph tables; the rain starts at time 0.
    assert math.isnan(frame.loc[0, "time_to_peak_min"])
    assert frame.loc[2, "time_to_peak_min"] == 50.0
    assert frame.attrs["units"]["peak_flow"] == "m³/s"


def test_several_outlets_get_a_row_each_and_one_for_all(tmp_path, exe):
    run_dir = tmp_path / "run"
    shutil.copytree(REPO / "tests" / "golden" / "cases" / "two_outlets", run_dir)
    frame = summary(run_program(exe, run_dir))
    outlets = frame[frame["kind"] == "outlet"]
    assert outlets["element_id"].tolist() == [12, 23]
    total = frame[frame["kind"] == "all outlets"].iloc[0]
    # The event summary's volumes of both outlets: 21.27646 and 33.72740 cu m.
    assert total["outflow_volume"] == pytest.approx(21.27646 + 33.72740, rel=1e-6)
    assert total["outflow_depth"] == pytest.approx(14.0137224, rel=1e-6)
    assert total["contributing_area"] == pytest.approx(0.18 + 0.2125)


def test_the_command_writes_csv_and_markdown(example_run, tmp_path):
    proc = subprocess.run([sys.executable, str(PYTHON_DIR / "bin" / "sorvan2-summary"),
                           str(example_run), "--csv", str(tmp_path / "s.csv"),
                           "--markdown", str(tmp_path / "s.md")],
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    csv_lines = (tmp_path / "s.csv").read_text().splitlines()
    assert csv_lines[0].startswith("element_id,kind,contributing_area,rain_depth,")
    assert csv_lines[1].startswith("-,-,ha,mm,m³,mm,m³,-,m³/s,mm/h,min")
    md = (tmp_path / "s.md").read_text().splitlines()
    assert md[0].startswith("| element_id | kind | contributing_area (ha) |")
    assert md[4].startswith("| 3 | element | 0.375 | 45.4272 | 170.352 | 11.7199 | 43.9498 | 0.258 |")
