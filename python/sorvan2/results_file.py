"""The files an ensemble keeps beside its results: the results CSV, appended to one
row per member as members finish and rewritten sorted by member at the end; the
log of every member's status; and the sidecar that says how the ensemble was
made, so that a resumed ensemble is the same ensemble."""

from __future__ import annotations

import csv
import io
import json
import math
import os
import time
from pathlib import Path


def cell(value) -> str:
    """A value as the results CSV writes it: floats in their shortest exact form,
    NaN and None empty."""
    if value is None:
        return ""
    if isinstance(value, float):
        return "" if math.isnan(value) else repr(value)
    return str(value)


def number(text) -> float:
    """A cell (or a value) as a float, NaN where it holds none."""
    try:
        return float(text)
    except (TypeError, ValueError):
        return math.nan


def _csv_line(cells) -> str:
    buf = io.StringIO()
    csv.writer(buf, lineterminator="\n").writerow(cells)
    return buf.getvalue()


class ResultsFile:
    """One row per member, the column `member` first."""

    def __init__(self, path, columns):
        self.path = Path(path)
        self.columns = list(columns)

    def read(self) -> dict:
        """member -> row (dict of cell texts) of the rows in the file; the last
        row of a member counts. A last line that a stop cut short is left out
        (its member runs again)."""
        try:
            text = self.path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return {}
        rows = list(csv.reader(io.StringIO(text[:text.rfind("\n") + 1])))
        if not rows:
            return {}
        if rows[0] != self.columns:
            raise ValueError(f"{self.path}: its columns are not those of this ensemble "
                             "(another table or observed file): give another -o")
        out = {}
        for k, cells in enumerate(rows[1:], start=2):
            if len(cells) != len(self.columns) or not cells[0].isdigit():
                raise ValueError(f"{self.path}, row {k}: not a row of this ensemble")
            out[int(cells[0])] = dict(zip(self.columns, cells))
        return out

    def start(self, keep: bool):
        """A new file with the heading, or (keep) the file as it is, a last line
        that a stop cut short removed."""
        self.path.parent.mkdir(parents=True, exist_ok=True)
        text = self.path.read_text(encoding="utf-8") if keep and self.path.exists() else ""
        text = text[:text.rfind("\n") + 1]
        self.path.write_text(text or _csv_line(self.columns), encoding="utf-8")

    def append(self, row: dict) -> dict:
        """Writes the row at once (a stop keeps it); returns its cell texts."""
        cells = {c: cell(row.get(c)) for c in self.columns}
        with open(self.path, "a", encoding="utf-8", newline="") as fh:
            fh.write(_csv_line(cells.values()))
            fh.flush()
            os.fsync(fh.fileno())
        return cells

    def rewrite_sorted(self, rows: dict):
        """The file anew with one row per member, by member number."""
        text = _csv_line(self.columns) + "".join(
            _csv_line(rows[m][c] for c in self.columns) for m in sorted(rows))
        tmp = self.path.with_name(self.path.name + ".tmp")
        tmp.write_text(text, encoding="utf-8")
        os.replace(tmp, self.path)


def remove_if_empty(folder: Path):
    """The working folder of a command's runs, once its last member directory
    is gone (a failed member's is kept, and so is the folder)."""
    try:
        folder.rmdir()
    except OSError:
        pass


def side_paths(output_csv: Path):
    """The log and the sidecar of a results file: calib.csv -> calib.log, calib.json."""
    return output_csv.with_suffix(".log"), output_csv.with_suffix(".json")


def first_difference(old, new, where=""):
    """The place (as key[2].field) and the two values where two sidecar values
    first differ, or None when they are the same."""
    if isinstance(old, dict) and isinstance(new, dict):
        for key in list(dict.fromkeys([*old, *new])):
            found = first_difference(old.get(key), new.get(key), f"{where}.{key}" if where
                                     else str(key))
            if found:
                return found
        return None
    if isinstance(old, list) and isinstance(new, list) and len(old) == len(new):
        for k, (a, b) in enumerate(zip(old, new)):
            found = first_difference(a, b, f"{where}[{k}]")
            if found:
                return found
        return None
    if isinstance(old, list) and isinstance(new, list):
        return f"{where} (count)", len(old), len(new)
    return None if old == new else (where, old, new)


def check_sidecar(path: Path, meta: dict, keep: bool):
    """Writes the sidecar; when the ensemble goes on (keep), the one there must
    describe the same ensemble."""
    if keep and path.exists():
        old = json.loads(path.read_text(encoding="utf-8"))
        for key, value in meta.items():
            found = first_difference(old.get(key), value, key)
            if found:
                place, was, now = found
                raise ValueError(f"{path}: the run there has another {place} ({was!r}, "
                                 f"now {now!r}): give the same options and base case, "
                                 "or another -o")
    path.write_text(json.dumps(meta, indent=2) + "\n", encoding="utf-8")


class Log:
    """Appends one line per event, with the local time."""

    def __init__(self, path: Path):
        self.path = path

    def write(self, text: str):
        stamp = time.strftime("%Y-%m-%d %H:%M:%S")
        with open(self.path, "a", encoding="utf-8") as fh:
            fh.write(f"{stamp} {text}\n")
