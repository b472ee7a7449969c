"""The sediment keys of a plane and the cohesion and splash multipliers in a
parameter table: read with their ranges checked, written into their places of a
member's files, and a plane's fractions kept summing to 1."""

import pytest

from conftest import make_tiny_run
from sorvan2.api import _param as api_param
from sorvan2.block_file import FOUND, find_value
from sorvan2.case import member_files, prepare_base
from sorvan2.fields import Lines
from sorvan2.params import read_table
from sorvan2.run_files import element_blocks
from sorvan2.units import parameter_unit

HEAD = "name,kind,element,key,layer,low,high,scale\n"
SEDIMENT_KEYS = ("  SPLASH = 2000000   DAMP = 2   COHESION = 0.3\n"
                 "  SEDSIZE = 0.02, 0.2, 1   SEDFRAC = 0.2, 0.5, 0.3   SEDDENS = 2.65\n")


def write_table(tmp_path, rows):
    path = tmp_path / "table.csv"
    path.write_text(HEAD + rows)
    return path


@pytest.fixture
def sediment_case(tmp_path):
    """The tiny run simulating sediment, three particle classes on its second
    plane."""
    run_dir = make_tiny_run(tmp_path / "base")
    par = run_dir / "tiny.par"
    text = par.read_text()
    at = text.rindex("  PR = ")
    par.write_text(text[:at] + SEDIMENT_KEYS + text[at:])
    lines = (run_dir / "sor.fil").read_text().splitlines()
    lines[9] = "y"   # simulate sediment
    (run_dir / "sor.fil").write_text("\n".join(lines) + "\n")
    return run_dir


def values_of(files, element, key):
    src = Lines("par", files["tiny.par"].decode("latin-1"))
    block = [b for b in element_blocks(src) if find_value(b, "ID")[1].text == str(element)][0]
    out, n = [], 1
    while find_value(block, key, n)[0] == FOUND:
        out.append(find_value(block, key, n)[1].text)
        n += 1
    return out


def test_table_takes_the_sediment_keys_classes_and_multipliers(tmp_path):
    params = read_table(write_table(tmp_path, (
        "cohesion,multiplier,,cohesion,,0.5,1.5,\n"
        "splash,multiplier,,splash,,0.5,2,log\n"
        "spl2,plane,2,SPLASH,,1e5,1e7,log\n"
        "coh2,plane,2,COHESION,,0,1,\n"
        "size2_5,plane,2,SEDSIZE,5,0.5,2,\n"
        "frac2_1,plane,2,SEDFRAC,1,0.1,0.3,\n"
        "dens2,plane,2,SEDDENS,,2.5,2.7,\n"
        "damp2,plane,2,DAMP,,0,4,\n")))
    assert [(p.key, p.layer) for p in params] == [
        ("cohesion", None), ("splash", None), ("SPLASH", None), ("COHESION", None),
        ("SEDSIZE", 5), ("SEDFRAC", 1), ("SEDDENS", None), ("DAMP", None)]
    assert [parameter_unit(p, "english") for p in params[2:]] == [
        "kg s m-4", "-", "mm", "-", "g/cm3", "1/mm"]


@pytest.mark.parametrize("row, fragment", [
    ("a,plane,2,COHESION,,0.5,1.5,\n", "COHESION takes values from 0 to 1, the range is 0.5 to 1.5"),
    ("a,plane,2,SPLASH,,-1,5,\n", "SPLASH takes values from 0, the range is -1 to 5"),
    ("a,plane,2,DAMP,,-0.5,1,\n", "DAMP takes values from 0"),
    ("a,plane,2,SEDSIZE,1,0,1,\n", "SEDSIZE takes values above 0, the range is 0 to 1"),
    ("a,plane,2,SEDFRAC,2,0.5,1.2,\n", "SEDFRAC takes values from 0 to 1"),
    ("a,plane,2,SEDDENS,,0,3,\n", "SEDDENS takes values above 0"),
    ("a,plane,2,SEDSIZE,6,0.1,1,\n", "layer 6 of SEDSIZE is not a particle class 1 to 5"),
    ("a,plane,2,KS,5,1,2,\n", "layer 5 is neither 1 (upper) nor 2 (lower)"),
])
def test_sediment_ranges_and_classes_are_checked(tmp_path, row, fragment):
    with pytest.raises(ValueError, match="row 2: ") as err:
        read_table(write_table(tmp_path, row))
    assert fragment in str(err.value)


