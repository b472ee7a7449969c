"""sorvan2-terrain and sorvan2-map on synthetic fields (sorvan2.terrain_demo): a
tilted plane and a concave slope over a ditch, 39 x 30 cells of 2 m in UTM 33N.
Each field goes through GRASS once per module."""

import subprocess
import sys

import numpy as np
import pytest

from conftest import PYTHON_DIR, run_program
from sorvan2.cli import map_main, terrain_main
from sorvan2.gis import TerrainError, unit_system
from sorvan2.map_results import join_results, read_planes, result_columns, results_figure
from sorvan2.output_file import read_output_file
from sorvan2.microbial import read_microbial_budget
from sorvan2.terrain import cut_planes, make_case
from sorvan2.terrain_case import soil_keys, write_case
from sorvan2.terrain_demo import make_field, write_field

PLANES = 4
CONCAVE = 2.0   # the top three times as steep as the foot


@pytest.fixture(scope="module")
def tilted(tmp_path_factory):
    base = tmp_path_factory.mktemp("tilted")
    field = make_field()
    dem, boundary = write_field(field, base)
    microbes = base / "microbes.csv"   # one row for all: transport and a manure source
    microbes.write_text("mode,P1,P2,P3,P4,P5,P7,P8,P9,P12,P13,P14\n"
                        "3,0.5,0.1,0.5,0.1,0.2,0.6,2e5,0.5,0.01,0.01,0.02\n")
    case = make_case(dem, field.outlet, base / "case", boundary=boundary, planes=PLANES,
                     microbes=microbes)
    return field, case


@pytest.fixture(scope="module")
def concave(tmp_path_factory):
    base = tmp_path_factory.mktemp("concave")
    field = make_field(concave=CONCAVE)
    dem, boundary = write_field(field, base)
    case = make_case(dem, field.outlet, base / "case", boundary=boundary, slope_breaks=True,
                     figure=False)
    return field, case


@pytest.fixture(scope="module")
def tilted_run(tilted, exe):
    return run_program(exe, tilted[1].case_dir)


def test_tilted_plane_gives_planes_of_its_length_width_and_slope(tilted):
    field, case = tilted
    p = case.planes
    cell = field.cell
    assert list(p["ID"]) == [1, 2, 3, 4] and list(p["UP"]) == [0, 1, 2, 3]
    assert p["L"].sum() == pytest.approx(field.length, abs=cell), "lengths sum to the flow length"
    assert np.all(np.abs(p["W"] - field.width) < cell / 2), f"widths {list(p['W'])}"
    assert np.all(np.abs(p["SL"] / 0.05 - 1) < 0.005), f"slopes {list(p['SL'])}"
    assert case.drainage_area == pytest.approx(field.length * field.width, abs=cell ** 2)
    assert p["AREA"].sum() == pytest.approx(case.drainage_area)
    # Plane 1 is at the top: the centroids step down the slope by a plane's length.
    assert np.allclose(-np.diff(p["Y"]), field.length / PLANES, atol=cell / 2)
    assert (case.case_dir / "planes.png").stat().st_size > 10_000


def test_concave_profile_cut_at_slope_breaks_follows_its_slope(concave):
    field, case = concave
    p = case.planes
    assert len(p) >= 3
    assert np.all(np.diff(p["SL"]) < 0), f"slopes fall downslope: {list(p['SL'])}"
    # Each plane's extent along the flow from the ditch's centre; the profile's
    # mean slope over the centres of its cells (the ditch's slope is the foot's).
    half = field.cell / 2
    tops = field.length - half - np.cumsum(p["L"]) + p["L"]
    for sl, top, length in zip(p["SL"], tops, p["L"]):
        d = np.linspace(max(top - length + half, 0.0), top - half, 200)
        profile = float(np.mean(field.slope_at(d)))
        assert sl == pytest.approx(profile, rel=0.05), f"plane {top - length:.1f}-{top:.1f} m"
    assert p["AREA"].sum() == pytest.approx(field.length * field.width, abs=field.cell ** 2)


