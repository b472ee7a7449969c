"""Readers against hand-made report samples (every expected value worked out by
hand from the layouts) and, for structure, against the real program's output."""

import math
import shutil

import pytest

from conftest import make_tiny_run, run_program
from sorvan2 import (ParseError, load_run, read_element_blocks, read_event_summary,
                     read_hydrograph_csv, read_microbial_budget, read_microbial_output,
                     read_output_file, read_tabular_summary)
from sorvan2.run_files import read_element_options, read_microbial_modes


def header(title, sediment="n", tabular="y", mult="calib.mul"):
    return [
        " SORVAN2 Version " + "3.2 (Dec 2003)".ljust(20),
        "",
        " Title: " + title.ljust(70),
        "",
        " Parameter File Used....... sample.par",
        " Rainfall File Used........ None",
        "",
        " Length of Run, minutes.... " + "10".ljust(20),
        " Time Step, minutes........ " + "5".ljust(20),
        " Use Courant criteria?..... n",
        " Simulate Sed. Transport?.. " + sediment,
        " Multiplier file (if any).. " + mult,
        " Tabular Summary?.......... " + tabular,
        " API Initializing?......... " + "n".ljust(20),
        "",
        " Multipliers Used:",
        "",
        " Saturated Conductivity... " + "0.8".ljust(20),
        " Manning n................ " + "1.2".ljust(20),
        " CV of Ksat............... " + "1.0".ljust(20),
        " Capillary Drive Coeff.... " + "1.0".ljust(20),
        " Intercepted Depth........ " + "1.0".ljust(20),
        " Sediment Cohesion Coeff.. " + "1.0".ljust(20),
        " Sediment Splash Coeff.... " + "1.0".ljust(20),
        "",
    ]


# Metric run, time step 5 min, two elements. Element 7 (500 m2, print option 1)
# has soil lines; element 12 (750 m2, 1250 m2 with element 7 upstream, print
# option 2) has the saturation and lower-layer lines, the contributing-area
# marker and a three-row hydrograph table. Then the summary and a tabular summary
# with the subsoil column.
METRIC = header("Hand-made metric sample") + [
    " ",
    " Plane Element    7  ",
    " ",
    " Contributing area = 0.0500000 ha",
    " ",
    "                                           theta   rel.sat.",
    "  surface initial water content =         0.1518   0.2500",
    "  estimated wilting point water content = 0.1165   0.1540",
    "  estimated field capacity =              0.2073   0.4010",
    " ",
    " Peak flow = 0.0012500 cu m /s (9.000000 mm/hr) at 25.0 min ",
    " ",
    "   Rain:   20.00000 cu m    40.00000 mm",
    " Inflow:    0.00000 cu m     0.00000 mm ",
    " Infilt:   14.50000 cu m    29.00000 mm   ",
    " Stored:    0.25000 cu m     0.50000 mm",
    "    Out:    5.00000 cu m    10.00000 mm ",
    "  Error:       1.25 %",
    " ",
    " ",
    " Plane Element   12  ",
    " ",
    " Contributing area = 0.1250000 ha",
    " ",
    " ",
    " Peak flow = 0.0031250 cu m /s (9.000000 mm/hr) at 30.0 min ",
    " ",
    "           Upper soil saturated with   12.5 mm. at   15.0 min. ",
    " ",
    "  3.25 mm Infiltration into lower layer of    Plane",
    " ",
    "   Rain:   30.00000 cu m    40.00000 mm",
    " Inflow:    5.00000 cu m     4.00000 mm*",
    " Infilt:   22.00000 cu m    29.33333 mm   ",
    " Stored:    0.50000 cu m     0.66667 mm",
    "    Out:   12.00000 cu m     9.60000 mm*",
    "  Error:       1.43 %                 [*: based on contributing area]",
    " ",
    "  Elapsed Time      Rainfall      Outflow      Outflow",
    "           min         mm/hr        mm/hr      cu m /s",
    " ",
    "           0.0      36.00000     0.000000    0.0000000",
    "           5.0      36.00000     9.000000    0.0031250",
    "          10.0       0.00000     4.500000    0.0015625",
    " ",
    " ",
    "   2 elements Processed",
    "",
    " Event Volume Summary:",
    " ",
    "              Outflow   9.6000004 mm       12.00000 cu m ",
    " ",
    " Time step distribution (100,75,50%) = 2.5000, 5.0000, 5.0000 min",
    " ",
    " Total watershed area = 0.1250000 ha",
    " ",
    " ",
    " ",
    "                     Tabular Summary of Element Hydrologic Components",
    "",
    "   ID  Element Element Cumulated  Inflow  Rainfall Outflow    Peak   Total  Initial Subsoil",
    "        Type    Area     Area                                 Flow   Infil   Water   Infil.",
    "                  m^2     m^2     cu m     cu m     cu m      mm/hr  cu m   Content    mm  ",
    "    7    Plane  500.00    500.00    0.000   20.000    5.000   9.000  14.500  0.1518   -0.00",
    "   12    Plane  750.00   1250.00    5.000   30.000   12.000   9.000  22.000  0.1683    3.25",
]

