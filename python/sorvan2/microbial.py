"""Reader of the microbial output file: for every element a header and one row per
time step with the cumulative runoff, the inflow and outlet concentrations and the
load carried out of the element."""

from __future__ import annotations

import re

import pandas as pd

from .fields import Lines, ParseError, field_end, integer, real

HEAD1 = " Time    Cum Runoff  Cum Runoff     Co            Cn        FC total"
HEAD2 = " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)"
ROW_WIDTH = 6 + 12 + 12 + 3 * 14  # a row whose values all fit their fields
COLUMNS = ["time_min", "cum_runoff_volume", "cum_runoff_depth",
           "inflow_conc", "outlet_conc", "load_total"]
UNITS = {"time_min": "min", "cum_runoff_volume": "m^3", "cum_runoff_depth": "mm",
         "inflow_conc": "MCU/ml", "outlet_conc": "MCU/ml", "load_total": "MCU"}
# The fields of a row, (width, decimals): F6.1, F12.5, F12.5, then three G14.6
# cells (whose exponent form always fits). A value too wide for its field
# widens it and moves the later fields right.
_FIELDS = [(6, 1), (12, 5), (12, 5), (14, None), (14, None), (14, None)]


def read_microbial_output(path) -> dict:
    """One DataFrame per element, by the identifier in the element's header, in
    file order. Columns: time_min, cum_runoff_volume, cum_runoff_depth,
    inflow_conc (Co), outlet_conc (Cn), load_total (FC total). The units printed
    in the header are in each frame's attrs["units"] (the program labels the
    runoff columns m^3 and mm whatever the run's units)."""
    src = Lines(path)
    frames = {}
    i, n = 0, len(src)
    while i < n:
        line = src[i]
        if line == "":
            i += 1
            continue
        m = re.match(r"^Plane Element(.{3,})$", line)
        if not m:
            raise src.error(i, f"expected an element header 'Plane Element' with a "
                               f"3-column identifier (wider when it needs more), found {line!r}")
        ident = integer(src, i, m.group(1), "element identifier")
        if ident in frames:
            raise src.error(i, f"a second header for element {ident}")
        if i == 0 or src[i - 1] != "":
            raise src.error(i, "an element header must follow an empty line")
        src.expect(i + 1, HEAD1, "the column heading")
        src.expect(i + 2, HEAD2, "the unit heading")
        i += 3
        rows = []
        while i < n and src[i] != "":
            line = src[i]
            row, pos = [], 0
            for (width, decimals), name in zip(_FIELDS, COLUMNS):
                end = field_end(line, pos, width, decimals)
                row.append(real(src, i, line[pos:end], name))
                pos = end
            if len(line) != pos:
                raise src.error(i, f"row of {len(line)} columns, expected {pos}")
            rows.append(row)
            i += 1
        df = pd.DataFrame(rows, columns=COLUMNS, dtype=float)
        df.attrs["units"] = dict(UNITS)
        df.attrs["element_id"] = ident
        frames[ident] = df
    if not frames:
        raise ParseError(path, 0, "the file holds no element")
    return frames
