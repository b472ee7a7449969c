"""The sediment outputs read back: an element's sediment budget and class table,
the hydrograph tables' sediment column, the summary's sediment yield and the
tabular summary's yield column, in hand-made samples laid out as the program
writes them (every value chosen so that the budget closes by hand)."""

from pathlib import Path

import pytest

from sorvan2 import ParseError, read_hydrograph_csv, read_output_file
from test_readers import header, write

BLANK = " "


def balance(volumes, mm):
    """The water balance and its error line of a plane (values of no interest)."""
    rain, out = volumes
    return [f"   Rain: {rain:10.5f} cu m  {mm:10.5f} mm",
            " Inflow:    0.00000 cu m     0.00000 mm ",
            f" Infilt: {rain - out:10.5f} cu m  {mm:10.5f} mm   ",
            " Stored:    0.00000 cu m     0.00000 mm",
            f"    Out: {out:10.5f} cu m  {mm:10.5f} mm ",
            "  Error:       0.00 %", BLANK]


def plane_head(ident, area_ha, peak_line):
    return [BLANK, f" Plane Element {ident:4d}  ", BLANK,
            f" Contributing area = {area_ha:.7f} ha", BLANK, BLANK, peak_line, BLANK]


# Plane 3 (0.1 ha): 12 kg splashed, 3 eroded, 5 deposited, 9.5 out, 0.5 left in
# the water: 12 + 3 - 5 - 9.5 - 0.5 = 0. Two classes of half the soil each.
BUDGET_3 = [
    " Sediment budget:",
    "        Splash:   12.00000 kg    0.12000 t/ha",
    "  Flow erosion:    3.00000 kg    0.03000 t/ha",
    "    Deposition:    5.00000 kg    0.05000 t/ha",
    "       Arrived:    0.00000 kg    0.00000 t/ha",
    "           Out:    9.50000 kg    0.09500 t/ha",
    "        Stored:    0.50000 kg    0.00500 t/ha",
    "         Error:     0.0000 % of the largest term",
    "",
    "  Class      Size mm     Fraction   Settl. m/s     Yield kg   Yield t/ha",
    "      1    0.0200000    0.5000000    0.0003510      7.00000    0.0700000",
    "      2    0.2000000    0.5000000    0.0215000      2.50000    0.0250000",
    "",
]
# Plane 4 (0.05 ha, an outlet of its own): one class, 2 kg out, a too-wide
# splash value that widened its field.
BUDGET_4 = [
    " Sediment budget:",
    "        Splash: 1234567.0000 kg   24.69134 t/ha",
    "  Flow erosion:    0.00000 kg    0.00000 t/ha",
    "    Deposition: 1234565.0000 kg   24.69130 t/ha",
    "       Arrived:    0.00000 kg    0.00000 t/ha",
    "           Out:    2.00000 kg    0.04000 t/ha",
    "        Stored:    0.00000 kg    0.00000 t/ha",
    "         Error:     0.0000 % of the largest term",
    "",
    "  Class      Size mm     Fraction   Settl. m/s     Yield kg   Yield t/ha",
    "      1    0.0500000    1.0000000    0.0021800      2.00000    0.0400000",
    "",
]
HYDRO_4 = [
    "  Elapsed Time      Rainfall      Outflow      Outflow      Total Sediment",
    "           min         mm/hr        mm/hr      cu m /s                kg/s",
    BLANK,
    "           0.0      36.00000     0.000000    0.0000000           0.0000000",
    "           5.0      36.00000     9.000000    0.0031250           0.0040000",
    "          10.0       0.00000     4.500000    0.0015625           0.0026667",
    BLANK,
]
SUMMARY_TWO_OUTLETS = [
    BLANK, "   2 elements Processed", "", " Event Volume Summary:", BLANK,
    " Outlet ID =     3, contributing area = 0.1000000 ha", BLANK,
    "              Outflow  10.0000000 mm       10.00000 cu m ", BLANK,
    " Outlet ID =     4, contributing area = 0.0500000 ha", BLANK,
    "              Outflow  10.0000000 mm        5.00000 cu m ", BLANK,
    " All outlets:", BLANK,
    "              Outflow  10.0000000 mm       15.00000 cu m ", BLANK,
    " Total watershed area = 0.1500000 ha", BLANK,
    " Sediment Yield Summary:", "",
    "   Outlet      Area ha     Yield kg   Yield t/ha",
    "        3    0.1000000      9.50000    0.0950000",
    "        4    0.0500000      2.00000    0.0400000",
    "      All    0.1500000     11.50000    0.0766667",
    "", BLANK, BLANK,
    "                     Tabular Summary of Element Hydrologic Components",
    "",
    "   ID  Element Element Cumulated  Inflow  Rainfall Outflow    Peak   Total  Initial"
    " Sediment",
    "        Type    Area     Area                                 Flow   Infil   Water "
    "  Yield  ",
    "                  m^2     m^2     cu m     cu m     cu m      mm/hr  cu m   Content"
    "    kg   ",
    "    3    Plane 1000.00   1000.00    0.000   40.000   10.000   4.500  30.000  0.1518"
    "      9.50",
    "    4    Plane  500.00    500.00    0.000   20.000    5.000   9.000  15.000  0.1518"
    "      2.00",
]
METRIC_SEDIMENT = (
    header("Sediment sample", sediment="y")
    + [" Sediment settles in water at 20 deg C: the global block gives no temperature T", ""]
    + plane_head(3, 0.1, " Peak flow = 0.0012500 cu m /s (4.500000 mm/hr) at 25.0 min ")
    + balance((40.0, 10.0), 10.0) + BUDGET_3
    + plane_head(4, 0.05, " Peak flow = 0.0031250 cu m /s (22.50000 mm/hr) at 5.0 min ")
    + balance((20.0, 5.0), 10.0) + BUDGET_4 + HYDRO_4
    + SUMMARY_TWO_OUTLETS)