# English run with sediment, time step 0.5 min: one element without area (depth
# cells "****", no bracketed rate, depth-rate cells of asterisks by design), a
# spacing warning before it, no tabular summary.
ENGLISH = header("Hand-made English sample", sediment="y", tabular="n") + [
    "",
    "  Plane   1:  based on length and parameter CLEN,",
    "  the numerical increment of  120.0 ft is too large for",
    "  realistic numerical solution of the flow equation, and may ",
    "  give  misleading results.",
    "",
    " ",
    " Plane Element    1  ",
    " ",
    " Contributing area = 0.0000000 ac",
    " ",
    " ",
    " Peak flow = 0.0000000 cu ft/s  at 0.00 min ",
    " ",
    "   Rain:  0.0000000 cu ft       **** in",
    " Inflow:  0.0000000 cu ft       **** in ",
    " Infilt:  0.0000000 cu ft       **** in   ",
    " Stored:  0.0000000 cu ft       **** in",
    "    Out:  0.0000000 cu ft       **** in ",
    "  Error:       0.00 %",
    " ",
    "  Elapsed Time      Rainfall      Outflow      Outflow      Total Sediment",
    "           min         in/hr        in/hr      cu ft/s                lb/s",
    " ",
    "          0.00     0.0000000   **********    0.0000000           0.0000000",
    "          0.50     0.0000000   **********    0.0000000           0.0000000",
    " ",
    " ",
    "   1 elements Processed",
    "",
    " Event Volume Summary:",
    " ",
    " ",
    " Total watershed area = 0.0000000 ac",
    " ",
]


def write(tmp_path, name, lines):
    path = tmp_path / name
    path.write_bytes(("\n".join(lines) + "\n").encode("latin-1"))
    return path


def test_metric_sample_element_blocks_and_table(tmp_path):
    out = read_output_file(write(tmp_path, "metric.out", METRIC))
    assert out.header["title"] == "Hand-made metric sample"
    assert out.header["multipliers"]["ks"] == 0.8
    assert out.header["multipliers"]["rough"] == 1.2
    assert out.header["multiplier_answer"] == "calib.mul"
    assert (out.header["duration_min"], out.header["time_step_min"]) == (10.0, 5.0)
    assert out.header["courant"] is False and out.header["tabular_summary"] is True
    assert out.units["system"] == "metric" and out.units["discharge"] == "cu m /s"
    assert out.fatal_error is None and out.notes == []

    e = out.elements.set_index("element_id")
    assert list(e.index) == [7, 12]
    assert list(e["label"]) == ["Plane Element    7", "Plane Element   12"]
    assert list(e["contributing_area"]) == [0.05, 0.125]
    assert e.loc[7, ["init_theta", "init_relsat", "wp_theta", "wp_relsat",
                     "fc_theta", "fc_relsat"]].tolist() == [0.1518, 0.25, 0.1165, 0.154,
                                                            0.2073, 0.401]
    assert math.isnan(e.loc[12, "init_theta"])
    assert e.loc[7, ["peak_flow", "peak_rate", "peak_time_min"]].tolist() == [0.00125, 9.0, 25.0]
    assert e.loc[12, ["peak_flow", "peak_rate", "peak_time_min"]].tolist() == [0.003125, 9.0, 30.0]
    assert e.loc[12, ["sat_depth", "sat_time_min", "lower_depth"]].tolist() == [12.5, 15.0, 3.25]
    assert math.isnan(e.loc[7, "sat_depth"]) and math.isnan(e.loc[7, "lower_depth"])
    assert e.loc[7, ["rain_volume", "inflow_volume", "infilt_volume", "stored_volume",
                     "outflow_volume"]].tolist() == [20.0, 0.0, 14.5, 0.25, 5.0]
    assert e.loc[12, ["rain_depth", "inflow_depth", "infilt_depth", "stored_depth",
                      "outflow_depth"]].tolist() == [40.0, 4.0, 29.33333, 0.66667, 9.6]
    assert e["error_percent"].tolist() == [1.25, 1.43]
    assert e["contributing_marker"].tolist() == [False, True]
    assert e["hydrograph_in_output"].tolist() == [False, True]
    assert out.elements.attrs["units"]["outflow_volume"] == "cu m"

    assert list(out.hydrographs) == [12]
    h = out.hydrographs[12]
    assert h.columns.tolist() == ["time_min", "rainfall_rate", "outflow_rate", "outflow"]
    assert h.values.tolist() == [[0.0, 36.0, 0.0, 0.0], [5.0, 36.0, 9.0, 0.003125],
                                 [10.0, 0.0, 4.5, 0.0015625]]
    assert h.attrs["units"]["outflow"] == "cu m /s" and h.attrs["units"]["rainfall_rate"] == "mm/hr"