def test_a_class_value_goes_into_its_place(tmp_path, sediment_case):
    params = read_table(write_table(tmp_path, "size2_3,plane,2,SEDSIZE,3,0.5,2,\n"
                                              "coh2,plane,2,COHESION,,0,1,\n"))
    base = prepare_base(sediment_case, params)
    files = member_files(base, {"size2_3": 1.5, "coh2": 0.75})
    assert values_of(files, 2, "SEDSIZE") == ["0.02", "0.2", "1.5"]
    assert values_of(files, 2, "COHESION") == ["0.75"]
    assert values_of(files, 2, "SEDFRAC") == ["0.2", "0.5", "0.3"]
    # the multipliers: cohesion on the sixth line of the member's file, splash on the seventh
    params = read_table(write_table(tmp_path, "cohesion,multiplier,,cohesion,,0.5,1.5,\n"
                                              "splash,multiplier,,splash,,0.5,2,\n"))
    files = member_files(prepare_base(sediment_case, params), {"cohesion": 0.8, "splash": 1.25})
    assert files["ensemble.mul"].decode().splitlines() == ["1"] * 5 + ["0.8", "1.25"]
    with pytest.raises(ValueError, match="holds a value per particle class: give the class"):
        prepare_base(sediment_case, read_table(write_table(tmp_path, "s,plane,2,SEDSIZE,,1,2,\n")))


def test_the_last_fraction_left_takes_the_rest(tmp_path, sediment_case):
    params = read_table(write_table(tmp_path, "f1,plane,2,SEDFRAC,1,0.1,0.4,\n"
                                              "f3,plane,2,SEDFRAC,3,0.1,0.4,\n"))
    base = prepare_base(sediment_case, params)
    files = member_files(base, {"f1": 0.25, "f3": 0.375})
    assert values_of(files, 2, "SEDFRAC") == ["0.25", "0.375", "0.375"]  # 1 - 0.25 - 0.375
    params = read_table(write_table(tmp_path, "f2,plane,2,SEDFRAC,2,0.5,0.9,\n"))
    files = member_files(prepare_base(sediment_case, params), {"f2": 0.6})
    assert values_of(files, 2, "SEDFRAC") == ["0.2", "0.6", "0.2"]  # 1 - 0.2 (class 1) - 0.6
    with pytest.raises(ValueError, match=r"leave -0.1 for class 3: narrow their ranges"):
        member_files(prepare_base(sediment_case, params), {"f2": 0.9})


def test_a_table_may_not_vary_every_fraction(tmp_path, sediment_case):
    rows = "".join(f"f{k},plane,2,SEDFRAC,{k},0.1,0.5,\n" for k in (1, 2, 3))
    with pytest.raises(ValueError, match="varies every SEDFRAC value of plane 2: leave one out"):
        prepare_base(sediment_case, read_table(write_table(tmp_path, rows)))


def test_api_takes_a_particle_class():
    assert api_param(("plane", 2, "SEDFRAC", 4), 0).layer == 4
    with pytest.raises(ValueError, match="1 to 5 for the particle classes"):
        api_param(("plane", 2, "KS", 3), 0)


def test_pest_refuses_to_vary_a_fraction(tmp_path, sediment_case):
    from sorvan2.pest import write_case

    params = read_table(write_table(tmp_path, "f1,plane,2,SEDFRAC,1,0.1,0.4,\n"))
    with pytest.raises(ValueError, match="PEST cannot keep summing to 1"):
        write_case(sediment_case, params, tmp_path / "none.csv", tmp_path / "pest", "sorvan2")
    assert not (tmp_path / "pest").exists()


def test_pest_reads_a_yield_only_of_a_plane_that_carries_sediment(tmp_path, sediment_case):
    from sorvan2.pest import write_case

    params = read_table(write_table(tmp_path, "coh2,plane,2,COHESION,,0.1,0.5,\n"))
    observed = tmp_path / "observed.csv"
    observed.write_text("time_min,sediment_yield@1\n0,2.5\n")
    with pytest.raises(ValueError, match="plane 1 carries no sediment"):
        write_case(sediment_case, params, observed, tmp_path / "pest", "sorvan2")
    observed.write_text("time_min,sediment_yield@2\n0,2.5\n")
    written = write_case(sediment_case, params, observed, tmp_path / "pest", "sorvan2")
    assert (tmp_path / "pest" / "yield2.ins") in written
    pst = (tmp_path / "pest" / "case.pst").read_text()
    assert "\nsy2 2.5 0.4 yield\n" in pst and "\nyield2.ins tiny.out\n" in pst