ENGLISH_SEDIMENT = header("English sediment sample", sediment="y", tabular="n") + [
    BLANK, " Plane Element    1  ", BLANK,
    " Contributing area = 0.2500000 ac", BLANK, BLANK,
    " Peak flow = 0.0500000 cu ft/s (8.000000 in/hr) at 20.0 min ", BLANK,
    "   Rain:   900.0000 cu ft    1.00000 in",
    " Inflow:      0.000 cu ft    0.00000 in ",
    " Infilt:    700.000 cu ft    0.77778 in   ",
    " Stored:      0.000 cu ft    0.00000 in",
    "    Out:    200.000 cu ft    0.22222 in ",
    "  Error:       0.00 %", BLANK,
    " Sediment budget:",
    "        Splash:   40.00000 lb    0.08000 ton/ac",
    "  Flow erosion:    0.00000 lb    0.00000 ton/ac",
    "    Deposition:   15.00000 lb    0.03000 ton/ac",
    "       Arrived:    0.00000 lb    0.00000 ton/ac",
    "           Out:   25.00000 lb    0.05000 ton/ac",
    "        Stored:    0.00000 lb    0.00000 ton/ac",
    "         Error:     0.0000 % of the largest term",
    "",
    "  Class      Size mm     Fraction   Settl.ft/s     Yield lb Yield ton/ac",
    "      1    0.0200000    1.0000000    0.0011516     25.00000    0.0500000",
    "",
    BLANK, "   1 elements Processed", "", " Event Volume Summary:", BLANK,
    "              Outflow   0.2222222 in       200.0000 cu ft", BLANK,
    " Total watershed area = 0.2500000 ac", BLANK,
    " Sediment Yield Summary:", "",
    "   Outlet      Area ac     Yield lb Yield ton/ac",
    "        1    0.2500000     25.00000    0.0500000",
    "      All    0.2500000     25.00000    0.0500000",
    "",
]

