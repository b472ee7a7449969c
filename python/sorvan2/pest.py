"""A PEST case from a parameter table and an observed file: the base case's files
in a folder, a template file for every input file the table varies, instruction
files that read the outflow and the sediment discharge of the hydrograph table
and the cumulative load of the microbial output at the observed times, and the
sediment yield of an element's sediment budget, a control file and the model
command (model.sh) that runs one member in the folder.

Templates mark a parameter's field with # on both sides; instruction files use
@ for markers. PEST may write a value in exponent form (1.5E-03), which the
parameter file does not read: the model command rewrites such values of the
parameter file's fields as plain decimals before the run, and stops when a line
of that file is not its template's with a value in each field. The case's files
are written from the templates with the starting values, as PEST writes them."""

from __future__ import annotations

import math
import shlex
import sys
import warnings
from pathlib import Path

import numpy as np

from .block_file import replace_words
from .case import (MEMBER_MULT_FILE, Place, fill, may_carry_sediment, multiplier_lines,
                   plain_decimal, prepare_base, write_member)
from .fields import Lines, free_number
from .observed import read_observed_series
from .run_files import MULTIPLIERS

# Marker characters of a template's fields, the first one its file does not hold.
TEMPLATE_MARKS = "#$%~^|"
INSTRUCTION_MARK = "@"
# Width of every parameter field of a template, markers included (names hold at
# most 12 characters).
FIELD_WIDTH = 14
MODEL_COMMAND = "model.sh"
# Columns (1-based, inclusive) of the discharge in a hydrograph row of the output
# file and of a print-option-3 file, and of FC total in a microbial row.
OUTPUT_DISCHARGE = (45, 54)
OPT3_DISCHARGE = (46, 55)
MICROBIAL_LOAD = (59, 72)
# The same of the sediment discharge, the hydrograph rows' last column.
OUTPUT_SEDIMENT = (65, 74)
OPT3_SEDIMENT = (61, 70)
# Lines from a sediment budget's title to its Out row.
BUDGET_OUT_ROW = 5
# What the PEST case fits: observed column -> (observation group, name prefix).
FITTED = {"outflow": ("flow", "q"), "load_total": ("load", "ld"),
          "sediment": ("sed", "qs"), "sediment_yield": ("yield", "sy")}


def field(name: str, marker: str = TEMPLATE_MARKS[0]) -> str:
    return (marker + name).ljust(FIELD_WIDTH - 1) + marker


def _marker(text: str) -> str:
    """The first marker character that the file does not hold."""
    for marker in TEMPLATE_MARKS:
        if marker not in text:
            return marker
    raise ValueError(f"the file holds every marker character ({TEMPLATE_MARKS}): "
                     "remove one of them from its comments")


# ---------------------------------------------------------------- templates

def templates(base, params) -> dict:
    """Template text of every input file the table varies: the parameter file,
    the microbial parameter file and the multiplier file."""
    out = {}
    by_file = {}
    for p in params:
        if p.kind != "multiplier":
            by_file.setdefault(base.places[p.name].file, []).append(p.name)
    for name, names in by_file.items():
        try:
            marker = _marker(base.files[name].decode("latin-1"))
        except ValueError as exc:
            raise ValueError(f"{name}: {exc}") from None
        filled = fill(base, {n: field(n, marker) for n in names})[name]
        out[name] = f"ptf {marker}\n" + filled.decode("latin-1")
    varied = {p.name for p in params if p.kind == "multiplier"}
    if varied:
        lines = multiplier_lines(base.multipliers).splitlines()
        text = "".join((field(m) if m in varied else line) + "\n"
                       for m, line in zip(MULTIPLIERS, lines))
        out[MEMBER_MULT_FILE] = f"ptf {TEMPLATE_MARKS[0]}\n" + text
    return out


def template_fields(text: str) -> list:
    """(Place, name) of every field of a template text; places are of the file
    PEST writes from it (the template without its first line)."""
    lines = text.splitlines()
    marker = lines[0][4:5] if lines and lines[0].lower().startswith("ptf ") else ""
    if not marker:
        raise ValueError("a template starts with the line ptf and its marker")
    out = []
    for i, line in enumerate(lines[1:]):
        start = line.find(marker)
        while start >= 0:
            end = line.find(marker, start + 1)
            if end < 0:
                raise ValueError(f"template line {i + 2}: a field without its closing "
                                 f"{marker}")
            out.append((Place("", i, start, end + 1), line[start + 1:end].strip()))
            start = line.find(marker, end + 1)
    return out