def test_metric_sample_summaries(tmp_path):
    path = write(tmp_path, "metric.out", METRIC)
    s = read_event_summary(path)
    assert s.to_dict("records") == [{"component": "outflow", "depth": 9.6000004, "volume": 12.0}]
    assert s.attrs["elements_processed"] == 2 and s.attrs["nele"] is None
    assert s.attrs["unconnected_elements"] == []
    assert s.attrs["balance_error_percent"] is None
    assert s.attrs["courant_adjusted"] is False and s.attrs["hydrograph_mismatch"] is False
    assert s.attrs["time_step_distribution_min"] == [2.5, 5.0, 5.0]
    assert s.attrs["total_area"] == 0.125 and s.attrs["units"]["total_area"] == "ha"

    t = read_tabular_summary(path)
    assert t.columns.tolist() == ["element_id", "kind", "area", "contributing_area", "inflow_volume",
                                  "rain_volume", "outflow_volume", "peak_rate", "infilt_volume",
                                  "init_theta", "subsoil_infil_depth"]
    assert t.drop(columns="subsoil_infil_depth").values.tolist() == [
        [7, "Plane", 500.0, 500.0, 0.0, 20.0, 5.0, 9.0, 14.5, 0.1518],
        [12, "Plane", 750.0, 1250.0, 5.0, 30.0, 12.0, 9.0, 22.0, 0.1683]]
    sub = t["subsoil_infil_depth"].tolist()
    assert sub == [0.0, 3.25] and math.copysign(1.0, sub[0]) == -1.0  # negative zero kept
    assert t.attrs["units"]["area"] == "m^2" and t.attrs["units"]["peak_rate"] == "mm/hr"


def test_summary_lines_of_other_runs(tmp_path):
    """Unconnected elements, a count that differs from NELE and the balance line."""
    lines = header("Summary variants") + [
        " ",
        " Input error - unconnected element: ID =     4",
        " ",
        " Input error - unconnected element: ID =    17",
        " ",
    ]
    s = read_event_summary(write(tmp_path, "a.out", lines))
    assert s.attrs["unconnected_elements"] == [4, 17] and s.empty
    lines = header("Summary variants") + [
        " ",
        " Number of elements processed [   2] does not equal NELE [   3] in input file. ",
        " Event Volume Summary:",
        " ",
        "             Rainfall    40.00000 mm       50.00000 cu m ",
        "              Outflow    37.60000          47.00000",
        " ",
        " Error (Volume in - Volume out - Storage) = 6 percent!",
        " ",
        " Time step was adjusted to meet Courant condition",
        " ",
        " Time step is too large: element hydrographs are not well-represented!",
        " ",
        " Total watershed area = 0.1250000 ha",
        " ",
    ]
    s = read_event_summary(write(tmp_path, "b.out", lines))
    assert s.to_dict("records") == [{"component": "rainfall", "depth": 40.0, "volume": 50.0},
                                    {"component": "outflow", "depth": 37.6, "volume": 47.0}]
    assert (s.attrs["elements_processed"], s.attrs["nele"]) == (2, 3)
    assert s.attrs["balance_error_percent"] == 6
    assert s.attrs["balance_error_text"] == "= 6 percent!"
    assert s.attrs["courant_adjusted"] and s.attrs["hydrograph_mismatch"]