BUDGET_COLUMNS = ["splash", "erosion", "deposition", "arrived", "out", "stored"]


def test_metric_budget_class_table_and_hydrograph(tmp_path):
    out = read_output_file(write(tmp_path, "sed.out", METRIC_SEDIMENT))
    b = out.sediment_budgets
    assert list(b.index) == [3, 4]
    assert b.loc[3, BUDGET_COLUMNS].tolist() == [12.0, 3.0, 5.0, 0.0, 9.5, 0.5]
    assert b.loc[3, [f"{c}_per_area" for c in BUDGET_COLUMNS]].tolist() == [
        0.12, 0.03, 0.05, 0.0, 0.095, 0.005]
    assert b.loc[4, ["splash", "deposition", "out"]].tolist() == [1234567.0, 1234565.0, 2.0]
    assert b["error_percent"].tolist() == [0.0, 0.0]
    assert b.attrs["units"]["out"] == "kg" and b.attrs["units"]["out_per_area"] == "t/ha"

    c = out.sediment_classes
    assert c[["element_id", "class"]].values.tolist() == [[3, 1], [3, 2], [4, 1]]
    assert c.iloc[1][["size_mm", "fraction", "settling_velocity", "yield",
                      "yield_per_area"]].tolist() == [0.2, 0.5, 0.0215, 2.5, 0.025]
    assert c.groupby("element_id")["yield"].sum().tolist() == [9.5, 2.0]
    assert c.attrs["units"]["settling_velocity"] == "m/s"

    h = out.hydrographs[4]
    assert h["sediment"].tolist() == [0.0, 0.004, 0.0026667]
    assert h.attrs["units"]["sediment"] == "kg/s"
    # the header's note on the settling temperature is kept with the warnings
    assert [n[1] for n in out.notes] == [METRIC_SEDIMENT[25]]
    assert list(out.elements["element_id"]) == [3, 4]


def test_summary_yield_per_outlet_and_tabular_column(tmp_path):
    out = read_output_file(write(tmp_path, "sed.out", METRIC_SEDIMENT))
    y = out.sediment_yield
    assert y.values.tolist() == [[3, 0.1, 9.5, 0.095], [4, 0.05, 2.0, 0.04],
                                 ["All", 0.15, 11.5, 0.0766667]]
    assert y.attrs["units"] == {"area": "ha", "yield": "kg", "yield_per_area": "t/ha"}
    assert [o["id"] for o in out.summary.attrs["outlets"]] == [3, 4]
    t = out.tabular.set_index("element_id")
    assert t["sediment_yield"].tolist() == [9.5, 2.0]
    assert t.attrs["units"]["sediment_yield"] == "kg"


def test_english_budget_and_yield(tmp_path):
    out = read_output_file(write(tmp_path, "eng.out", ENGLISH_SEDIMENT))
    assert out.units["system"] == "english"
    b = out.sediment_budgets
    assert b.loc[1, BUDGET_COLUMNS].tolist() == [40.0, 0.0, 15.0, 0.0, 25.0, 0.0]
    assert b.attrs["units"]["splash"] == "lb" and b.attrs["units"]["splash_per_area"] == "ton/ac"
    c = out.sediment_classes
    assert c.iloc[0]["settling_velocity"] == 0.0011516
    assert c.attrs["units"]["settling_velocity"] == "ft/s"
    assert out.sediment_yield["yield"].tolist() == [25.0, 25.0]
    assert out.sediment_yield.attrs["units"]["yield_per_area"] == "ton/ac"
    assert out.tabular is None


def test_run_without_sediment_reads_as_before(tmp_path):
    from test_readers import METRIC

    out = read_output_file(write(tmp_path, "plain.out", METRIC))
    assert out.sediment_budgets is None and out.sediment_classes is None
    assert out.sediment_yield is None
    assert "sediment" not in out.hydrographs[12]
    assert "sediment_yield" not in out.tabular


