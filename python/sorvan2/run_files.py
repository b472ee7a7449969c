"""The input side of a run directory, as far as the companion tools need it: the
run file sor.fil, the multiplier files, the print options of the element blocks
of the parameter file (to know which element wrote which table) and the
transport mode of each element's microbial record."""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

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

_WORD = re.compile(r"[A-Z0-9\-./:\\_]+")


def _block_text(src: Lines):
    """Blocks of a block-structured file as (name, block text, first line index),
    the block text built as the program builds it: each word preceded by "=" when
    an "=" came before it on its line since the last word, by "*" when it is the
    first word of its line, and by "," otherwise."""
    blocks = []
    i, n = 0, len(src)
    while i < n:
        line = src[i][:210].upper()[:200]
        body = line.split("!", 1)[0]
        words = _WORD.findall(body)
        if not words:
            i += 1
            continue
        if not words[0].startswith("BEGIN"):
            raise src.error(i, f"line {src[i]!r} outside a block does not start with BEGIN")
        rest = _WORD.findall(line[line.find(words[0]) + 5:])
        if not rest:
            raise src.error(i, "BEGIN line without a block name")
        name, start, parts = rest[0], i, []
        i += 1
        while True:
            if i >= n:
                raise src.error(start, f"block {name} has no END line")
            line = src[i][:210].upper()[:200]
            body = line.split("!", 1)[0]
            first = True
            sep = "*"
            ended = False
            for m in re.finditer(r"[A-Z0-9\-./:\\_]+|=", body):
                if m.group() == "=":
                    sep = "="
                    continue
                # END closes the block only as the first word and followed by a
                # blank (lines are blank-filled, so the line's end counts).
                if first and m.group() == "END" and line[m.end():m.end() + 1] in (" ", ""):
                    ended = True
                    break
                parts.append(sep + m.group())
                sep, first = ",", False
            i += 1
            if ended:
                break
        blocks.append((name, "".join(parts), start))
    return blocks


def _value(text: str, key: str):
    """The first value of a key in key form (KEY = value) as the getters find it:
    the first word that begins with the key and is not itself a value. Returns
    (status, word): 0 found, 1 no such key, 2 no value, 4 the key is a table
    heading (a layout this reader does not follow)."""
    L = len(key)
    for i in range(1, len(text) - L + 1):
        if text[i:i + L] == key and text[i - 1] in "*,":
            j = i + L
            while j < len(text) and text[j] not in "=,*":
                j += 1
            if j >= len(text):
                continue
            if text[j] != "=":
                return 4, None
            k = j + 1
            while k < len(text) and text[k] not in "=,*":
                k += 1
            word = text[j + 1:k]
            if k < len(text) and text[k] == "=":
                return 2, None
            return 0, word
    return 1, None


def _integer(word: str):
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


def read_element_options(par_path) -> list:
    """The identifier, print option (PR) and print-option-3 file (FI) of every
    element block of a parameter file, in file order."""
    src = Lines(par_path)
    blocks = _block_text(src)
    if not blocks:
        raise ParseError(par_path, 0, "no block in the parameter file")
    out = []
    for pos, (name, text, line) in enumerate(blocks[1:], start=1):
        def get(key):
            status, word = _value(text, key)
            if status == 4:
                raise src.error(line, f"block {name}: key {key} is written as a table heading, "
                                      "which these tools do not read")
            return word if status == 0 else None
        ident = get("ID")
        ident = _integer(ident) if ident is not None else None
        pr_word = get("PR")
        pr = _integer(pr_word) if pr_word is not None else 0
        if pr is None:
            pr = 0  # the program keeps 0 when PR is not a number
        fi = get("FI") if pr == 3 else None
        out.append(ElementOptions(pos, ident, pr, fi))
    return out


def read_microbial_modes(path) -> list:
    """(element identifier, transport mode) of each record of a microbial parameter
    file: a header line, then nineteen free-format values per record (the rest of
    the line holding the nineteenth is ignored)."""
    src = Lines(path)
    i, n = 0, len(src)
    while i < n and not src[i].strip(" ,\t"):
        i += 1
    i += 1  # the header line
    records, values = [], []
    while i < n:
        for tok in (t for t in re.split(r"[ ,\t]+", src[i].strip()) if t):
            value = free_number(tok)
            if value is None:
                raise src.error(i, f"microbial parameter {tok!r} is not a number")
            values.append(value)
            if len(values) == 19:
                break
        if len(values) == 19:
            records.append((int(values[0]), int(values[1])))
            values = []
        i += 1
    if values:
        raise ParseError(path, n, f"the last record has {len(values)} of its 19 values")
    return records