def test_english_sample_with_undefined_cells(tmp_path):
    out = read_output_file(write(tmp_path, "english.out", ENGLISH))
    assert out.units["system"] == "english"
    assert out.units["discharge"] == "cu ft/s" and out.units["depth"] == "in"
    assert [n for n, _ in out.notes] == [27, 28, 29, 30]  # the spacing warning
    assert out.notes[0][1] == "  Plane   1:  based on length and parameter CLEN,"
    row = out.elements.iloc[0]
    assert row["contributing_area"] == 0.0 and math.isnan(row["peak_rate"])
    assert row["peak_time_min"] == 0.0 and row["error_percent"] == 0.0
    for key in ("rain", "inflow", "infilt", "stored", "outflow"):
        assert row[f"{key}_volume"] == 0.0 and math.isnan(row[f"{key}_depth"])
    h = out.hydrographs[1]
    assert h.columns.tolist() == ["time_min", "rainfall_rate", "outflow_rate", "outflow",
                                  "sediment"]
    assert h["time_min"].tolist() == [0.0, 0.5]
    assert h["outflow_rate"].isna().all() and (h["sediment"] == 0.0).all()
    assert h.attrs["units"]["outflow"] == "cu ft/s" and h.attrs["units"]["sediment"] == "lb/s"
    assert out.summary.empty and out.summary.attrs["total_area"] == 0.0
    assert out.tabular is None


def replace(lines, old, new):
    k = lines.index(old)
    return lines[:k] + [new] + lines[k + 1:], k + 1


BAD = [
    ("volume too wide", "   Rain:   20.00000 cu m    40.00000 mm",
     "   Rain: ********** cu m    40.00000 mm", "asterisks"),
    ("depth too wide (not the no-area marker)", " Stored:    0.25000 cu m     0.50000 mm",
     " Stored:    0.25000 cu m  ********** mm", "asterisks"),
    ("peak time too wide", " Peak flow = 0.0012500 cu m /s (9.000000 mm/hr) at 25.0 min ",
     " Peak flow = 0.0012500 cu m /s (9.000000 mm/hr) at ********** min ", "asterisks"),
    ("discharge too wide", "           5.0      36.00000     9.000000    0.0031250",
     "           5.0      36.00000     9.000000   **********", "asterisks"),
    ("depth rate of asterisks where the rate exists",
     "           5.0      36.00000     9.000000    0.0031250",
     "           5.0      36.00000   **********    0.0031250", "asterisks"),
    ("row shifted by one column", "          10.0       0.00000     4.500000    0.0015625",
     "           10.0       0.00000     4.500000    0.0015625", "55 columns"),
    ("English label in a metric file", " Peak flow = 0.0031250 cu m /s (9.000000 mm/hr) at 30.0 min ",
     " Peak flow = 0.0031250 cu ft/s (9.000000 mm/hr) at 30.0 min ", "earlier labels are metric"),
    ("not a number", "    Out:    5.00000 cu m    10.00000 mm ",
     "    Out:    5.0x000 cu m    10.00000 mm ", "is not a number"),
    ("tabular cell too wide",
     "   12    Plane  750.00   1250.00    5.000   30.000   12.000   9.000  22.000  0.1683    3.25",
     "   12    Plane *******   1250.00    5.000   30.000   12.000   9.000  22.000  0.1683    3.25",
     "asterisks"),
    ("unknown summary line", " Total watershed area = 0.1250000 ha", " Total watershed size = 1",
     "not understood"),
]


@pytest.mark.parametrize("what,old,new,fragment", BAD, ids=[b[0] for b in BAD])
def test_bad_lines_are_reported_with_file_and_line(tmp_path, what, old, new, fragment):
    lines, line_no = replace(METRIC, old, new)
    path = write(tmp_path, "bad.out", lines)
    with pytest.raises(ParseError) as err:
        read_output_file(path)
    assert err.value.line_no == line_no
    assert str(err.value).startswith(f"{path}, line {line_no}: ")
    assert fragment in str(err.value)