def test_case_runs_and_the_cascade_flows_as_one_plane(tilted, tilted_run, exe, tmp_path):
    field, case = tilted
    table, _ = cut_planes(case.terrain, planes=1)
    one = tmp_path / "one"
    write_case(one, table, soil_keys(None, [1], "metric"),
               [["1", "1", str(int(field.length / field.cell) + 1)] + ["0"] * 16],
               "metric", "one plane")
    run_program(exe, one)
    cascade = read_output_file(tilted_run / "terrain.out").elements.iloc[-1]
    single = read_output_file(one / "terrain.out").elements.iloc[-1]
    assert table["L"].iloc[0] == pytest.approx(case.planes["L"].sum())
    for key in ("outflow_volume", "peak_flow"):
        assert cascade[key] == pytest.approx(single[key], rel=0.01), key


def test_planes_gpkg_has_the_keys_in_the_dems_crs(tilted):
    _, case = tilted
    frame = read_planes(case.files["planes.gpkg"])
    assert {"ID", "UP", "L", "W", "SL", "X", "Y", "AREA", "KS", "G", "DI", "PO", "SA",
            "MA", "UNITS"} <= set(frame.columns)
    assert frame.crs.to_epsg() == 32633
    assert np.allclose(frame.geometry.area, frame["AREA"])
    par = (case.case_dir / "terrain.par").read_text()
    assert par.count("BEGIN PLANE") == PLANES and "UP = 3" in par
    records = (case.case_dir / "terrain.mic").read_text().splitlines()[1:]
    assert [r.split()[:2] for r in records] == [[str(i), "3"] for i in range(1, 5)]
    assert all(int(r.split()[2]) >= 11 for r in records)   # a node for every 2 m cell
    assert records[0].split()[3:] == ["0.5", "0.1", "0.5", "0.1", "0.2", "0", "0.6", "2e5",
                                      "0.5", "0", "0", "0.01", "0.01", "0.02", "0", "0"]


def test_results_map_holds_the_output_files_values(tilted, tilted_run, tmp_path):
    _, case = tilted
    out = tmp_path / "results.gpkg"
    fig = tmp_path / "results.png"
    assert map_main([str(tilted_run), str(case.files["planes.gpkg"]), "-o", str(out),
                     "--figure", str(fig), "--field", "peak_m3s"]) == 0
    frame = read_planes(out)
    elements = read_output_file(tilted_run / "terrain.out").elements
    budget = read_microbial_budget(tilted_run / "terrain_mic.out")
    assert list(frame["ID"]) == list(elements["element_id"])
    for name, column in [("rain_mm", "rain_depth"), ("infilt_m3", "infilt_volume"),
                         ("out_mm", "outflow_depth"), ("out_m3", "outflow_volume"),
                         ("peak_m3s", "peak_flow"), ("peak_min", "peak_time_min")]:
        assert np.allclose(frame[name], elements[column]), name
    assert np.allclose(frame["runoff_coef"], elements["outflow_volume"]
                       / (elements["rain_volume"] + elements["inflow_volume"]))
    assert np.allclose(frame["mcu_load"], budget["outlet"]) and frame["mcu_load"].min() > 0
    assert np.allclose(frame["mcu_kept"], budget["kept_fraction"])
    assert set(result_columns("metric")) <= set(frame.columns)
    assert frame.crs.to_epsg() == 32633 and fig.stat().st_size > 10_000
    with pytest.raises(ValueError, match="is not a result; give one of rain_mm"):
        results_figure(join_results(tilted_run, frame), "sediment")


def _dem(tmp_path, crs, nodata_cells):
    field = make_field(rows=10, cols=8)
    return (field, *write_field(field, tmp_path, nodata_cells=nodata_cells, crs=crs))


