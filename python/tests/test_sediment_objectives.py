"""Objectives on sediment: the observed sediment discharge, a series fitted with
the discharge's measures, and the observed sediment yield of the event, a total
fitted by its relative error; for calibration, ensembles, sensitivity and PEST."""

import math
import re

import pytest

from sorvan2.calibrate import parse_objective
from sorvan2.metrics import relerr
from sorvan2.observed import check_observable, fit, read_observed_series
from sorvan2.pest import flow_instructions, yield_instructions
from sorvan2.run_files import ElementOptions
from sorvan2.sensitivity import fit_columns
from test_sediment_outputs import METRIC_SEDIMENT, sample_results


def observed_file(tmp_path, text):
    path = tmp_path / "observed.csv"
    path.write_text(text)
    return path


def test_relative_error_of_a_total():
    assert relerr(11.0, 10.0) == pytest.approx(0.1)
    assert relerr(7.5, 10.0) == pytest.approx(-0.25)
    assert math.isnan(relerr(1.0, 0.0))


def test_observed_sediment_series_and_yield(tmp_path):
    path = observed_file(tmp_path, "time_min,sediment@4,sediment_yield@3,outflow@4\n"
                                   "0,0,,0\n5,0.005,12.5,0.003\n10,0.002,,0.0016\n")
    sed, total, flow = read_observed_series(path)
    assert (sed.prefix, total.prefix, flow.prefix) == ("sed4", "yield3", "flow4")
    assert sed.columns()[:6] == ["sed4_nse", "sed4_lognse", "sed4_kge2009", "sed4_kge2012",
                                 "sed4_pbias", "sed4_rmse"]
    assert total.columns() == ["yield3_relerr", "yield3_n", "yield3_gaps"]
    assert total.scalar and list(total.values) == [12.5] and total.gaps == 2

    out = fit(sample_results(tmp_path), [sed, total])
    # simulated 0, 0.004, 0.0026667 against observed 0, 0.005, 0.002
    errors = [0.0, -0.001, 0.0006667]
    assert out["sed4_rmse"] == pytest.approx(math.sqrt(sum(e * e for e in errors) / 3))
    assert out["sed4_pbias"] == pytest.approx(100 * sum(errors) / 0.007)
    assert out["yield3_relerr"] == pytest.approx((9.5 - 12.5) / 12.5)
    assert (out["yield3_n"], out["yield3_gaps"]) == (1, 2)


def test_a_yield_alone_needs_one_row(tmp_path):
    [total] = read_observed_series(observed_file(tmp_path, "time_min,sediment_yield\n0,9.5\n"),
                                   default_element=3)
    assert total.element == 3 and list(total.values) == [9.5]
    with pytest.raises(ValueError, match="holds 2 values: give the event's observed yield"):
        read_observed_series(observed_file(tmp_path, "t,sediment_yield@3\n0,1\n5,2\n"))


def test_what_a_run_must_write_for_a_sediment_objective(tmp_path):
    sed, total = read_observed_series(observed_file(
        tmp_path, "t,sediment@1,sediment_yield@1\n0,0,5\n5,0.1,\n"))
    options = [ElementOptions(position=1, element_id=1, print_option=1, opt3_file="")]
    with pytest.raises(ValueError, match="writes no hydrograph table .* to fit its sediment"):
        check_observable([sed], options, "obs.csv")
    options = [ElementOptions(position=1, element_id=1, print_option=0, opt3_file="")]
    with pytest.raises(ValueError, match="no sediment budget: give it PR = 1"):
        check_observable([total], options, "obs.csv")
    # a run that carries no sediment on the element
    from test_readers import METRIC

    plain = sample_results(tmp_path, METRIC, ids=(7, 12))
    with pytest.raises(ValueError, match="has no sediment column: the run simulates no"):
        fit(plain, [read_observed_series(observed_file(
            tmp_path, "t,sediment@12\n0,0\n5,1\n"))[0]])
    with pytest.raises(ValueError, match="element 12 has no sediment budget"):
        fit(plain, [read_observed_series(observed_file(
            tmp_path, "t,sediment_yield@12\n0,1\n"))[0]])


def test_calibration_objectives_and_sensitivity_columns():
    o = parse_objective("relerr:yield3=2")
    assert (o.column, o.weight, o.loss(-0.25), o.loss(0.1)) == ("yield3_relerr", 2.0, 0.25, 0.1)
    assert parse_objective("kge2012:sed3").loss(0.75) == 0.25
    with pytest.raises(ValueError, match="with a measure of relerr"):
        parse_objective("nse:yield3")
    columns = ["member", "error_percent", "sed3_nse", "sed3_kge2012", "yield3_relerr",
               "yield3_n", "message"]
    assert fit_columns(columns) == ["sed3_kge2012", "yield3_relerr"]


def read_by_instructions(text, output):
    """Observation name -> value, by PEST's rules for the items used here:
    a primary marker searches the lines after the current one, lN moves N
    lines down, a secondary marker moves along the current line past its text,
    [name]a:b reads columns a to b and !name! the number up to the next blank."""
    lines, current, at, values = output.splitlines(), -1, 0, {}
    for line in text.splitlines()[1:]:
        items = re.findall(r"@[^@]*@|\S+", line)
        if items[0].startswith("@"):
            target = items.pop(0)[1:-1]
            current = next(k for k in range(current + 1, len(lines)) if target in lines[k])
            at = lines[current].index(target) + len(target)
        for item in items:
            if item.startswith("l"):
                current, at = current + int(item[1:]), 0
            elif item.startswith("@"):
                at = lines[current].index(item[1:-1], at) + len(item) - 2
            elif item.startswith("!"):
                values[item[1:-1]] = float(lines[current][at:].split()[0])
            else:
                name, a, b = re.fullmatch(r"\[(\w+)\](\d+):(\d+)", item).groups()
                values[name] = float(lines[current][int(a) - 1:int(b)])
    return values


def test_pest_reads_sediment_discharge_and_yield(tmp_path):
    sed, total = read_observed_series(observed_file(
        tmp_path, "t,sediment@4,sediment_yield@3\n5,0.005,12.5\n10,0.002,\n"))
    output = "\n".join(METRIC_SEDIMENT) + "\n"
    ins = flow_instructions("obs.csv", sed, 5.0, 2, 4)
    assert read_by_instructions(ins, output) == {"qs4_5": 0.004, "qs4_10": 0.0026667}
    assert read_by_instructions(yield_instructions(total), output) == {"sy3": 9.5}
    csv_table = ['    "Time",    "Rainfall",     "Outflow",     "Outflow",   "Total Sed"',
                 '   "(min)",     "(mm/hr)",     "(mm/hr)",   "(cu m /s)",      "(kg/s)"',
                 "       0.0,      36.00000,      0.000000,     0.0000000,     0.0000000",
                 "       5.0,      36.00000,      9.000000,     0.0031250,     0.0040000",
                 "      10.0,       0.00000,      4.500000,     0.0015625,     0.0026667"]
    ins = flow_instructions("obs.csv", sed, 5.0, 3, 4)
    assert read_by_instructions(ins, "\n".join(csv_table)) == {"qs4_5": 0.004,
                                                              "qs4_10": 0.0026667}