def test_truncated_files_are_errors(tmp_path):
    k = METRIC.index("          10.0       0.00000     4.500000    0.0015625")
    with pytest.raises(ParseError, match="file ends inside a hydrograph table"):
        read_output_file(write(tmp_path, "cut.out", METRIC[:k + 1]))
    with pytest.raises(ParseError, match="file ends inside the run header"):
        read_output_file(write(tmp_path, "head.out", METRIC[:10]))
    with pytest.raises(ParseError, match="holds no event summary"):
        read_event_summary(write(tmp_path, "nosum.out", METRIC[:METRIC.index("   2 elements Processed")]))


def test_fatal_error_record(tmp_path):
    lines = METRIC[:METRIC.index(" Plane Element   12  ") - 1] + [
        "", "", " error - PLANE         ", " missing identifier (ID)                 "]
    out = read_output_file(write(tmp_path, "fatal.out", lines))
    assert out.fatal_error == "error - PLANE: missing identifier (ID)"
    assert out.elements["element_id"].tolist() == [7] and out.summary is None


MICROBIAL = [
    "",
    "Plane Element  7",
    " Time    Cum Runoff  Cum Runoff     Co            Cn        FC total",
    " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)",
    "   5.0     0.00000     0.00000   0.00000       0.00000       0.00000    ",
    "  10.0     1.19449     2.38898   0.00000       238305.      0.274930E+12",
    " Microbial budget (MCU)",
    "   released by the source                 0.500000E+12",
    "   arrived from upstream                   0.00000    ",
    "   brought by the rain                    0.100000E+12",
    "   left at the outlet                     0.274930E+12",
    "   decayed in the water                    1250.00    ",
    "   carried into the soil by infiltration  0.200000E+12",
    "   exchanged with the soil compartments  -0.250000E+11",
    "   dropped without transport               0.00000    ",
    "   left on the plane                      0.150070E+12",
    "   fraction received that did not leave   0.541783    ",
    "",
    "Plane Element 12",
    " Time    Cum Runoff  Cum Runoff     Co            Cn        FC total",
    " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)",
    "   5.0     0.50000     0.40000   238305.     -0.123450E-03  0.100000E+13",
]
MICROBIAL += MICROBIAL[6:17]  # every element block ends with its budget


def test_microbial_sample(tmp_path):
    frames = read_microbial_output(write(tmp_path, "mic.out", MICROBIAL))
    assert list(frames) == [7, 12]
    assert frames[7].columns.tolist() == ["time_min", "cum_runoff_volume", "cum_runoff_depth",
                                          "inflow_conc", "outlet_conc", "load_total"]
    assert frames[7].values.tolist() == [[5.0, 0.0, 0.0, 0.0, 0.0, 0.0],
                                         [10.0, 1.19449, 2.38898, 0.0, 238305.0, 0.27493e12]]
    assert frames[12].values.tolist() == [[5.0, 0.5, 0.4, 238305.0, -0.12345e-3, 1e12]]
    assert frames[12].attrs["units"]["outlet_conc"] == "MCU/ml"
    assert frames[12].attrs["units"]["load_total"] == "MCU"
    assert frames[12].attrs["budget"] == frames[7].attrs["budget"]
    budget = read_microbial_budget(write(tmp_path, "mic.out", MICROBIAL))
    assert budget.index.tolist() == [7, 12]
    assert budget.columns.tolist() == ["released", "arrived", "rain", "outlet", "decayed",
                                       "infiltrated", "exchanged", "dropped", "stored",
                                       "kept_fraction"]
    assert budget.loc[7].tolist() == [0.5e12, 0.0, 0.1e12, 0.27493e12, 1250.0, 0.2e12,
                                      -0.25e11, 0.0, 0.15007e12, 0.541783]
    assert budget.attrs["units"]["outlet"] == "MCU" and budget.attrs["units"]["kept_fraction"] == "1"


def test_widened_fields_are_read(tmp_path):
    """A value too wide for its field widens it: it takes the columns it needs,
    without a blank before it, and the rest of the line moves right."""
    lines, _ = replace(METRIC, "              Outflow   9.6000004 mm       12.00000 cu m ",
                       "              Outflow  150.0000000 mm     187500.000 cu m ")
    lines, _ = replace(lines, "  Error:       1.25 %", "  Error: -123456789.00 %")
    out = read_output_file(write(tmp_path, "wide.out", lines))
    assert out.summary.to_dict("records") == [{"component": "outflow", "depth": 150.0, "volume": 187500.0}]
    assert out.elements["error_percent"].tolist() == [-123456789.0, 1.43]
    mic = MICROBIAL[:17] + [
        "",
        "Plane Element12345",
        MICROBIAL[2], MICROBIAL[3],
        "9990.0     0.50000     0.40000   0.00000       0.00000       0.00000    ",
        "10000.0123456.12345100000.00000   0.00000       0.00000       0.00000    ",
    ] + MICROBIAL[6:17]
    frames = read_microbial_output(write(tmp_path, "wide.mic", mic))
    assert list(frames) == [7, 12345]
    assert frames[12345]["time_min"].tolist() == [9990.0, 10000.0]
    assert frames[12345].iloc[1, :3].tolist() == [10000.0, 123456.12345, 100000.0]