def test_option3_file_sediment_column(tmp_path):
    lines = ['    "Time",    "Rainfall",     "Outflow",     "Outflow",   "Total Sed"',
             '   "(min)",     "(mm/hr)",     "(mm/hr)",   "(cu m /s)",      "(kg/s)"',
             "       0.0,      36.00000,      0.000000,     0.0000000,     0.0000000",
             "       5.0,      36.00000,      9.000000,     0.0031250,     0.0040000"]
    h = read_hydrograph_csv(write(tmp_path, "h.csv", lines))
    assert h["sediment"].tolist() == [0.0, 0.004]
    assert h.attrs["units"]["sediment"] == "kg/s"


@pytest.mark.parametrize("k, text, message", [
    (1, "        Splash:   12.00000 lb    0.12000 t/ha", "mass label 'lb' is english"),
    (5, "           Out:   9.5 kg", "expected mass, unit, mass per area and unit"),
    (7, "         Error:     0.0000 %", "sediment budget error row expected"),
    (10, "      1   0.0200000   0.5000000   0.0003510     7.00000",
     "expected a class number and 5 numbers"),
])
def test_a_budget_not_as_written_names_its_line(tmp_path, k, text, message):
    lines = list(METRIC_SEDIMENT)
    at = lines.index(" Sediment budget:") + k
    lines[at] = text
    with pytest.raises(ParseError, match=message) as err:
        read_output_file(write(tmp_path, "bad.out", lines))
    assert err.value.line_no == at + 1


def test_yield_section_needs_its_row_of_all_outlets(tmp_path):
    lines = [x for x in METRIC_SEDIMENT if not x.startswith("      All")]
    with pytest.raises(ParseError, match="without its row of all outlets"):
        read_output_file(write(tmp_path, "bad.out", lines))


# ---------------------------------------------------------------- plots and export

def sample_results(tmp_path, lines=METRIC_SEDIMENT, ids=(3, 4)):
    """The sample as the results of a run directory (a run file is not needed
    for what is drawn or exported)."""
    from types import SimpleNamespace

    from sorvan2.run import RunResults

    out = read_output_file(write(tmp_path, "sed.out", lines))
    return RunResults(run_dir=tmp_path, run_file=None, output=out,
                      element_options=[SimpleNamespace(element_id=i) for i in ids],
                      hydrograph_tables=dict(out.hydrograph_tables))


def test_hydrograph_gets_a_sedigraph_panel_only_with_sediment(tmp_path):
    from sorvan2.plots import hydrograph_figure

    results = sample_results(tmp_path)
    frame = results.hydrographs[4]
    fig = hydrograph_figure(frame, results.units, element_id=4,
                            observed_sediment=([5.0], [0.0035]))
    sed_ax = fig.axes[-1]
    assert len(fig.axes) == 3 and sed_ax.get_ylabel() == "Sediment (kg/s)"
    assert list(sed_ax.lines[0].get_ydata()) == [0.0, 0.004, 0.0026667]
    assert list(sed_ax.lines[1].get_ydata()) == [0.0035]   # the observed point
    assert "sediment" in fig._suptitle.get_text()
    zeros = frame.assign(sediment=0.0)
    assert len(hydrograph_figure(zeros, results.units).axes) == 2
    assert len(hydrograph_figure(frame.drop(columns="sediment"), results.units).axes) == 2


