"""The input side of a run directory, as far as the companion tools need it: the
run file sor.fil, the multiplier files, the print options of the element blocks
of the parameter file (to know which element wrote which table) and the
transport mode of each element's microbial record."""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

from .block_file import FOUND, TABLE_FORM, Block, find_value, read_blocks
from .fields import Lines, ParseError, free_number

RUN_FILE = "sor.fil"
# Order of the multipliers in a multiplier file, in the run header and in sor.fil.
MULTIPLIERS = ["ks", "rough", "cv", "g", "intercept", "cohesion", "splash"]
MULTIPLIER_NAMES = {
    "ks": "saturated conductivity", "rough": "Manning/Chezy roughness",
    "cv": "CV of saturated conductivity", "g": "capillary drive",
    "intercept": "interception depth", "cohesion": "soil cohesion",
    "splash": "rain splash"}


@dataclass
class RunFile:
    """The thirteen answers of sor.fil (trailing blanks removed)."""
    par_file: str
    rain_file: str
    mic_par_file: str
    mic_out_file: str
    out_file: str
    title: str
    duration: str
    time_step: str
    courant: str
    sediment: str
    multipliers: str
    tabular: str
    api: str

    def lines(self):
        """The file's thirteen lines, in order."""
        return [self.par_file, self.rain_file, self.mic_par_file, self.mic_out_file,
                self.out_file, self.title, self.duration, self.time_step, self.courant,
                self.sediment, self.multipliers, self.tabular, self.api]


def read_run_file(path) -> RunFile:
    """sor.fil: at least eleven lines; lines 12 and 13 default to n."""
    src = Lines(path)
    if len(src) < 11:
        raise ParseError(path, len(src), f"a run file needs at least 11 lines, "
                                         f"this one has {len(src)}")
    values = [line.rstrip() for line in src.lines[:13]]
    values += ["n"] * (13 - len(values))
    return RunFile(*values)


def write_run_file(path, run: RunFile):
    Path(path).write_text("\n".join(run.lines()) + "\n", encoding="latin-1")


def read_multiplier_file(path) -> dict:
    """Seven lines, one multiplier each (first 20 characters, free format)."""
    src = Lines(path)
    if len(src) < 7:
        raise ParseError(path, len(src), f"a multiplier file needs 7 lines, "
                                         f"this one has {len(src)}")
    out = {}
    for i, name in enumerate(MULTIPLIERS):
        value = free_number(src[i][:20])
        if value is None:
            raise src.error(i, f"{MULTIPLIER_NAMES[name]} multiplier {src[i][:20]!r} "
                               "is not a number")
        out[name] = value
    return out


def run_multipliers(run_dir, run: RunFile) -> dict:
    """The multipliers a run directory runs with, following its line 11: n (or any
    one character but y) is all 1.0; y is mult.fil, the multipliers of the last
    run there; two or more characters name a multiplier file."""
    answer = run.multipliers.strip()
    if len(answer) > 1:
        return read_multiplier_file(Path(run_dir) / answer)
    if answer[:1] in ("y", "Y"):
        mult = Path(run_dir) / "mult.fil"
        if not mult.exists():
            raise ParseError(Path(run_dir) / RUN_FILE, 11,
                             "line 11 asks for the multipliers on the console and "
                             "there is no mult.fil: give them in a multiplier file")
        return read_multiplier_file(mult)
    return {name: 1.0 for name in MULTIPLIERS}


# ---------------------------------------------------------------- parameter file

def block_integer(word: str):
    """A value word as an integer the way the program converts it (digits with an
    optional sign and decimal point, no exponent, truncated); None otherwise."""
    s = word.strip()
    neg = s.startswith("-")
    s = s[1:] if s[:1] in "+-" else s
    if not re.fullmatch(r"\d*\.?\d*", s):
        return None
    whole = s.split(".")[0]
    value = int(whole) if whole else 0
    return -value if neg else value


@dataclass
class ElementOptions:
    position: int        # 1 for the first element block
    element_id: int | None
    print_option: int
    opt3_file: str | None  # upper-case, as the program opens it


def element_blocks(src: Lines) -> list:
    """The element blocks of a parameter file (every block after the global one)."""
    blocks = read_blocks(src)
    if not blocks:
        raise ParseError(src.path, 0, "no block in the parameter file")
    return blocks[1:]


def _getter(src: Lines, block: Block):
    def get(key):
        status, word = find_value(block, key)
        if status == TABLE_FORM:
            raise src.error(block.line, f"block {block.name}: key {key} is written as a "
                                        "table heading, which these tools do not read")
        return word.text if status == FOUND else None
    return get


def read_element_options(par_path) -> list:
    """The identifier, print option (PR) and print-option-3 file (FI) of every
    element block of a parameter file, in file order."""
    src = Lines(par_path)
    out = []
    for pos, block in enumerate(element_blocks(src), start=1):
        get = _getter(src, block)
        ident = get("ID")
        ident = block_integer(ident) if ident is not None else None
        pr_word = get("PR")
        pr = block_integer(pr_word) if pr_word is not None else 0
        if pr is None:
            pr = 0  # the program keeps 0 when PR is not a number
        fi = get("FI") if pr == 3 else None
        out.append(ElementOptions(pos, ident, pr, fi))
    return out


def read_unit_system(par_path) -> str:
    """'metric' or 'english', from the global block's key U."""
    src = Lines(par_path)
    blocks = read_blocks(src)
    if not blocks:
        raise ParseError(par_path, 0, "no block in the parameter file")
    units = _getter(src, blocks[0])("U")
    if not units or units[0] not in "ME":
        raise src.error(blocks[0].line, "the global block has no UNITS = METRIC or ENGLISH")
    return "metric" if units[0] == "M" else "english"


# Values of one microbial record: element identifier, transport mode, node count
# and the parameters P1 to P16.
MICROBIAL_VALUES = 19
MICROBIAL_PARAMETERS = 16
_FREE_TOKEN = re.compile(r"[^ \t,\f\v]+")


@dataclass(frozen=True)
class Token:
    text: str
    line: int     # 0-based line index
    start: int    # columns [start, end)
    end: int


def read_microbial_records(src: Lines) -> list:
    """The records of a microbial parameter file as lists of nineteen tokens: the
    first line that holds a word is the header; a record runs over as many lines
    as its values need, and the rest of the line holding its last value is
    ignored."""
    i, n = 0, len(src)
    while i < n and not _FREE_TOKEN.search(src[i]):
        i += 1
    i += 1  # the header line
    records, record = [], []
    while i < n:
        for m in _FREE_TOKEN.finditer(src[i]):
            record.append(Token(m.group(), i, m.start(), m.end()))
            if len(record) == MICROBIAL_VALUES:
                records.append(record)
                record = []
                break
        i += 1
    if record:
        raise ParseError(src.path, n, f"the last record has {len(record)} of its "
                                      f"{MICROBIAL_VALUES} values")
    return records


def read_microbial_modes(path) -> list:
    """(element identifier, transport mode) of each record of a microbial parameter
    file."""
    src = Lines(path)
    out = []
    for record in read_microbial_records(src):
        for tok in record:
            if free_number(tok.text) is None:
                raise src.error(tok.line, f"microbial parameter {tok.text!r} is not a number")
        out.append((int(free_number(record[0].text)), int(free_number(record[1].text))))
    return out
