"""Parameter tables: reading them, the three designs, and every kind of entry
written into its own place of a member's files and nowhere else."""

import csv
import math

import numpy as np
import pytest

from conftest import REPO
from sorvan2.block_file import FOUND, find_value
from sorvan2.case import plain_decimal, prepare_base
from sorvan2.design import DESIGNS, sample
from sorvan2.ensemble import run_ensemble
from sorvan2.fields import Lines
from sorvan2.params import multiplier_param, parse_range, read_table
from sorvan2.run_files import element_blocks, read_microbial_records

EXAMPLE = REPO / "examples"
TABLE = """\
# what a calibration of the example varies
name,kind,element,key,layer,low,high,scale
ks,multiplier,,ks,,0.5,2,log
ks2_low,plane,2,KS,2,1,6,log
sl3,plane,3,SL,,0.03,0.09,linear
p8_src,microbial,1,P8,,1e4,1e6,log
"""


def write_table(tmp_path, text, name="table.csv"):
    path = tmp_path / name
    path.write_text(text)
    return path


def test_table_reads_each_kind(tmp_path):
    params = read_table(write_table(tmp_path, TABLE))
    assert [(p.name, p.kind, p.element, p.key, p.layer, p.log) for p in params] == [
        ("ks", "multiplier", None, "ks", None, True),
        ("ks2_low", "plane", 2, "KS", 2, True),
        ("sl3", "plane", 3, "SL", None, False),
        ("p8_src", "microbial", 1, "P8", None, True)]
    assert (params[3].low, params[3].high) == (1e4, 1e6)
    assert parse_range("Rough=0.5:2") == multiplier_param("rough", 0.5, 2.0)


HEAD = "name,kind,element,key,layer,low,high,scale\n"


@pytest.mark.parametrize("rows,fragment", [
    ("x,plain,1,KS,,1,2,\n", "row 2: kind 'plain' is not one of multiplier, plane, microbial"),
    ("kz,multiplier,,kz,,1,2,\n", "row 2: multiplier 'kz' is not one of ks"),
    ("mine,multiplier,,ks,,1,2,\n", "a multiplier's name is its own (ks)"),
    ("a,plane,two,KS,,1,2,\n", "row 2: element 'two' is not a number"),
    ("a,plane,2,KS,3,1,2,\n", "layer 3 is neither 1 (upper) nor 2 (lower)"),
    ("a,microbial,1,P17,,1,2,\n", "microbial key 'P17' is not P1 to P16"),
    ("a_much_too_long_name,plane,1,KS,,1,2,\n", "at most 12 letters"),
    ("a,plane,1,KS,,2,1,\n", "need finite low <= high"),
    ("a,plane,1,KS,,0,1,log\n", "a log scale needs positive bounds"),
    ("a,plane,1,KS,,1,2,\nb,plane,1,KS,1,1,2,\n", "a and b both vary KS (layer 1) of plane 1"),
    ("a,plane,1,KS,,1,2,\na,plane,1,G,,1,2,\n", "the name 'a' is given twice"),
    ("ks,plane,1,KS,,1,2,\n", "name 'ks' is a multiplier's"),
])
def test_table_errors_name_the_row(tmp_path, rows, fragment):
    path = write_table(tmp_path, HEAD + rows)
    with pytest.raises(ValueError) as err:
        read_table(path)
    assert str(err.value).startswith(str(path)) and fragment in str(err.value)


def test_designs_cover_the_ranges_and_follow_the_seed():
    params = [multiplier_param("ks", 0.5, 1.5), multiplier_param("g", 0.1, 10.0, log=True)]
    for design in DESIGNS:
        a = sample(params, 16, seed=7, design=design)
        assert a == sample(params, 16, seed=7, design=design)
        assert a != sample(params, 16, seed=8, design=design)
        assert all(0.5 <= m["ks"] <= 1.5 and 0.1 <= m["g"] <= 10.0 for m in a)
        assert all(m["ks"] == float(f"{m['ks']:.6g}") for m in a)  # six digits
    # Latin hypercube: each of the 8 strata of each range holds one member.
    a = sample(params, 8, seed=7)
    ks = sorted(int((p["ks"] - 0.5) / 0.125) for p in a)
    g = sorted(int((math.log(p["g"]) - math.log(0.1)) / (math.log(100.0) / 8)) for p in a)
    assert ks == list(range(8)) and g == list(range(8))
    # Sobol: 16 scrambled points put one in each sixteenth of a range.
    s = sample(params[:1], 16, seed=3, design="sobol")
    assert sorted(int((p["ks"] - 0.5) / (1 / 16)) for p in s) == list(range(16))


