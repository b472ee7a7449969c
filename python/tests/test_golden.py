"""The readers against the reference outputs of tests/golden/: every file the
program wrote there reads as the program writes it, so a changed caption or
field breaks these tests and the program's own together."""

import re
from pathlib import Path

import pytest

import sorvan2

REPO = Path(__file__).resolve().parents[2]
GOLDEN = REPO / "tests" / "golden" / "expected"
CASES = sorted(p for p in GOLDEN.iterdir() if p.is_dir())


def _text(path):
    return path.read_text(encoding="latin-1")


def _kind(path):
    """What a reference file is: the output file, the microbial output, a
    print-option-3 table, or something the readers do not read."""
    if path.name in ("console.txt", "exit_status", "sor.fil", "mult.fil", "diagno.out"):
        return None
    text = _text(path)
    if " Time    Cum Runoff" in text:
        return "microbial"
    if text.startswith(" SORVAN2 Version"):
        return "output"
    if text.lstrip().startswith('"Time"'):
        return "table"
    return None


def _status(case):
    return int(_text(case / "exit_status").strip())


def _files(kind):
    return [(c.name, f) for c in CASES if _status(c) == 0 for f in sorted(c.iterdir()) if _kind(f) == kind]


def test_every_case_has_files_the_readers_read():
    assert len(CASES) >= 19
    kinds = {_kind(f) for c in CASES for f in c.iterdir()}
    assert {"output", "microbial", "table"} <= kinds


@pytest.mark.parametrize("case,path", _files("output"), ids=lambda v: str(v) if isinstance(v, str) else v.name)
def test_output_files_read_as_written(case, path):
    out = sorvan2.read_output_file(path)
    text = _text(path)
    # one row per element block, and the errors the blocks print
    assert len(out.elements) == text.count("\n Plane Element")
    printed = [float(m) for m in re.findall(r"^  Error: +(-?[0-9.]+) %", text, re.M)]
    assert list(out.elements["error_percent"]) == pytest.approx(printed, abs=1e-9)
    if "Tabular Summary of Element" in text:
        # every element run has a row, those without a block (PR = 0) too
        assert set(out.elements["element_id"]) <= set(out.tabular["element_id"])


@pytest.mark.parametrize("case,path", _files("microbial"), ids=lambda v: str(v) if isinstance(v, str) else v.name)
def test_microbial_outputs_read_as_written(case, path):
    frames = sorvan2.read_microbial_output(path)
    text = _text(path)
    assert len(frames) == text.count("Plane Element")
    rows = sum(len(f) for f in frames.values())
    assert rows == len(re.findall(r"^ *[0-9]+\.[0-9] ", text, re.M))
    budget = sorvan2.read_microbial_budget(path)
    assert len(budget) == text.count("Microbial budget")


@pytest.mark.parametrize("case,path", _files("table"), ids=lambda v: str(v) if isinstance(v, str) else v.name)
def test_hydrograph_tables_read_as_written(case, path):
    table = sorvan2.read_hydrograph_csv(path)
    assert len(table) == len(_text(path).splitlines()) - 2


def test_several_outlets_add_up_to_the_catchment():
    """Two cascades: each outlet's outflow and contributing area, and their sums."""
    s = sorvan2.read_event_summary(GOLDEN / "two_outlets" / "basin.out")
    outlets = s.attrs["outlets"]
    assert [o["id"] for o in outlets] == [12, 23] and s.attrs["unconnected_elements"] == [12]
    total = s.set_index("component").loc["outflow", "volume"]
    # each volume is printed to five decimals: the two outlets' sum is within a
    # unit of the last of the printed total (half a unit from each)
    assert sum(o["volumes"][0]["volume"] for o in outlets) == pytest.approx(total, abs=1e-5 * (1 + 1e-6))
    assert sum(o["contributing_area"] for o in outlets) == pytest.approx(s.attrs["total_area"], abs=1e-7)
    tabular = sorvan2.read_tabular_summary(GOLDEN / "two_outlets" / "basin.out").set_index("element_id")
    for o in outlets:
        # The tabular summary prints three decimals: half a unit of the last
        # (a tie such as 33.7275 rounds away from zero).
        assert o["volumes"][0]["volume"] == pytest.approx(tabular.loc[o["id"], "outflow_volume"],
                                                          abs=5e-4 * (1 + 1e-6))


def test_the_readme_shows_the_example_as_the_program_writes_it():
    # the README's excerpt of the example's middle plane, line for line
    readme = _text(REPO / "README.md")
    start = readme.index("     Plane Element    2")
    excerpt = []
    for line in readme[start:].splitlines():
        if line and not line.startswith("    "):
            break
        excerpt.append(line[4:].rstrip())
    while excerpt and not excerpt[-1]:
        excerpt.pop()
    written = [l.rstrip() for l in _text(GOLDEN / "example" / "hillslope.out").splitlines()]
    first = written.index(excerpt[0])
    assert written[first:first + len(excerpt)] == excerpt
