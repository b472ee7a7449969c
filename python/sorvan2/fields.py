"""Fixed-column fields of the SORVAN2 reports: reading one text file as lines and
turning the cells of those lines into numbers, with an error that names the file
and the line whenever a cell is not what the program writes there."""

from __future__ import annotations

import re
from pathlib import Path

# Fw.d, Ew.d and Gw.d cells: plain decimals ("12.5", "-.1518", "238305."), the
# exponent form "0.1500E+10" and the three-digit exponent form "0.1500+100"
# (the exponent letter is dropped when the exponent needs three digits).
_REAL = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([Ee][+-]?\d+|[+-]\d{3})?$")
_BARE_EXPONENT = re.compile(r"\d([+-]\d{3})$")
_INT = re.compile(r"^[+-]?\d+$")


class ParseError(ValueError):
    """A report line that does not read as the program writes it."""

    def __init__(self, path, line_no, message):
        self.path = str(path)
        self.line_no = line_no
        self.message = message
        where = f"{self.path}, line {line_no}" if line_no else self.path
        super().__init__(f"{where}: {message}")


class Lines:
    """The lines of one report file, without line ends, numbered from 1 in messages.

    Files are decoded as Latin-1 so that every byte is one column: titles and
    labels with accented letters keep the column positions of the numbers."""

    def __init__(self, path, text=None):
        self.path = Path(path)
        if text is None:
            try:
                text = self.path.read_bytes().decode("latin-1")
            except OSError as exc:
                raise ParseError(path, 0, f"cannot be read ({exc.strerror})") from None
        parts = text.split("\n")
        if parts and parts[-1] == "":
            parts.pop()
        self.lines = [p[:-1] if p.endswith("\r") else p for p in parts]

    def __len__(self):
        return len(self.lines)

    def __getitem__(self, i):
        return self.lines[i]

    def get(self, i):
        """Line i (0-based), or None past the end of the file."""
        return self.lines[i] if 0 <= i < len(self.lines) else None

    def error(self, i, message):
        """A ParseError for line i (0-based index)."""
        return ParseError(self.path, i + 1, message)

    def expect(self, i, text, what):
        """Line i must be exactly `text`."""
        line = self.get(i)
        if line is None:
            raise self.error(i, f"file ends where {what} was expected")
        if line != text:
            raise self.error(i, f"expected {what} {text!r}, found {line!r}")


def real(src: Lines, i: int, cell: str, what: str, undefined: str | None = None):
    """The number in one fixed-column cell of line i.

    `undefined` is the exact cell text the program writes where a value does not
    exist (for example "      ****" for a depth over a zero area); it reads as
    NaN. Any other cell of asterisks is a value too wide for its column and is an
    error, as is anything that is not a number."""
    if undefined is not None and cell == undefined:
        return float("nan")
    s = cell.strip()
    try:
        value = float(s)
    except ValueError:
        pass
    else:
        # Beyond the forms the pattern takes, float reads only inf, nan and
        # digits grouped by "_": any other text it reads is one of them, and
        # the number the same. A report holds thousands of cells.
        if value - value == 0.0 and "_" not in s:
            return value
    number = _REAL.match(s)
    if not number:  # the rarer cases are told apart only here: reports hold many cells
        if not s:
            raise src.error(i, f"{what}: empty field where a number belongs")
        if set(s) == {"*"}:
            raise src.error(i, f"{what}: field of asterisks {cell!r} "
                               "(a value too wide for its column)")
        raise src.error(i, f"{what}: {s!r} is not a number")
    exponent = number.group(2)
    if exponent and exponent[0] in "+-":  # "0.1500+100": the letter was dropped
        bare = _BARE_EXPONENT.search(s)
        if bare:
            s = s[: bare.start(1)] + "E" + bare.group(1)
    return float(s)


class FloatRows:
    """Rows of numbers as a reader found them, with their columns and the attrs
    of the frame they make: an ensemble member takes its columns as arrays
    (column) without importing pandas; frame() gives the reader's DataFrame."""

    def __init__(self, rows: list, columns: list, attrs: dict | None = None):
        self.rows = rows
        self.columns = columns
        self.attrs = attrs if attrs is not None else {}

    def __contains__(self, name) -> bool:
        return name in self.columns

    def column(self, name):
        """The column's values as a float array, as frame()[name] holds them."""
        import numpy as np

        k = self.columns.index(name)
        return np.array([r[k] for r in self.rows], dtype=float)

    def frame(self):
        df = float_frame(self.rows, self.columns)
        df.attrs.update(self.attrs)
        return df


def float_frame(rows: list, columns: list):
    """A DataFrame of float columns from rows of numbers, made in one piece:
    building it row by row costs more than reading the rows."""
    import numpy as np
    import pandas as pd

    if not rows:
        return pd.DataFrame(rows, columns=columns, dtype=float)
    return pd.DataFrame(np.array(rows, dtype=float), columns=columns)


def field_end(line: str, pos: int, width: int, decimals: int | None = None) -> int:
    """Where the fixed field of `width` columns that starts at index pos ends.

    A value too wide for its field widens it: the value is written from pos on,
    without a blank before it, and the later fields of the line move right. A
    field that starts with a blank fits its width. Otherwise the field runs to
    the next blank, or, for an Fw.d field (decimals given) that another field
    follows without a blank, to its d-th decimal."""
    if line[pos:pos + 1] in ("", " "):
        return pos + width
    stop = line.find(" ", pos)
    stop = len(line) if stop < 0 else stop
    if decimals is not None:
        dot = line.find(".", pos, stop)
        if dot >= 0:
            stop = min(stop, dot + 1 + decimals)
    return max(pos + width, stop)


def integer(src: Lines, i: int, cell: str, what: str) -> int:
    """The integer in one Iw cell of line i."""
    s = cell.strip()
    if s and set(s) == {"*"}:
        raise src.error(i, f"{what}: field of asterisks {cell!r} "
                           "(a value too wide for its column)")
    if not _INT.match(s):
        raise src.error(i, f"{what}: {cell!r} is not an integer")
    return int(s)


def blanks(src: Lines, i: int, start: int, end: int, what: str):
    """Columns start+1 .. end of line i must hold blanks (a column separator)."""
    cell = src[i][start:end]
    if cell != " " * (end - start):
        raise src.error(i, f"{what}: expected {end - start} blanks in columns "
                           f"{start + 1}-{end}, found {cell!r}")


def free_number(text: str):
    """The first number of a free-format text (blanks or commas separate values),
    as the program reads run-file answers and multipliers; None when the text
    does not start with a number."""
    parts = [p for p in re.split(r"[ ,\t]+", text.strip()) if p]
    if not parts:
        return None
    s = parts[0].replace("d", "e").replace("D", "E")
    try:
        return float(s)
    except ValueError:
        return None
