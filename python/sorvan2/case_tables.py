"""A run directory's inputs as pandas tables, and back.

read_case(dir) gives a CaseTables: `settings` (the global block's keys),
`planes` (one row per element block, indexed by its ID; a key with several
values gives the columns KEY, KEY_2, ...), `gauges` (one row per rain gauge:
X, Y, S, N and the form, D or I), `rain` (gauge, time_min, value: the
breakpoints of every gauge), `microbial` (one row per record: mode, nodes,
P1..P16, indexed by ID) and `run` (the lines of sor.fil by name).
write_case(case, dir) writes the files back: every line the tables do not
change is written as it was (a case read and written unchanged is the same byte
for byte), a changed value replaces only its own word, a new key goes on a line
of its own before the block's END, a new plane is a new block after the last
one, a removed plane's block (and its microbial record) is dropped, and NELE
follows the number of planes. A gauge whose breakpoints change is written anew
in the list form."""

from __future__ import annotations

import math
import re
from dataclasses import dataclass, field
from pathlib import Path

import pandas as pd

from .block_file import READ_COLUMNS, read_blocks
from .case import plain_decimal
from .fields import Lines, free_number
from .run_files import (MICROBIAL_PARAMETERS, RUN_FILE, RunFile, block_integer,
                        read_microbial_records, read_run_file)

MICROBIAL_COLUMNS = ["mode", "nodes", *[f"P{k}" for k in range(1, MICROBIAL_PARAMETERS + 1)]]
RUN_FIELDS = list(RunFile.__dataclass_fields__)
_NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d*)$")


def block_value(text: str):
    """A value word as the tables hold it: a float where the block reader takes
    it as a number, the (upper-case) text otherwise."""
    return float(text) if _NUMBER.match(text) and text not in ("+", "-", ".") else text


def record_value(text: str):
    """A microbial record's value (free format, exponents allowed) as a float,
    or its text when it is not a number."""
    value = free_number(text)
    return text if value is None else float(value)


def _column(key: str, n: int) -> str:
    return key if n == 1 else f"{key}_{n}"


def key_values(block) -> dict:
    """Column -> value Word of every key written KEY = v1 v2 ... in a block (the
    first occurrence of a key counts, as in the program's lookup)."""
    words, out, seen = block.words, {}, set()
    for j, w in enumerate(words):
        if w.sep == "=" or j + 1 >= len(words) or words[j + 1].sep != "=":
            continue
        if w.text in seen:
            continue
        seen.add(w.text)
        m, n = j + 1, 1
        while m < len(words):
            out[_column(w.text, n)] = (w, words[m])
            nxt = words[m + 1] if m + 1 < len(words) else None
            if nxt is None or nxt.sep != "," or (m + 2 < len(words) and words[m + 2].sep == "="):
                break
            m, n = m + 1, n + 1
    return out


def _same(a, b) -> bool:
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return _missing(a) and _missing(b) or a == b


def _missing(v) -> bool:
    return v is None or (isinstance(v, float) and math.isnan(v))


def value_text(v) -> str:
    if isinstance(v, str):
        return v
    return plain_decimal(float(v))


class _Editor:
    """Edits of one file's lines by columns: replaced spans, inserted and dropped
    lines; every line it does not touch keeps its bytes."""

    def __init__(self, data: bytes):
        text = data.decode("latin-1")
        self.lines = text.split("\n")   # the last one is "" when the file ends in \n
        self.spans, self.before, self.dropped = {}, {}, set()

    def body(self, i):
        line = self.lines[i]
        return line[:-1] if line.endswith("\r") else line

    def replace(self, i, start, end, text):
        self.spans.setdefault(i, []).append((start, end, text))

    def insert(self, i, text):
        """A line before line i (len(lines) - 1: at the end of the file)."""
        self.before.setdefault(i, []).append(text)

    def drop(self, first, last):
        self.dropped.update(range(first, last + 1))

    def result(self, path) -> bytes:
        out = []
        crlf = self.lines[0].endswith("\r") if self.lines else False
        for i, line in enumerate(self.lines):
            for extra in self.before.get(i, []):
                out.append(extra + ("\r" if crlf else ""))
            if i in self.dropped:
                continue
            if i in self.spans:
                body, end = self.body(i), line[len(self.body(i)):]
                for start, stop, text in sorted(self.spans[i], reverse=True):
                    body = body[:start] + text + body[stop:]
                if len(body.split("!", 1)[0].rstrip()) > READ_COLUMNS:
                    raise ValueError(f"{path}, line {i + 1}: with the new values this "
                                     f"line runs past column {READ_COLUMNS}, which the "
                                     "program does not read: put the key on a line of "
                                     "its own")
                line = body + end
            out.append(line)
        return "\n".join(out).encode("latin-1")


