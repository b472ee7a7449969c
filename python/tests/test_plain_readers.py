"""The readers' values without pandas (what an ensemble member reads) against
the DataFrames the readers give, on every reference output of tests/golden/
and on outputs that are cut or garbled: the same numbers, the same errors."""

import math
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

from sorvan2.fields import ParseError
from sorvan2.hydro_csv import read_hydrograph_csv, read_hydrograph_rows
from sorvan2.microbial import read_microbial_output, read_microbial_rows
from sorvan2.output_file import read_output_file

from test_golden import _files

PYTHON_DIR = Path(__file__).resolve().parents[1]
IDS = lambda v: str(v) if isinstance(v, str) else v.name  # noqa: E731


def same(value, expected) -> bool:
    """Equal values of the same kind, NaN equal to NaN; a frame's numpy
    scalars taken as the Python values they hold."""
    if isinstance(expected, np.generic):
        expected = expected.item()
    if isinstance(value, float) and isinstance(expected, float):
        return value == expected or (math.isnan(value) and math.isnan(expected))
    return type(value) is type(expected) and value == expected


def assert_rows_match(rows: list, frame: pd.DataFrame):
    assert len(rows) == len(frame)
    for column in frame.columns:
        for k, row in enumerate(rows):
            assert same(row[column], frame[column].iloc[k]), (column, k, row[column])


def assert_table_matches(table, frame: pd.DataFrame):
    assert list(frame.columns) == table.columns
    for column in frame.columns:
        np.testing.assert_array_equal(table.column(column), frame[column].to_numpy())
    assert table.attrs == frame.attrs


@pytest.mark.parametrize("case,path", _files("output"), ids=IDS)
def test_output_values_are_the_frames_values(case, path):
    out = read_output_file(path)
    assert_rows_match(out.element_rows, out.elements)
    assert out.hydrograph_tables.keys() == out.hydrographs.keys()
    for ident, table in out.hydrograph_tables.items():
        assert_table_matches(table, out.hydrographs[ident])
    budgets = out.sediment_budgets
    assert set(out.budget_values) == (set() if budgets is None else set(budgets.index))
    for ident, budget in out.budget_values.items():
        for name, value in budget.items():
            assert same(value, budgets.loc[ident, name]), (ident, name)
    volumes, attrs, _system = out.summary_values
    assert_rows_match(volumes, out.summary)
    assert {k: v for k, v in out.summary.attrs.items() if k != "units"} == attrs


@pytest.mark.parametrize("case,path", _files("microbial"), ids=IDS)
def test_microbial_values_are_the_frames_values(case, path):
    tables, frames = read_microbial_rows(path), read_microbial_output(path)
    assert list(tables) == list(frames)
    for ident, table in tables.items():
        assert_table_matches(table, frames[ident])


@pytest.mark.parametrize("case,path", _files("table"), ids=IDS)
def test_hydrograph_file_values_are_the_numbers_written(case, path):
    table = read_hydrograph_rows(path)
    assert_table_matches(table, read_hydrograph_csv(path))
    # read by pandas' own CSV reader, past the two heading lines
    written = pd.read_csv(path, skiprows=2, header=None)
    np.testing.assert_array_equal(np.array(table.rows), written.to_numpy(dtype=float))


def _garbled(text: str, how: str) -> str:
    lines = text.split("\n")
    if how == "cut in the middle":
        return text[:len(text) // 2]
    if how == "a number spoilt":
        # the first number past the middle with a letter for its decimal point
        k = next(k for k in range(len(lines) // 2, len(lines)) if re.search(r"\d\.", lines[k]))
        lines[k] = re.sub(r"(\d)\.", r"\1x", lines[k], count=1)
        return "\n".join(lines)
    if how == "empty":
        return ""
    raise AssertionError(how)


GARBLES = ["cut in the middle", "a number spoilt", "empty"]
READERS = {"output": (lambda p: read_output_file(p).element_rows,
                      lambda p: read_output_file(p).elements),
           "microbial": (read_microbial_rows, read_microbial_output),
           "table": (read_hydrograph_rows, read_hydrograph_csv)}


def _one_of_each():
    picked = {}
    for kind in READERS:
        for case, path in _files(kind):
            if case.startswith("seed_example") or kind not in picked:
                picked[kind] = (case, path)
    return [(kind, *picked[kind]) for kind in READERS]


@pytest.mark.parametrize("how", GARBLES)
@pytest.mark.parametrize("kind,case,path", _one_of_each(), ids=IDS)
def test_garbled_files_fail_alike_with_and_without_pandas(tmp_path, kind, case, path, how):
    spoilt = tmp_path / path.name
    spoilt.write_bytes(_garbled(path.read_bytes().decode("latin-1"), how).encode("latin-1"))
    plain, framed = READERS[kind]
    messages = []
    for read in (plain, framed):
        with pytest.raises(ParseError) as caught:
            read(spoilt)
        messages.append(str(caught.value))
    assert messages[0] == messages[1]
    assert str(spoilt) in messages[0]


def test_a_members_reading_imports_no_pandas(example_run):
    probe = (f"import sys; sys.path.insert(0, {str(PYTHON_DIR)!r})\n"
             "from sorvan2.member import last_element_results\n"
             "from sorvan2.observed import read_observed_series\n"
             "from sorvan2.run import load_run\n"
             f"run = load_run({str(example_run)!r})\n"
             f"values, note = last_element_results(run, read_observed_series("
             f"{str(example_run / 'observed.csv')!r}, 3))\n"
             "assert not note and values['flow3_n'] > 0, note\n"
             "print('pandas' in sys.modules)\n")
    done = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "False"


def test_the_run_gives_the_same_fit_from_frames(example_run):
    from sorvan2.observed import HYDROGRAPH_VARIABLES, simulated
    from sorvan2.run import load_run

    run = load_run(example_run)
    for ident, frame in run.hydrographs.items():
        for variable in HYDROGRAPH_VARIABLES:
            if variable in frame:
                t, v = simulated(run, variable, ident)
                np.testing.assert_array_equal(t, frame["time_min"].to_numpy())
                np.testing.assert_array_equal(v, frame[variable].to_numpy())
    for ident, frame in run.microbial.items():
        t, v = simulated(run, "load_total", ident)
        np.testing.assert_array_equal(v[1:], frame["load_total"].to_numpy())