def field_value(value: float, width: int) -> str:
    """A value in a field of the given width, right-justified: as a plain decimal
    when one fits, else in exponent form (the program reads both in the files
    the templates are of)."""
    text = plain_decimal(value)
    for digits in range(width, -1, -1):
        if len(text) <= width:
            break
        text = f"{value:.{digits}E}"
    return text.rjust(width)


def fill_fields(text: str, values: dict) -> str:
    """The file a template gives, each field holding its parameter's value in
    the field's full width, as PEST writes it before every run."""
    lines = text.splitlines()[1:]
    for place, name in sorted(template_fields(text), key=lambda f: (f[0].line, -f[0].start)):
        line = lines[place.line]
        lines[place.line] = (line[:place.start] + field_value(values[name], place.end - place.start)
                             + line[place.end:])
    return "".join(line + "\n" for line in lines)


def _outside_fields(line: str, fields: list) -> list:
    """The parts of a line between its fields' columns."""
    parts, at = [], 0
    for place in sorted(fields, key=lambda p: p.start):
        parts.append(line[at:place.start])
        at = place.end
    return parts + [line[at:]]


def plain_fields(template_path: Path, target_path: Path):
    """Rewrites the values PEST wrote into the fields of a parameter-file template
    as plain decimals, the only numbers that file reads, each in its field's
    width where it fits. Raises ValueError, changing nothing, when a line of the
    file is not its template's line with a value in each field (the file was not
    written from the template), so that a value is never read across into
    another key."""
    template = template_path.read_text(encoding="latin-1")
    src = Lines(target_path)
    fields = template_fields(template)
    tpl_lines = template.splitlines()[1:]
    by_line = {}
    for place, name in fields:
        by_line.setdefault(place.line, []).append(place)
    for i, places in sorted(by_line.items()):
        line = src.get(i)
        if line is None or len(line) != len(tpl_lines[i]) or \
                _outside_fields(line, places) != _outside_fields(tpl_lines[i], places):
            raise ValueError(f"{target_path}, line {i + 1}: {line!r} is not the line of its "
                             f"template {template_path.name} with a value in each field "
                             f"({tpl_lines[i]!r}): write {target_path.name} from the template, "
                             "as PEST does before every run, and run the model command again")
    changes = {}
    for place, name in fields:
        text = src[place.line][place.start:place.end].strip()
        value = free_number(text) if len(text.split()) == 1 else None
        if value is None:
            raise ValueError(f"{target_path}, line {place.line + 1}: the value {text!r} "
                             f"of parameter {name} is not a number")
        plain = plain_decimal(value)
        changes[place] = plain.rjust(place.end - place.start)
    ending = "\n" if src.lines else ""
    target_path.write_text("\n".join(replace_words(src, changes)) + ending,
                           encoding="latin-1")


# ---------------------------------------------------------------- instructions

def _grid_index(path, series, t, dt, first):
    k = t / dt
    if abs(k - round(k)) > 1e-6 or round(k) < first:
        raise ValueError(f"{path}: observed {series.variable} at {t:g} min is not a time "
                         f"the program writes ({'0' if first == 0 else f'{dt:g}'}, "
                         f"{dt:g} min apart): give observations at those times")
    return int(round(k))


def obs_name(series, t: float) -> str:
    if series.scalar:
        return f"{FITTED[series.variable][1]}{series.element}"
    return f"{FITTED[series.variable][1]}{series.element}_{f'{t:g}'.replace('.', 'p')}"


def _instructions(header: list, rows: list, columns) -> str:
    """Instruction lines: the markers, then for every (row index after the last
    marker's line, name) a line advance and a fixed read."""
    lines, at = [f"pif {INSTRUCTION_MARK}", *header], 0
    for row, name in rows:
        lines.append(f"l{row - at} [{name}]{columns[0]}:{columns[1]}")
        at = row
    return "\n".join(lines) + "\n"


def _mark(text: str) -> str:
    return f"{INSTRUCTION_MARK}{text}{INSTRUCTION_MARK}"


def flow_instructions(path, series, dt, option, ident):
    """Reads the element's outflow (or sediment discharge) at the observed
    times from its hydrograph table: in its print-option-3 file (two heading
    lines, then the row of time 0) or in the output file (three lines under the
    table heading)."""
    rows = [(_grid_index(path, series, t, dt, 0), obs_name(series, t)) for t in series.times]
    sediment = series.variable == "sediment"
    if option == 3:
        return _instructions([], [(k + 3, n) for k, n in rows],
                             OPT3_SEDIMENT if sediment else OPT3_DISCHARGE)
    return _instructions([_mark(f" Plane Element {ident:4d}"), _mark("Elapsed Time")],
                         [(k + 3, n) for k, n in rows],
                         OUTPUT_SEDIMENT if sediment else OUTPUT_DISCHARGE)