@dataclass
class CaseTables:
    run: pd.Series
    settings: pd.Series
    planes: pd.DataFrame
    gauges: pd.DataFrame
    rain: pd.DataFrame
    microbial: pd.DataFrame
    source: Path
    files: dict = field(default_factory=dict, repr=False)   # name -> bytes as read
    read: dict = field(default_factory=dict, repr=False)    # the tables as read


def _in_dir(case_dir: Path, name: str) -> Path:
    p = Path(name)
    return p if p.is_absolute() else case_dir / p


def _block_rows(src: Lines, blocks):
    rows = []
    for b in blocks:
        rows.append({c: block_value(v.text) for c, (_, v) in key_values(b).items()})
    return rows


def _gauge_tables(src: Lines):
    """Gauge rows and breakpoints, from the list or the table form."""
    gauges, rain = [], []
    for b in read_blocks(src):
        values = key_values(b)
        row = {c: block_value(v.text) for c, (_, v) in values.items()
               if c.split("_")[0] in ("X", "Y", "S", "N")}
        series = _gauge_series(b, values)
        row["form"] = series[0]
        gauges.append((b.name, row))
        rain += [{"gauge": b.name, "time_min": block_value(t.text),
                  "value": block_value(v.text)} for t, v in series[1]]
    return gauges, rain


def _gauge_series(block, values):
    """(form, [(time word, value word), ...]) of a gauge in either form."""
    def listed(key):
        return [v for c, (k, v) in values.items() if k.text.startswith(key)
                and c.split("_")[0] == k.text]
    times = listed("T")
    for form in ("D", "I"):
        vals = listed(form)
        if times and vals:
            return form, list(zip(times, vals))
    return _table_series(block)


def _table_series(block):
    words = block.words
    for j, w in enumerate(words):
        if w.sep != "*":
            continue
        head = [w] + [x for x in words[j + 1:j + 4] if x.sep == "," and x.line == w.line]
        names = [h.text[:1] for h in head]
        if "T" in names and ("D" in names or "I" in names):
            form = "D" if "D" in names else "I"
            rows = []
            cols = [names.index("T"), names.index(form)]
            for x in words[j + len(head):]:
                if x.sep == "*":
                    rows.append([x])
                elif rows:
                    rows[-1].append(x)
            pairs = [(r[cols[0]], r[cols[1]]) for r in rows if len(r) > max(cols)]
            return form, pairs
    return "", []


def read_case(case_dir) -> CaseTables:
    """The inputs of a run directory (holding sor.fil) as tables."""
    case_dir = Path(case_dir)
    run = read_run_file(case_dir / RUN_FILE)
    files = {RUN_FILE: (case_dir / RUN_FILE).read_bytes()}
    par = Lines(_in_dir(case_dir, run.par_file))
    files[run.par_file] = par.path.read_bytes()
    blocks = read_blocks(par)
    settings = pd.Series(_block_rows(par, blocks[:1])[0] if blocks else {}, dtype=object)
    rows = _block_rows(par, blocks[1:])
    planes = pd.DataFrame(rows)
    if "ID" in planes:
        planes.index = [block_integer(str(v)) if not isinstance(v, float) else int(v)
                        for v in planes["ID"]]
        planes.index.name = "ID"
        planes = planes.drop(columns="ID")
    gauges = pd.DataFrame(columns=["X", "Y", "form"])
    rain = pd.DataFrame(columns=["gauge", "time_min", "value"])
    if run.rain_file.strip():
        src = Lines(_in_dir(case_dir, run.rain_file))
        files[run.rain_file] = src.path.read_bytes()
        g, r = _gauge_tables(src)
        gauges = pd.DataFrame([row for _, row in g], index=[name for name, _ in g])
        gauges.index.name = "gauge"
        rain = pd.DataFrame(r, columns=["gauge", "time_min", "value"])
    microbial = pd.DataFrame(columns=MICROBIAL_COLUMNS)
    if run.mic_par_file.strip():
        src = Lines(_in_dir(case_dir, run.mic_par_file))
        files[run.mic_par_file] = src.path.read_bytes()
        recs = read_microbial_records(src)
        microbial = pd.DataFrame([[record_value(t.text) for t in r[1:]] for r in recs],
                                 columns=MICROBIAL_COLUMNS,
                                 index=[int(float(r[0].text)) for r in recs])
        microbial.index.name = "ID"
    run_series = pd.Series(dict(zip(RUN_FIELDS, run.lines())), dtype=object)
    case = CaseTables(run_series, settings, planes, gauges, rain, microbial, case_dir, files)
    case.read = {k: getattr(case, k).copy() for k in
                 ("run", "settings", "planes", "gauges", "rain", "microbial")}
    return case