def value_at(text, element, key, layer):
    src = Lines("par", text)
    for block in element_blocks(src):
        if find_value(block, "ID")[1].text == str(element):
            status, word = find_value(block, key, layer)
            assert status == FOUND
            return word.text


@pytest.mark.parametrize("design", DESIGNS)
def test_members_get_each_kind_in_its_place(exe, tmp_path, design):
    """A multiplier goes to the member's multiplier file, a plane key replaces the
    base file's value (the lower-layer KS here), a microbial parameter replaces
    its record's value; no other byte of the base files changes."""
    out = tmp_path / "e.csv"
    params = read_table(write_table(tmp_path, TABLE))
    result = run_ensemble(EXAMPLE, params, 3, 5, out, exe, design=design, workers=2,
                          keep=True)
    assert result.exit_status == 0
    rows = list(csv.DictReader(out.open()))
    base_par = (EXAMPLE / "hillslope.par").read_text().splitlines()
    base_mic = (EXAMPLE / "microbes.par").read_text().splitlines()
    for row in rows:
        member = tmp_path / "e_members" / f"member_{int(row['member']):04d}"
        par = (member / "hillslope.par").read_text()
        assert value_at(par, 2, "KS", 2) == plain_decimal(float(row["ks2_low"]))
        assert value_at(par, 2, "KS", 1) == "12"
        assert value_at(par, 3, "SL", 1) == plain_decimal(float(row["sl3"]))
        changed = [k for k, (a, b) in enumerate(zip(base_par, par.splitlines())) if a != b]
        assert changed == [19, 24]  # the lines of plane 2's KS and plane 3's SL
        mic = Lines("mic", (member / "microbes.par").read_text())
        record = read_microbial_records(mic)[0]
        assert float(record[3 + 8 - 1].text) == float(row["p8_src"])
        assert [k for k, (a, b) in enumerate(zip(base_mic, mic.lines)) if a != b] == [1]
        mult = (member / "ensemble.mul").read_text().split()
        assert float(mult[0]) == float(row["ks"]) and mult[1:] == ["1"] * 6
        header = (member / "hillslope.out").read_text().splitlines()
        assert header[17].split()[-1] == mult[0]  # the run used that multiplier
        assert 1 <= float(row["ks2_low"]) <= 6 and 1e4 <= float(row["p8_src"]) <= 1e6
    assert len({row["sl3"] for row in rows}) == 3


@pytest.mark.parametrize("rows,fragment", [
    ("a,plane,9,KS,,1,2,\n", "has no plane with ID = 9"),
    ("a,plane,1,RE,,1,2,\n", "plane 1 in hillslope.par has no key RE: write RE = value"),
    ("a,plane,2,KS,,1,2,\n", "holds two values (upper and lower layer): give layer 1 or 2"),
    ("a,plane,3,KS,2,1,2,\n", "KS of plane 3 in hillslope.par has no value 2"),
    ("a,plane,3,FI,,1,2,\n", "FI of plane 3 in hillslope.par is 'HYDRO.CSV', not a number"),
])
def test_places_that_do_not_hold_the_value(tmp_path, rows, fragment):
    params = read_table(write_table(tmp_path, HEAD + rows))
    with pytest.raises(ValueError) as err:
        prepare_base(EXAMPLE, params)
    assert fragment in str(err.value)


def test_value_past_the_read_columns(exe, tmp_path):
    base = tmp_path / "base"
    base.mkdir()
    for f in EXAMPLE.iterdir():
        (base / f.name).write_bytes(f.read_bytes())
    par = base / "hillslope.par"
    # RO's value in columns 196-198: a six-digit value would end past column 200.
    line = "  KS = 6   G = 130   DI = 0.22   PO = 0.43   SA = 0.35"
    par.write_text(par.read_text().replace(line, line.ljust(190) + "RO = 0.1"))
    params = read_table(write_table(tmp_path, HEAD + "ro3,plane,3,RO,,0.1,0.3333,\n"))
    result = run_ensemble(base, params, 2, 1, tmp_path / "x.csv", exe, workers=1)
    rows = list(csv.DictReader((tmp_path / "x.csv").open()))
    assert result.exit_status == 1
    assert all("would run past column 200" in r["message"] for r in rows)
    assert np.all([r["exit_status"] == "" for r in rows])
