"""A run directory as a whole: its run file, its output file, the hydrograph of
every element that wrote one (in the output file or in its own comma-separated
file) and the microbial output, tied to the element blocks of the parameter file."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from functools import cached_property
from pathlib import Path

from .fields import ParseError
from .hydro_csv import read_hydrograph_rows
from .microbial import microbial_budget, read_microbial_rows
from .output_file import OutputFile, read_output_file
from .run_error import RunError
from .run_files import (RUN_FILE, RunFile, read_element_options, read_microbial_modes,
                        read_run_file)


@dataclass
class RunResults:
    """What a run directory holds after a run.

    `output.elements` is the table of element blocks; `hydrographs` maps the
    element identifier to its hydrograph frame (print option 2 from the output
    file, option 3 from its own file; attrs["source"] says which); `microbial`
    maps the identifier of each microbial header to its rows;
    `transport` lists the identifiers of the elements whose microbial record asks
    for transport (mode other than 1); `lost_tables` names the elements whose
    option-3 file was replaced by a later element writing the same file.

    The frames are made (and pandas imported) when first asked for; without
    pandas, `hydrograph_tables` and `microbial_tables` hold the same tables
    as FloatRows (and `output` its values, see OutputFile)."""
    run_dir: Path
    run_file: RunFile
    output: OutputFile
    element_options: list   # ElementOptions of each element block, in file order
    hydrograph_tables: dict = field(default_factory=dict)
    microbial_tables: dict = field(default_factory=dict)
    transport: list = field(default_factory=list)
    lost_tables: list = field(default_factory=list)

    @cached_property
    def hydrographs(self) -> dict:
        return {ident: t.frame() for ident, t in self.hydrograph_tables.items()}

    @cached_property
    def microbial(self) -> dict:
        return {ident: t.frame() for ident, t in self.microbial_tables.items()}

    @property
    def units(self):
        return self.output.units

    @property
    def microbial_budget(self):
        """The microbial budget of every element as one table (microbial_budget)."""
        return microbial_budget(self.microbial)

    @property
    def sediment_budgets(self):
        """The sediment budget of every plane that carries sediment, or None."""
        return self.output.sediment_budgets

    @property
    def sediment_classes(self):
        """The class table of every plane that carries sediment, or None."""
        return self.output.sediment_classes

    @property
    def title(self):
        return self.output.header["title"].strip()


def _in_dir(run_dir: Path, name: str) -> Path:
    p = Path(name)
    return p if p.is_absolute() else run_dir / p


def load_run(run_dir, microbial=True) -> RunResults:
    """Read everything a finished run left in run_dir. Raises RunError when the
    output file tells that the run stopped (its fatal message, or no event
    summary), and ParseError naming the file and line when a file does not read
    as the program writes it, or when the output file and the parameter file do
    not describe the same elements."""
    run_dir = Path(run_dir)
    run = read_run_file(run_dir / RUN_FILE)
    out_path = _in_dir(run_dir, run.out_file)
    output = read_output_file(out_path)
    if output.fatal_error:
        raise RunError(f"{out_path}: the run stopped with \"{output.fatal_error}\"",
                       run_dir=run_dir)
    if output.summary_values is None:
        raise RunError(f"{out_path} ends before the event summary: the run stopped "
                       "early (its message is on the program's console)", run_dir=run_dir)
    par_path = _in_dir(run_dir, run.par_file)
    options = read_element_options(par_path)

    # Every element with a print option other than 0 writes a block, in order.
    blocks = output.element_rows
    writing = [e for e in options if e.print_option != 0]
    if len(blocks) != len(writing):
        raise ParseError(out_path, 0, f"{len(blocks)} element blocks, but the parameter "
                                      f"file {par_path} has {len(writing)} elements "
                                      "with a print option")
    for row, opt in zip(blocks, writing):
        if opt.element_id is not None and row["element_id"] != opt.element_id:
            raise ParseError(out_path, int(row["line"]),
                             f"block of element {row['element_id']} where the parameter "
                             f"file has element {opt.element_id}")

    results = RunResults(run_dir=run_dir, run_file=run, output=output,
                         element_options=options)
    results.hydrograph_tables.update(output.hydrograph_tables)
    # Option-3 files: an element writes its table to its FI file after its block,
    # and a later element naming the same file replaces it.
    ran = {opt.position for opt in writing[:len(blocks)]}
    last_writer = {}
    for opt in options:
        if opt.print_option == 3 and opt.position in ran and opt.opt3_file:
            if opt.opt3_file in last_writer:
                results.lost_tables.append(last_writer[opt.opt3_file].element_id)
            last_writer[opt.opt3_file] = opt
    by_id = {int(r["element_id"]): r for r in blocks}
    for name, opt in last_writer.items():
        path = _in_dir(run_dir, name)
        if not path.exists():
            raise ParseError(path, 0, f"the hydrograph file of element {opt.element_id} "
                                      "does not exist")
        row = by_id.get(opt.element_id)
        rate_defined = row is None or not math.isnan(row["peak_rate"])
        if opt.element_id in results.hydrograph_tables:
            raise ParseError(path, 0, f"element {opt.element_id} has two hydrograph tables")
        results.hydrograph_tables[opt.element_id] = read_hydrograph_rows(path, rate_defined)

    if microbial:
        mic_path = _in_dir(run_dir, run.mic_out_file)
        if mic_path.exists():
            results.microbial_tables = read_microbial_rows(mic_path)
            # the program matches the records to the elements by their IDs
            modes = dict(read_microbial_modes(_in_dir(run_dir, run.mic_par_file)))
            results.transport = [ident for ident in results.microbial_tables
                                 if modes.get(ident, 1) != 1]
    return results