# ---------------------------------------------------------------- writing back

_NUMBERED = re.compile(r"^(.*)_(\d+)$")
# Keys a new block's line holds before the next line starts.
KEYS_PER_LINE = 6


def _split(column: str):
    m = _NUMBERED.match(column)
    return (m.group(1), int(m.group(2))) if m else (column, 1)


def _end_line(src: Lines, block) -> int:
    """The line of a block's END."""
    last = max([w.line for w in block.words], default=block.line)
    for i in range(last + (1 if block.words else 1), len(src)):
        body = src[i][:210].upper()[:READ_COLUMNS].split("!", 1)[0]
        m = re.search(r"[A-Z0-9\-./:\\_]+", body)
        if m and m.group() == "END":
            return i
    return len(src) - 1


def _row(frame: pd.DataFrame, key) -> dict:
    if key not in frame.index:
        return {}
    return {c: v for c, v in frame.loc[key].items() if not _missing(v)}


def _key_lines(values: dict, indent="  ") -> list:
    """KEY = v1 v2 lines of a new block or key, KEYS_PER_LINE keys a line."""
    keys = {}
    for column, v in values.items():
        if _missing(v):
            continue
        key, n = _split(column)
        keys.setdefault(key, {})[n] = value_text(v)
    items = [f"{k} = " + " ".join(vals[n] for n in sorted(vals)) for k, vals in keys.items()]
    return [indent + "   ".join(items[i:i + KEYS_PER_LINE])
            for i in range(0, len(items), KEYS_PER_LINE)]


def _edit_block(ed: _Editor, src: Lines, block, new: dict, old: dict, where: str):
    """The changes of one block's key values, word by word."""
    kv = key_values(block)
    end = None
    for column in list(dict.fromkeys([*old, *new])):
        nv, ov = new.get(column, math.nan), old.get(column, math.nan)
        if _same(nv, ov):
            continue
        key, n = _split(column)
        if column in kv:
            key_word, word = kv[column]
            if not _missing(nv):
                ed.replace(word.line, word.start, word.end, value_text(nv))
            elif n == 1:
                last = max((v for c, (k, v) in kv.items() if k is key_word),
                           key=lambda v: v.start)
                ed.replace(key_word.line, key_word.start, last.end, "")
            else:
                before = kv[_column(key, n - 1)][1]
                ed.replace(word.line, before.end, word.end, "")
        elif n > 1:
            if _column(key, n - 1) not in kv and _missing(new.get(_column(key, n - 1))):
                raise ValueError(f"{where}: {column} is given without {_column(key, n - 1)}")
            prior = kv.get(_column(key, n - 1))
            if prior is not None:
                ed.replace(prior[1].line, prior[1].end, prior[1].end, " " + value_text(nv))
        elif not any(_split(c)[0] == key for c in kv):
            end = _end_line(src, block) if end is None else end
            group = {c: new[c] for c in new if _split(c)[0] == key and c not in kv}
            for line in _key_lines(group):
                ed.insert(end, line)


def _block_text(name: str, values: dict) -> list:
    return [f"BEGIN {name}", *_key_lines(values), f"END {name}"]


def _planes_with_ids(planes: pd.DataFrame) -> dict:
    out = {}
    for ident in planes.index:
        out[int(ident)] = {"ID": int(ident), **_row(planes, ident)}
    return out


def _write_parameter_file(case: CaseTables, name: str) -> bytes:
    data = case.files[name]
    src = Lines(name, data.decode("latin-1"))
    ed = _Editor(data)
    blocks = read_blocks(src)
    settings = {c: v for c, v in case.settings.items() if not _missing(v)}
    old_settings = {c: v for c, v in case.read["settings"].items() if not _missing(v)}
    new_planes = _planes_with_ids(case.planes)
    old_planes = _planes_with_ids(case.read["planes"])
    nele = [c for c in settings if c.startswith("NE") and _split(c)[1] == 1]
    if nele and len(new_planes) != len(old_planes) and _same(settings[nele[0]],
                                                          old_settings.get(nele[0])):
        settings[nele[0]] = float(len(new_planes))
    if blocks:
        _edit_block(ed, src, blocks[0], settings, old_settings, f"{name}, global block")
    by_id = {}
    for b in blocks[1:]:
        ident = key_values(b).get("ID")
        if ident is not None:
            by_id[block_integer(ident[1].text)] = b
    for ident, row in new_planes.items():
        if ident in by_id:
            _edit_block(ed, src, by_id[ident], row, old_planes.get(ident, {}),
                        f"{name}, plane {ident}")
    for ident, b in by_id.items():
        if ident not in new_planes:
            ed.drop(b.line, _end_line(src, b))
    after = _end_line(src, blocks[-1]) + 1 if blocks else len(ed.lines) - 1
    for ident, row in new_planes.items():
        if ident not in by_id:
            for line in _block_text("PLANE", row):
                ed.insert(min(after, len(ed.lines) - 1), line)
    return ed.result(name)


