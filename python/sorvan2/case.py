"""The base case of an ensemble, a run or a PEST set-up: its run file with the input
files renamed into a member's directory, the input files' contents, the
multipliers it runs with, and the place of every varied value in those files.
A member's files are the base files with the varied values written into their
places; a PEST template is the same files with a parameter field there."""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from .block_file import FOUND, NO_KEY, TABLE_FORM, READ_COLUMNS, find_value, replace_words
from .design import DIGITS, round_value
from .fields import Lines, free_number
from .params import CLASS_KEYS, SEDIMENT_KEYS
from .run_files import (MICROBIAL_PARAMETERS, MICROBIAL_VALUES, MULTIPLIERS, RUN_FILE,
                        block_integer, element_blocks,
                        read_element_options, read_microbial_records, read_run_file,
                        read_unit_system, run_multipliers)

# The multiplier file each member runs with (line 11 of its sor.fil).
MEMBER_MULT_FILE = "ensemble.mul"


@dataclass(frozen=True)
class Place:
    """Where a varied value stands: the file (its name in the member directory)
    and the columns [start, end) of line `line` (0-based)."""
    file: str
    line: int
    start: int
    end: int


@dataclass(frozen=True)
class FractionRest:
    """The SEDFRAC value of a plane that the table leaves: 1 less the varied
    fractions (names) and the other fractions it leaves (fixed)."""
    element: int
    particle_class: int
    names: tuple
    fixed: float


@dataclass
class BaseCase:
    run_lines: list
    files: dict            # name in the member directory -> bytes
    multipliers: dict      # the seven multipliers the members run with
    out_dirs: list         # relative directories the program writes into
    duration_min: float
    time_step_min: float
    unit_system: str       # metric or english
    par_file: str          # names in the member directory
    mic_par_file: str
    elements: list         # ElementOptions of every element block, in file order
    places: dict = field(default_factory=dict)   # parameter name -> Place
    # SEDFRAC values that take the rest of the varied ones, so that a plane's
    # fractions keep summing to 1: key in places -> FractionRest
    rests: dict = field(default_factory=dict)

    @property
    def element_ids(self) -> list:
        return [e.element_id for e in self.elements]


def _local_name(name: str, what: str) -> str:
    """An output name the program writes inside its own directory."""
    p = Path(name)
    if p.is_absolute() or ".." in p.parts:
        raise ValueError(f"the {what} {name!r} lies outside the run directory, so "
                         "ensemble members would share it: give a relative name")
    return name


def _run_file_path(case) -> Path:
    case = Path(case)
    return case if case.is_file() else case / RUN_FILE


def prepare_base(case, params=(), fixed=None) -> BaseCase:
    """The base case of a run directory (or of a run file and the files it names),
    with the places of the table's plane and microbial entries."""
    run_path = _run_file_path(case)
    base_dir = run_path.parent
    run = read_run_file(run_path)
    files = {}
    # Names the program writes in the member directory: no input may take them.
    reserved = {RUN_FILE, "mult.fil", MEMBER_MULT_FILE, run.out_file.strip(),
                run.mic_out_file.strip()}

    def take(name, what):
        """The input file's contents, under its own name in the member directory."""
        if not name.strip():
            return name
        src = Path(name) if Path(name).is_absolute() else base_dir / name
        try:
            data = src.read_bytes()
        except OSError as exc:
            raise ValueError(f"cannot read the {what} {src} ({exc.strerror})") from None
        local = src.name
        if local in reserved or (local in files and files[local] != data):
            local = f"in{len(files) + 1}_{src.name}"
        files[local] = data
        return local

    lines = run.lines()
    lines[0] = take(run.par_file, "parameter file")
    lines[1] = take(run.rain_file, "rainfall file")
    lines[2] = take(run.mic_par_file, "microbial parameter file")
    if len(lines[2]) > 20:
        raise ValueError(f"the microbial parameter file name {lines[2]!r} is longer than "
                         "20 characters")
    lines[3] = _local_name(run.mic_out_file, "microbial output file")
    lines[4] = _local_name(run.out_file, "output file")
    lines[10] = MEMBER_MULT_FILE
    out_dirs = {str(Path(lines[3]).parent), str(Path(lines[4]).parent)}
    par = base_dir / run.par_file if not Path(run.par_file).is_absolute() else Path(run.par_file)
    options = read_element_options(par)
    for opt in options:
        if opt.print_option == 3 and opt.opt3_file:
            out_dirs.add(str(Path(_local_name(opt.opt3_file, "print-option-3 file")).parent))
    multipliers = {k: round_value(v) for k, v in run_multipliers(base_dir, run).items()}
    for name, value in (fixed or {}).items():
        if name not in MULTIPLIERS:
            raise ValueError(f"unknown multiplier {name!r}")
        multipliers[name] = round_value(float(value))
    numbers = {}
    for what, text in (("run length", run.duration), ("time step", run.time_step)):
        numbers[what] = free_number(text)
        if numbers[what] is None:
            raise ValueError(f"{what} {text!r} in {run_path} is not a number")
    base = BaseCase(run_lines=lines, files=files, multipliers=multipliers,
                    out_dirs=sorted(d for d in out_dirs if d not in ("", ".")),
                    duration_min=numbers["run length"], time_step_min=numbers["time step"],
                    unit_system=read_unit_system(par), par_file=lines[0],
                    mic_par_file=lines[2],
                    elements=options)
    for p in params:
        if p.kind == "plane":
            base.places[p.name] = _plane_place(base, p)
        elif p.kind == "microbial":
            base.places[p.name] = _microbial_place(base, p)
    _fraction_rests(base, params)
    return base