@pytest.mark.parametrize("k,new,fragment", [
    (5, "******     1.19449     2.38898   0.00000       238305.      0.274930E+12", "asterisks"),
    (5, "  10.0     1.19449     2.38898   0.00000       238305.     0.274930E+12", "71 columns"),
    (18, "Plane Element***", "asterisks"),
    (20, " (min)      (ft^3)      (mm)     (MCU/ml)      (MCU/ml)       (MCU)", "unit heading"),
    (9, "   brought by the snow                    0.100000E+12", "budget line 'brought by the rain'"),
    (12, "   carried into the soil by infiltration  ************", "asterisks"),
])
def test_microbial_bad_lines(tmp_path, k, new, fragment):
    lines = list(MICROBIAL)
    lines[k] = new
    with pytest.raises(ParseError) as err:
        read_microbial_output(write(tmp_path, "mic.out", lines))
    assert err.value.line_no == k + 1 and fragment in str(err.value)


def test_hydrograph_csv_samples(tmp_path):
    metric = write(tmp_path, "M.CSV", [
        '    "Time",    "Rainfall",     "Outflow",     "Outflow"',
        '   "(min)",     "(mm/hr)",     "(mm/hr)",   "(cu m /s)"',
        "       0.0,      36.00000,      0.000000,     0.0000000",
        "       5.0,      36.00000,      9.000000,     0.0031250",
    ])
    h = read_hydrograph_csv(metric)
    assert h.values.tolist() == [[0.0, 36.0, 0.0, 0.0], [5.0, 36.0, 9.0, 0.003125]]
    assert h.attrs["units"]["outflow"] == "cu m /s"

    english = [
        '    "Time",    "Rainfall",     "Outflow",     "Outflow",   "Total Sed"',
        '   "(min)",     "(in/hr)",     "(in/hr)",   "(cu ft/s)",      "(lb/s)"',
        "      0.00,     0.5000000,    **********,     0.0000000,     0.0000000",
    ]
    path = write(tmp_path, "E.CSV", english)
    h = read_hydrograph_csv(path, rate_defined=False)
    assert h.columns.tolist()[-1] == "sediment" and math.isnan(h["outflow_rate"][0])
    assert h["rainfall_rate"][0] == 0.5 and h.attrs["units"]["rainfall_rate"] == "in/hr"
    with pytest.raises(ParseError, match=r"line 3: outflow rate: field of asterisks"):
        read_hydrograph_csv(path)
    bad = write(tmp_path, "B.CSV", english[:2] + ["      0.00,     0.5000000,     0.0000000;     0.0000000,     0.0000000"])
    with pytest.raises(ParseError, match=r"line 3: expected ',    '"):
        read_hydrograph_csv(bad)
    mixed = write(tmp_path, "X.CSV", [english[0], '   "(min)",     "(mm/hr)",     "(mm/hr)",   "(cu m /s)"'])
    with pytest.raises(ParseError, match="line 2: the two heading lines do not belong together"):
        read_hydrograph_csv(mixed)


def test_parameter_and_microbial_record_files(tmp_path):
    par = tmp_path / "p.par"
    par.write_text(
        "! comment line\n"
        "begin global\n  CLEN = 10 U = M\nEND\n"
        "BEGIN PLANE  ! first\n  ID = 4   X = PR   PRINT = 3  ! PR in a comment\n"
        "  fi = res/out3.csv\nEND PLANE\n"
        "BEGIN PLANE\n  ID = 5\nEND\n"
        "BEGIN PLANE\n  ID = 6  PR = 4.9\nEND\n")
    opts = read_element_options(par)
    assert [(o.position, o.element_id, o.print_option, o.opt3_file) for o in opts] == [
        (1, 4, 3, "RES/OUT3.CSV"), (2, 5, 0, None), (3, 6, 4, None)]
    mic = tmp_path / "m.par"
    mic.write_text("\n  header words\n1 3 21 0.5 0.1 0.5 0.1 0.2 0 0.6 5e8\n"
                   "  0.5 0 0 0.01 0.01 0.02 0 0 ignored rest\n"
                   "2,1,11,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n")
    assert read_microbial_modes(mic) == [(1, 3), (2, 1)]