def _gauge_rows(frame, rain, name):
    row = _row(frame, name)
    form = row.pop("form", "I") or "I"
    points = rain[rain["gauge"] == name]
    return row, form, list(points["time_min"]), list(points["value"])


def _write_rain_file(case: CaseTables, name: str) -> bytes:
    data = case.files[name]
    src = Lines(name, data.decode("latin-1"))
    ed = _Editor(data)
    blocks = {b.name: b for b in read_blocks(src)}
    for gauge in case.gauges.index:
        row, form, times, values = _gauge_rows(case.gauges, case.rain, gauge)
        if gauge not in blocks:
            for line in _block_text(gauge, {**row, **_series_columns(form, times, values)}):
                ed.insert(len(ed.lines) - 1, line)
            continue
        b = blocks[gauge]
        old_row, old_form, old_t, old_v = _gauge_rows(case.read["gauges"], case.read["rain"],
                                                      gauge)
        pairs = _gauge_series(b, key_values(b))[1]
        if form != old_form or len(times) != len(old_t):
            row.setdefault("N", float(len(times)))
            if _same(row.get("N"), old_row.get("N")):
                row["N"] = float(len(times))
            ed.drop(b.line, _end_line(src, b))
            for line in _block_text(gauge, {**row, **_series_columns(form, times, values)}):
                ed.insert(b.line, line)
            continue
        _edit_block(ed, src, b, row, old_row, f"{name}, gauge {gauge}")
        for (tw, vw), t, v, ot, ov in zip(pairs, times, values, old_t, old_v):
            for word, new, old in ((tw, t, ot), (vw, v, ov)):
                if not _same(new, old):
                    ed.replace(word.line, word.start, word.end, value_text(new))
    for gauge, b in blocks.items():
        if gauge not in case.gauges.index:
            ed.drop(b.line, _end_line(src, b))
    return ed.result(name)


def _series_columns(form, times, values) -> dict:
    out = {}
    for key, series in (("T", times), (form, values)):
        for n, v in enumerate(series, start=1):
            out[_column(key, n)] = v
    return out


def _write_microbial_file(case: CaseTables, name: str) -> bytes:
    data = case.files[name]
    src = Lines(name, data.decode("latin-1"))
    ed = _Editor(data)
    records = {int(float(r[0].text)): r for r in read_microbial_records(src)}
    new, old = case.microbial, case.read["microbial"]
    for ident in new.index:
        values = [new.loc[ident, c] for c in MICROBIAL_COLUMNS]
        if ident not in records:
            ed.insert(len(ed.lines) - 1, " ".join([str(int(ident)), *map(value_text, values)]))
            continue
        for token, v, c in zip(records[ident][1:], values, MICROBIAL_COLUMNS):
            if not _same(v, old.loc[ident, c] if ident in old.index else math.nan):
                ed.replace(token.line, token.start, token.end, value_text(v))
    for ident, record in records.items():
        if ident not in new.index:
            ed.drop(record[0].line, record[-1].line)
    return ed.result(name)


def write_case(case: CaseTables, out_dir) -> list:
    """Write the case's run file and input files into out_dir (any other input
    the run file names, such as a multiplier file, is copied); returns the
    paths written."""
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    run = {k: str(v) for k, v in case.run.items()}
    old_run = {k: str(v) for k, v in case.read["run"].items()}
    written = {}
    if run == old_run:
        written[RUN_FILE] = case.files[RUN_FILE]
    else:
        written[RUN_FILE] = ("\n".join(run[k] for k in RUN_FIELDS) + "\n").encode("latin-1")
    writers = ((old_run["par_file"], _write_parameter_file),
               (old_run["rain_file"], _write_rain_file),
               (old_run["mic_par_file"], _write_microbial_file))
    for field_name, (name, writer) in zip(("par_file", "rain_file", "mic_par_file"), writers):
        if name.strip():
            written[run[field_name]] = writer(case, name)
    mult = run["multipliers"].strip()
    if len(mult) > 1 and (case.source / mult).exists():
        written[mult] = (case.source / mult).read_bytes()
    paths = []
    for name, data in written.items():
        path = out_dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        paths.append(path)
    return paths