def _lines(base: BaseCase, name: str) -> Lines:
    return Lines(name, base.files[name].decode("latin-1"))


def _plane_block(src: Lines, element: int):
    for position, block in enumerate(element_blocks(src), start=1):
        status, word = find_value(block, "ID")
        if status == FOUND and block_integer(word.text) == element:
            return position, block
    raise ValueError(f"{src.path} has no plane with ID = {element}")


def _plane_place(base: BaseCase, p) -> Place:
    src = _lines(base, base.par_file)
    _, block = _plane_block(src, p.element)
    status, word = find_value(block, p.key, p.layer or 1)
    if status == FOUND and p.layer is None and find_value(block, p.key, 2)[0] == FOUND:
        if p.key in CLASS_KEYS:
            raise ValueError(f"{p.name}: {p.key} of plane {p.element} in {src.path} holds "
                             "a value per particle class: give the class in layer")
        raise ValueError(f"{p.name}: {p.key} of plane {p.element} in {src.path} holds two "
                         "values (upper and lower layer): give layer 1 or 2")
    if status == NO_KEY:
        raise ValueError(f"{p.name}: plane {p.element} in {src.path} has no key {p.key}: "
                         f"write {p.key} = value into its block, the value the members "
                         "then replace")
    if status == TABLE_FORM:
        raise ValueError(f"{p.name}: {p.key} of plane {p.element} in {src.path} is a table "
                         f"heading: write it as {p.key} = value")
    if status != FOUND:
        raise ValueError(f"{p.name}: {p.key} of plane {p.element} in {src.path} has no "
                         f"value {p.layer or 1}")
    if free_number(word.text) is None:
        raise ValueError(f"{p.name}: {p.key} of plane {p.element} in {src.path} is "
                         f"{word.text!r}, not a number")
    return Place(base.par_file, word.line, word.start, word.end)


def _fraction_rests(base: BaseCase, params):
    """For every plane whose SEDFRAC values the table varies, the last value it
    leaves takes the rest, so that every member's fractions sum to 1."""
    varied = {}
    for p in params:
        if p.kind == "plane" and p.key == "SEDFRAC":
            varied.setdefault(p.element, {})[p.layer or 1] = p.name
    src = _lines(base, base.par_file) if varied else None
    for element, by_class in varied.items():
        _, block = _plane_block(src, element)
        words = []
        while find_value(block, "SEDFRAC", len(words) + 1)[0] == FOUND:
            words.append(find_value(block, "SEDFRAC", len(words) + 1)[1])
        left = [k for k in range(1, len(words) + 1) if k not in by_class]
        if not left:
            raise ValueError(f"the table varies every SEDFRAC value of plane {element}: "
                             "leave one out, which then takes the rest so that the "
                             "fractions sum to 1")
        rest = left[-1]
        fixed = sum(free_number(words[k - 1].text) or 0.0 for k in left[:-1])
        word = words[rest - 1]
        key = f"SEDFRAC{rest}@{element}"
        base.places[key] = Place(base.par_file, word.line, word.start, word.end)
        base.rests[key] = FractionRest(element, rest, tuple(by_class.values()), fixed)