def test_example_run_structure(example_run):
    """The bundled example: three planes in a chain (print options 1, 2 and 3),
    transport on all three. Only the layout and the geometry are checked:
    the modelled numbers are the program's business."""
    r = load_run(example_run)
    e = r.output.elements
    assert e["element_id"].tolist() == [1, 2, 3]
    assert e["contributing_area"].tolist() == [0.1, 0.25, 0.375]
    assert e["contributing_marker"].tolist() == [False, True, True]
    assert e["hydrograph_in_output"].tolist() == [False, True, False]
    assert e[["peak_flow", "rain_volume", "outflow_volume", "error_percent"]].notna().all().all()
    assert r.units["system"] == "metric"
    assert sorted(r.hydrographs) == [2, 3]
    assert r.hydrographs[2].attrs["source"] == "output file"
    assert r.hydrographs[3].attrs["source"].endswith("HYDRO.CSV")
    for h in r.hydrographs.values():
        assert h["time_min"].tolist() == [float(t) for t in range(181)]
    assert r.output.summary.attrs["elements_processed"] == 3
    assert r.output.summary.attrs["total_area"] == 0.375
    assert r.output.tabular["area"].tolist() == [1000.0, 1500.0, 1250.0]
    assert r.output.tabular["contributing_area"].tolist() == [1000.0, 2500.0, 3750.0]
    assert list(r.microbial) == [1, 2, 3] and r.transport == [1, 2, 3]
    for m in r.microbial.values():
        assert m["time_min"].tolist() == [float(t) for t in range(1, 181)]
    # every element's budget closes, to the six digits it prints, and what
    # leaves one plane arrives at the next
    b = r.microbial_budget
    assert b.index.tolist() == [1, 2, 3]
    came = b["released"] + b["arrived"] + b["rain"]
    went = b[["outlet", "decayed", "infiltrated", "exchanged", "dropped", "stored"]].sum(axis=1)
    assert ((went - came).abs() <= 1e-5 * came).all()
    assert b.loc[2, "arrived"] == b.loc[1, "outlet"] and b.loc[3, "arrived"] == b.loc[2, "outlet"]
    assert b.loc[3, "outlet"] > 0.0 and b.loc[3, "dropped"] == 0.0
    assert r.output.fatal_error is None and r.lost_tables == []
    assert read_element_blocks(example_run / "hillslope.out").shape[0] == 3


def test_english_run_units(exe, tmp_path):
    run_dir = run_program(exe, make_tiny_run(tmp_path / "english", units="ENGLISH"))
    r = load_run(run_dir)
    assert r.units["system"] == "english"
    assert r.output.elements.attrs["units"]["peak_flow"] == "cu ft/s"
    assert r.hydrographs[2].attrs["units"]["rainfall_rate"] == "in/hr"
    assert r.output.summary.attrs["units"]["total_area"] == "ac"


def test_run_directory_inconsistent_with_parameter_file(exe, tmp_path):
    run_dir = run_program(exe, make_tiny_run(tmp_path / "t"))
    par = run_dir / "tiny.par"
    par.write_text(par.read_text().replace("ID = 2", "ID = 9"))
    with pytest.raises(ParseError, match="block of element 2 where the parameter file has element 9"):
        load_run(run_dir)
    shutil.rmtree(run_dir)


def test_option3_file_replaced_by_a_later_element(exe, tmp_path):
    """Two elements writing the same print-option-3 file: the file holds the second
    element's table, and the first element's table is reported lost, not taken
    for the second's."""
    run_dir = make_tiny_run(tmp_path / "t")
    par = run_dir / "tiny.par"
    par.write_text(par.read_text().replace("PR = 1", "PR = 3   FI = tiny.csv"))
    r = load_run(run_program(exe, run_dir))
    assert list(r.hydrographs) == [2] and r.lost_tables == [1]
    assert r.hydrographs[2]["time_min"].tolist() == [float(t) for t in range(31)]