@pytest.mark.parametrize("what,fragment", [
    ("geographic", "is in geographic coordinates"),
    ("no projection", "has no projection"),
    ("off the raster", "is off the raster"),
    ("outside the boundary", "is outside the field boundary"),
    ("no-data", "has no data in 1 cell"),
])
def test_terrain_refuses(tmp_path, what, fragment):
    crs = {"geographic": "EPSG:4326", "no projection": None}.get(what, "EPSG:32633")
    holes = [(5, 4)] if what == "no-data" else ()
    field, dem, boundary = _dem(tmp_path, crs, holes)
    x, y = field.outlet
    outlet = {"off the raster": (x - 100.0, y),
              "outside the boundary": (x, y - 2.5)}.get(what, (x, y))
    with pytest.raises(TerrainError, match=fragment):
        make_case(dem, outlet, tmp_path / "case", boundary=boundary)


def test_dem_in_feet_gives_an_english_run(tmp_path, exe):
    field = make_field(rows=10, cols=8)
    dem, boundary = write_field(field, tmp_path, crs="EPSG:2227")   # US survey feet
    x, y = field.outlet
    case = tmp_path / "case"
    assert terrain_main([str(dem), "--outlet", f"{x},{y}", "--boundary", str(boundary),
                         "--planes", "2", "-o", str(case)]) == 0
    assert "UNITS = ENGLISH" in (case / "terrain.par").read_text()
    assert "I = 0.8  2.4  1.2  0.4  0" in (case / "terrain.rain").read_text()
    run_program(exe, case)
    out = tmp_path / "results.gpkg"
    assert map_main([str(case), str(case / "planes.gpkg"), "-o", str(out)]) == 0
    frame = read_planes(out)
    assert {"rain_in", "out_ft3", "peak_ft3s"} <= set(frame.columns)
    assert np.allclose(frame["rain_in"], 1.2)   # the design storm


def test_command_names_the_wrong_input(tmp_path, capsys):
    assert terrain_main(["dem.tif", "--outlet", "5000,", "-o", str(tmp_path)]) == 1
    assert "--outlet '5000,': give the outlet as X,Y" in capsys.readouterr().err


def test_soil_table_by_plane_and_for_all(tmp_path):
    by_id = tmp_path / "by_id.csv"
    by_id.write_text("ID,KS,THI\n1,12 3,100\n2,4,\n")
    keys = soil_keys(by_id, [1, 2], "metric")
    assert keys[1]["KS"] == ["12", "3"] and keys[1]["THI"] == ["100"]
    assert keys[2]["KS"] == ["4"] and keys[2]["G"] == ["100"]   # the default
    with pytest.raises(ValueError, match="has no row for plane 3"):
        soil_keys(by_id, [1, 2, 3], "metric")
    bad = tmp_path / "bad.csv"
    bad.write_text("SL\n0.1\n")
    with pytest.raises(ValueError, match="sets SL, which the terrain gives each plane"):
        soil_keys(bad, [1], "metric")


def test_units_follow_the_dems_crs():
    from rasterio.crs import CRS

    assert unit_system(CRS.from_epsg(32633), "a.tif") == "metric"
    assert unit_system(CRS.from_epsg(2227), "a.tif") == "english"   # US survey feet


def test_other_tools_need_no_gis_package():
    code = ("import sys, sorvan2, sorvan2.cli, sorvan2.plots, sorvan2.export; "
            "sys.exit(any(m in sys.modules for m in ('rasterio', 'geopandas', 'shapely')))")
    assert subprocess.run([sys.executable, "-c", code], cwd=PYTHON_DIR).returncode == 0


def test_missing_gis_says_how_to_install(monkeypatch):
    import shutil
    from sorvan2 import gis

    monkeypatch.setattr(shutil, "which", lambda name: None)
    with pytest.raises(TerrainError, match="apt-get install grass-core python3-rasterio "
                                           "python3-geopandas"):
        gis.require_gis(grass=True)