def rest_texts(base: BaseCase, values: dict) -> dict:
    """The SEDFRAC values that take the rest of a member's varied fractions.
    Raises ValueError when the varied ones leave less than nothing."""
    out = {}
    for key, r in base.rests.items():
        value = 1.0 - r.fixed - sum(values[n] for n in r.names)
        if value < -1e-9:
            raise ValueError(f"the SEDFRAC values of plane {r.element} "
                             f"({', '.join(f'{n} = {values[n]:g}' for n in r.names)}) leave "
                             f"{value:g} for class {r.particle_class}: narrow their ranges "
                             "so that they sum to at most 1")
        out[key] = plain_decimal(max(value, 0.0))
    return out


def may_carry_sediment(base: BaseCase, element: int) -> bool:
    """Whether a plane of a sediment run may carry sediment: its block gives a
    sediment key, or a plane above (UP) may hand it some."""
    if base.run_lines[9].strip()[:1] not in ("y", "Y"):
        return False
    _, block = _plane_block(_lines(base, base.par_file), element)
    return any(find_value(block, key)[0] != NO_KEY for key in (*SEDIMENT_KEYS, "UP"))


def _microbial_place(base: BaseCase, p) -> Place:
    if not base.mic_par_file.strip():
        raise ValueError(f"{p.name}: the run has no microbial parameter file")
    position, _ = _plane_block(_lines(base, base.par_file), p.element)
    src = _lines(base, base.mic_par_file)
    # the program takes the record whose ID is the plane's, wherever it stands
    records = [r for r in read_microbial_records(src) if free_number(r[0].text) == p.element]
    if not records:
        raise ValueError(f"{p.name}: {src.path} has no record with ID {p.element}, so plane "
                         f"{p.element} (element block {position}) has none")
    first = MICROBIAL_VALUES - MICROBIAL_PARAMETERS  # P1 follows ID, mode and nodes
    token = records[0][first + int(p.key[1:]) - 1]
    if free_number(token.text) is None:
        raise ValueError(f"{p.name}: {p.key} of element {p.element} in {src.path} is "
                         f"{token.text!r}, not a number")
    return Place(base.mic_par_file, token.line, token.start, token.end)


# ---------------------------------------------------------------- members

def plain_decimal(value: float) -> str:
    """A value as the parameter file reads numbers: digits and a point, no exponent."""
    return np.format_float_positional(round_value(value), precision=DIGITS,
                                      unique=True, fractional=False, trim="-")


def multiplier_lines(multipliers: dict) -> str:
    return "".join(f"{multipliers[name]:.{DIGITS}g}\n" for name in MULTIPLIERS)


def fill(base: BaseCase, texts: dict) -> dict:
    """The base files with texts (parameter name -> text) in the places of the
    named parameters; raises ParseError when a parameter-file line would grow
    past the last column the program reads."""
    out = dict(base.files)
    by_file = {}
    for name, text in texts.items():
        place = base.places[name]
        by_file.setdefault(place.file, {})[place] = text
    for name, changes in by_file.items():
        src = _lines(base, name)
        limit = READ_COLUMNS if name == base.par_file else None
        lines = replace_words(src, changes, limit)
        ending = "\n" if base.files[name].endswith(b"\n") else ""
        out[name] = ("\n".join(lines) + ending).encode("latin-1")
    return out


def member_files(base: BaseCase, values: dict) -> dict:
    """Every file of a member directory: the input files with the member's plane
    and microbial values, its sor.fil and its multiplier file."""
    texts = {name: plain_decimal(v) for name, v in values.items() if name in base.places}
    texts.update(rest_texts(base, values))
    files = fill(base, texts)
    multipliers = dict(base.multipliers)
    multipliers.update({k: v for k, v in values.items() if k in MULTIPLIERS})
    files[RUN_FILE] = ("\n".join(base.run_lines) + "\n").encode("latin-1")
    files[MEMBER_MULT_FILE] = multiplier_lines(multipliers).encode("latin-1")
    return files


def write_member(member_dir: Path, base: BaseCase, values: dict):
    """The member's files and the directories the program writes into, in a new
    or empty member directory."""
    member_dir.mkdir(parents=True, exist_ok=True)
    for sub in base.out_dirs:
        (member_dir / sub).mkdir(parents=True, exist_ok=True)
    for name, data in member_files(base, values).items():
        (member_dir / name).write_bytes(data)