def yield_instructions(series):
    """Reads the Out row of the element's sediment budget in the output file,
    a number in a field that a large value widens: read up to the blanks."""
    return (f"pif {INSTRUCTION_MARK}\n{_mark(f' Plane Element {series.element:4d}')}\n"
            f"{_mark(' Sediment budget:')}\n"
            f"l{BUDGET_OUT_ROW} {_mark('Out:')} !{obs_name(series, 0.0)}!\n")


def load_instructions(path, series, dt):
    """Reads the element's cumulative load at the observed times: its rows start
    three lines below its header, with the end of the first time step."""
    rows = [(_grid_index(path, series, t, dt, 1), obs_name(series, t)) for t in series.times]
    header = f"{INSTRUCTION_MARK}Plane Element{series.element:3d}{INSTRUCTION_MARK}"
    return _instructions([header], [(k + 2, n) for k, n in rows], MICROBIAL_LOAD)


# ---------------------------------------------------------------- control file

def _initial(base, p) -> float:
    """The base case's value, or the middle of the range when that lies outside."""
    if p.kind == "multiplier":
        value = base.multipliers[p.key]
    else:
        place = base.places[p.name]
        line = base.files[place.file].decode("latin-1").splitlines()[place.line]
        value = free_number(line[place.start:place.end])
    if p.low <= value <= p.high and (value > 0 or not p.log):
        return value
    return math.sqrt(p.low * p.high) if p.log else (p.low + p.high) / 2


def control_file(base, params, observations, io_pairs, command) -> str:
    """The PEST control file: every parameter in one group with relative
    derivative increments, each observation group weighted by 1 over the root
    mean square of its observed values so that flow and load start with a like
    share of the objective."""
    groups = sorted({g for _n, _v, g in observations})
    weights = {}
    for g in groups:
        values = np.array([v for _n, v, gg in observations if gg == g])
        rms = float(np.sqrt(np.mean(values ** 2))) if len(values) else 0.0
        weights[g] = 1.0 / rms if rms > 0 else 1.0
    ntpl = sum(1 for t, _ in io_pairs if t.endswith(".tpl"))
    lines = ["pcf", "* control data", "restart estimation",
             f"{len(params)} {len(observations)} 1 0 {len(groups)}",
             f"{ntpl} {len(io_pairs) - ntpl} single point 1 0 0",
             "5.0 2.0 0.3 0.03 10", "5.0 5.0 0.001", "0.1", "30 0.01 3 3 0.01 3", "1 1 1",
             "* parameter groups", "pars relative 0.01 0.0 switch 2.0 parabolic",
             "* parameter data"]
    for p in params:
        trans, limit = ("log", "factor") if p.log else ("none", "relative")
        lines.append(f"{p.name} {trans} {limit} {_initial(base, p)!r} {p.low!r} {p.high!r} "
                     "pars 1.0 0.0 1")
    lines += ["* observation groups", *groups, "* observation data"]
    lines += [f"{n} {v!r} {weights[g]!r} {g}" for n, v, g in observations]
    lines += ["* model command line", command, "* model input/output"]
    lines += [f"{a} {b}" for a, b in io_pairs]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- the case

def model_command(executable, param_templates) -> str:
    """model.sh: the program, the interpreter and the package of the host that
    wrote the case; where one is not there (an agent on another host), the one
    its variable names, the program else the one on the PATH."""
    package_root = Path(__file__).resolve().parent.parent
    args = ["-m", "sorvan2.model_run", "--executable", '"$exe"']
    for t in param_templates:
        args += ["--templates", shlex.quote(t)]
    return ("#!/bin/sh\n"
            "# The model command of this PEST case: runs the program in this folder,\n"
            "# exits 1 with the program's message when the run fails. On a host where\n"
            "# the program, the interpreter or the folder of the sorvan2 package are not\n"
            "# where they were when the case was written, set SORVAN2_EXE,\n"
            "# SORVAN2_PYTHON and SORVAN2_PYTHONPATH.\n"
            'case ${SORVAN2_EXE:-} in /*|"") ;; *) SORVAN2_EXE=$PWD/$SORVAN2_EXE ;; esac\n'
            'cd "$(dirname "$0")" || exit 1\n'
            f"exe={shlex.quote(str(executable))}\n"
            '[ -x "$exe" ] || exe=${SORVAN2_EXE:-$(command -v sorvan2)}\n'
            '[ -x "$exe" ] || {\n'
            '  echo "model.sh: the sorvan2 program was not found: set SORVAN2_EXE" >&2; exit 1; }\n'
            f"python={shlex.quote(sys.executable)}\n"
            '[ -x "$python" ] || python=${SORVAN2_PYTHON:-python3}\n'
            f"package={shlex.quote(str(package_root))}\n"
            '[ -d "$package/sorvan2" ] || package=${SORVAN2_PYTHONPATH:-}\n'
            'PYTHONPATH=$package${PYTHONPATH:+:$PYTHONPATH}\n'
            "export PYTHONPATH\n"
            'exec "$python" ' + " ".join(args) + " .\n")