def test_tidy_csv_and_netcdf_carry_the_budgets_with_units(tmp_path):
    import csv

    import netCDF4
    import numpy as np

    from sorvan2.export import dataset, write_tidy_csv

    results = sample_results(tmp_path)
    path = write_tidy_csv(results, tmp_path / "tidy.csv")
    with open(path, newline="") as fh:
        rows = [r for r in csv.DictReader(fh) if r["variable"].startswith("sediment_")]
    by_name = {(r["element"], r["variable"]): r for r in rows}
    assert by_name["3", "sediment_out"] == {"time_min": "", "element": "3",
                                           "variable": "sediment_out", "value": "9.5",
                                           "unit": "kg"}
    assert by_name["3", "sediment_class_yield_2"]["value"] == "2.5"
    assert by_name["4", "sediment_class_settling_velocity_1"]["unit"] == "m/s"
    assert by_name["4", "sediment_error_percent"]["unit"] == "%"
    assert ("4", "sediment_class_yield_2") not in by_name

    dataset(results).to_netcdf(tmp_path / "sed.nc", engine="netcdf4")
    with netCDF4.Dataset(tmp_path / "sed.nc") as ds:
        assert list(ds["sediment_out"][:]) == [9.5, 2.0]
        assert ds["sediment_out"].units == "kg" and ds["sediment"].units == "kg s-1"
        assert ds["sediment_class_yield"].dimensions == ("element", "sediment_class")
        assert ds["sediment_class_yield"][0, 1] == 2.5
        assert np.ma.is_masked(ds["sediment_class_yield"][1, 1])   # plane 4 has one class
        assert ds["sediment_class_yield_per_area"].units == "t ha-1"
        assert list(ds["sediment"][1, :]) == [0.0, 0.004, 0.0026667]


def test_english_export_units(tmp_path):
    from sorvan2.export import dataset

    ds = dataset(sample_results(tmp_path, ENGLISH_SEDIMENT, ids=(1,)))
    assert ds["sediment_splash"].attrs["units"] == "lb"
    assert ds["sediment_class_yield_per_area"].attrs["units"] == "short_ton acre-1"
    assert ds["sediment_class_settling_velocity"].attrs["units"] == "ft s-1"


def test_export_of_a_run_without_sediment_has_no_sediment_variables(tmp_path):
    from sorvan2.export import dataset
    from test_readers import METRIC

    ds = dataset(sample_results(tmp_path, METRIC, ids=(7, 12)))
    assert not [n for n in ds.variables if n.startswith("sediment")]
    assert "sediment_class" not in ds.dims


# ---------------------------------------------------------------- the references

GOLDEN = Path(__file__).resolve().parents[2] / "tests" / "golden" / "expected"
SEDIMENT_OUTPUTS = sorted(p for p in GOLDEN.glob("sediment_*/*.out")
                          if p.read_bytes().startswith(b" SORVAN2 Version"))


@pytest.mark.parametrize("path", SEDIMENT_OUTPUTS, ids=lambda p: p.parent.name)
def test_reference_sediment_runs_read_and_balance(path):
    out = read_output_file(path)
    text = path.read_text(encoding="latin-1")
    b = out.sediment_budgets
    if " Sediment budget:" not in text:   # sediment on, no sediment keys: as before
        assert b is None and out.sediment_classes is None and out.sediment_yield is None
        return
    assert len(b) == text.count(" Sediment budget:")
    terms = b[["splash", "erosion", "arrived", "deposition", "out", "stored"]]
    residual = b["splash"] + b["erosion"] + b["arrived"] - b["deposition"] - b["out"] - b["stored"]
    assert (residual.abs() <= 2e-6 * terms.abs().max(axis=1)).all()
    assert (b["error_percent"].abs() <= 1e-4).all()
    # a budget's rows are printed to the digits of its largest term
    digits = 1e-5 * terms.abs().max(axis=1)
    by_element = out.sediment_classes.groupby("element_id")["yield"].sum()
    assert ((by_element - b["out"]).abs() <= digits).all()
    y = out.sediment_yield
    assert y["outlet"].iloc[-1] == "All"
    assert y["yield"].iloc[-1] == pytest.approx(y["yield"].iloc[:-1].sum(), rel=1e-6)
    for _, row in y.iloc[:-1].iterrows():
        assert abs(row["yield"] - b.loc[row["outlet"], "out"]) <= digits[row["outlet"]]
    for ident, h in out.hydrographs.items():
        assert "sediment" in h and (h["sediment"] >= 0).all()
