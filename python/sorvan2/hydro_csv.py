"""Reader of the comma-separated hydrograph file that an element with print
option 3 writes (the file named by its FI key)."""

from __future__ import annotations

from .fields import Lines, real
from .output_file import NO_RATE, hydrograph_rows
from .units import LABELS


def _caption_line(captions):
    # Each caption in double quotes, its closing quote in columns 10, 25, 40, ...
    cells = [f'"{c}"' for c in captions]
    return cells[0].rjust(10) + "".join("," + c.rjust(14) for c in cells[1:])


def _expected_heading(system, sediment):
    lab = LABELS[system]
    first = ["Time", "Rainfall", "Outflow", "Outflow"]
    second = ["(min)", f"({lab['rate']})", f"({lab['rate']})", f"({lab['discharge']})"]
    if sediment:
        first.append("Total Sed")
        second.append(f"({lab['sediment_rate']})")
    return _caption_line(first), _caption_line(second)


def read_hydrograph_csv(path, rate_defined=True):
    """The hydrograph table of a print-option-3 file as a DataFrame (see
    read_hydrograph_rows)."""
    return read_hydrograph_rows(path, rate_defined).frame()


def read_hydrograph_rows(path, rate_defined=True):
    """The hydrograph table of a print-option-3 file, read without pandas
    (FloatRows): time (min), rainfall rate,
    outflow rate (depth per hour), outflow (discharge) and, with sediment, the
    sediment column. Units (metric or English) come from the heading.

    `rate_defined=False` says that the element has no contributing area, so its
    outflow-rate cells hold "**********" by design; they then read as NaN. With
    the default, every field of asterisks is an error."""
    src = Lines(path)
    if len(src) < 2:
        raise src.error(len(src), "file ends inside the two heading lines")
    found = None
    for system in LABELS:
        for sediment in (False, True):
            if (src[0], src[1]) == _expected_heading(system, sediment):
                found = (system, sediment)
    if found is None:
        for k, line in enumerate(src.lines[:2]):
            if line not in {_expected_heading(sy, se)[k] for sy in LABELS for se in (False, True)}:
                raise src.error(k, f"heading line {line!r} is not a hydrograph heading")
        raise src.error(1, "the two heading lines do not belong together (units or "
                           "sediment column differ)")
    system, sediment = found
    width = 70 if sediment else 55
    rows = []
    for i in range(2, len(src)):
        line = src[i]
        if len(line) != width:
            raise src.error(i, f"row of {len(line)} columns, expected {width}")
        for start in range(10, width, 15):
            if line[start:start + 5] != ",    ":
                raise src.error(i, f"expected ',    ' in columns {start + 1}-{start + 5}, "
                                   f"found {line[start:start + 5]!r}")
        r = [real(src, i, line[0:10], "time"),
             real(src, i, line[15:25], "rainfall rate"),
             real(src, i, line[30:40], "outflow rate", undefined=None if rate_defined else NO_RATE),
             real(src, i, line[45:55], "outflow")]
        if sediment:
            r.append(real(src, i, line[60:70], "sediment"))
        rows.append(r)
    return hydrograph_rows(rows, sediment, system, str(path))