def _hydrograph_file(base, ident):
    """The file that holds the element's hydrograph table and its print option."""
    for opt in base.elements:
        if opt.element_id == ident:
            if opt.print_option == 3:
                return opt.opt3_file, 3
            if opt.print_option in (2, 4):
                return base.run_lines[4], 2
    raise ValueError(f"element {ident} writes no hydrograph table: give it PR = 2 or 3 "
                     "to fit its outflow")


def write_case(base_dir, params, observed_path, pest_dir, executable, name="case") -> list:
    """Write the PEST case into pest_dir; returns the paths written. Nothing is
    written when the table or the observed file does not fit the base case."""
    base = prepare_base(base_dir, params)
    if base.rests:
        raise ValueError("the table varies SEDFRAC, whose values PEST cannot keep summing "
                         "to 1 (no parameter takes the rest): vary SEDSIZE, COHESION or "
                         "the multipliers, or fit SEDFRAC with sorvan2-calibrate")
    observed = read_observed_series(observed_path, base.element_ids[-1])
    for s in observed:
        if s.variable not in FITTED:
            warnings.warn(f"{observed_path}: column {s.variable}@{s.element} is left out of "
                          "the PEST case, which fits outflow and load_total only, and "
                          "sediment and sediment_yield (fit the concentration with "
                          "sorvan2-calibrate or sorvan2-uncertainty)",
                          stacklevel=2)
    series = [s for s in observed if s.variable in FITTED and len(s.times)]
    if not series:
        raise ValueError(f"{observed_path}: no outflow or load_total column with values, "
                         "nor sediment or sediment_yield (the columns PEST fits)")
    files = {f"{target}.tpl": (target, text)
             for target, text in sorted(templates(base, params).items())}
    observations = []
    for s in series:
        if s.variable in ("outflow", "sediment"):
            target, option = _hydrograph_file(base, s.element)
            text = flow_instructions(observed_path, s, base.time_step_min, option, s.element)
        elif s.scalar:
            if not may_carry_sediment(base, s.element):
                # its instructions would read the next plane's budget
                raise ValueError(f"{observed_path}: column {s.variable}@{s.element}: plane "
                                 f"{s.element} carries no sediment (no sediment key, no plane "
                                 "above, or a run without sediment): it writes no budget")
            target, text = base.run_lines[4], yield_instructions(s)
        else:
            target = base.run_lines[3]
            text = load_instructions(observed_path, s, base.time_step_min)
        files[f"{FITTED[s.variable][0]}{s.element}.ins"] = (target, text)
        observations += [(obs_name(s, t), float(v), FITTED[s.variable][0])
                         for t, v in zip(s.times, s.values)]
    pairs = [(name, target) for name, (target, _) in files.items()]
    par_templates = [n for n, t in pairs if t == base.par_file]
    files[MODEL_COMMAND] = (None, model_command(executable, par_templates))
    files[f"{name}.pst"] = (None, control_file(base, params, observations, pairs,
                                               f"./{MODEL_COMMAND}"))

    pest_dir = Path(pest_dir).resolve()
    initial = {p.name: _initial(base, p) for p in params}
    write_member(pest_dir, base, initial)
    # The files the first run reads as PEST writes them, from the templates:
    # the model command reads the values at the templates' fields.
    for file_name, (target, text) in files.items():
        if file_name.endswith(".tpl"):
            (pest_dir / target).write_text(fill_fields(text, initial), encoding="latin-1")
    written = []
    for file_name, (_, text) in files.items():
        path = pest_dir / file_name
        path.write_text(text, encoding="latin-1")
        written.append(path)
    (pest_dir / MODEL_COMMAND).chmod(0o755)
    return written[::-1]
