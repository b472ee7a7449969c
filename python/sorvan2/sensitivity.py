"""Sobol sensitivity of a run's results to a parameter table: the Saltelli design
run as an ensemble (its members CSV, log and sidecar, resumable), then the first-
and total-order indices of every result column with bootstrap intervals, a table
of them and a bar chart."""

from __future__ import annotations

import csv
import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .design import power_of_two_note, scaled
from .ensemble import run_ensemble
from .member import RESULT_COLUMNS, failed
from .results_file import number, remove_if_empty
from .sobol import BOOTSTRAP, LEVEL, overlapping, saltelli_unit, sobol_indices, split_outputs

# Result columns analysed by default (besides the fit of observed series).
DEFAULT_OUTPUTS = ("outflow_volume", "peak_flow", "peak_time_min")
INDEX_COLUMNS = ["output", "parameter", "first", "first_low", "first_high",
                 "total", "total_low", "total_high", "base_points"]


@dataclass
class SensitivityResult:
    indices: dict          # output column -> sobol.Indices
    names: list            # parameter names, in table order
    members_csv: Path
    table_csv: Path
    figure: Path | None
    warnings: list         # texts for the user
    dropped: dict          # output column -> base points left out (a failed run)


def _outputs_of(rows, outputs, d):
    """Output column -> (fA, fB, fAB, base points dropped): a base point whose
    d + 2 runs are not all good and finite for that column is left out."""
    out = {}
    n = len(rows) // (d + 2)
    for column in outputs:
        y = np.array([number(r.get(column)) if not failed(r) else math.nan for r in rows])
        y = y.reshape(n, d + 2)
        good = np.all(np.isfinite(y), axis=1)
        fa, fb, fab = split_outputs(y[good].ravel(), d)
        out[column] = (fa, fb, fab, int(n - good.sum()))
    return out


# The measure of each observed series analysed by default, and of an observed
# total (the sediment yield).
DEFAULT_FIT = "kge2012"
DEFAULT_TOTAL_FIT = "relerr"


def fit_columns(columns) -> list:
    """The default measure of every observed series among a results file's
    columns: they follow the fixed result columns, and the message ends the
    row."""
    if RESULT_COLUMNS[-1] not in columns:
        return []
    after = columns[columns.index(RESULT_COLUMNS[-1]) + 1:-1]
    return [c for c in after if c.endswith(("_" + DEFAULT_FIT, "_" + DEFAULT_TOTAL_FIT))]


def write_indices(path: Path, names, indices: dict):
    with open(path, "w", newline="", encoding="utf-8") as fh:
        w = csv.writer(fh, lineterminator="\n")
        w.writerow(INDEX_COLUMNS)
        for column, ind in indices.items():
            for k, name in enumerate(names):
                w.writerow([column, name, *(repr(float(v)) for v in (
                    ind.first[k], *ind.first_ci[k], ind.total[k], *ind.total_ci[k])),
                    ind.base_points])


def run_sensitivity(base_dir, params, n: int, seed: int, output_csv, executable,
                    outputs=None, observed=None, bootstrap=BOOTSTRAP, figure=True,
                    **ensemble_options) -> SensitivityResult:
    """Run the Saltelli design of n base points over the table (n (d + 2)
    members, written to NAME_members.csv beside output_csv) and write the
    indices of every output column (default DEFAULT_OUTPUTS and the
    DEFAULT_FIT measure of every observed series) to output_csv (and a bar
    chart NAME.png).
    ensemble_options go to run_ensemble (workers, scheduler, resume, ...)."""
    params = list(params)
    d = len(params)
    output_csv = Path(output_csv).resolve()
    members_csv = output_csv.with_name(output_csv.stem + "_members.csv")
    unit = saltelli_unit(d, n, seed)
    values = scaled(params, unit)
    work = Path(ensemble_options.pop("workdir", None) or
                output_csv.with_name(output_csv.stem + "_runs"))
    result = run_ensemble(base_dir, params, len(values), seed, members_csv, executable,
                          design="saltelli", observed=observed, values=values,
                          workdir=work, **ensemble_options)
    remove_if_empty(work)
    columns = list(result.rows[0]) if result.rows else []
    outputs = list(outputs) if outputs else [*DEFAULT_OUTPUTS, *fit_columns(columns)]
    missing = [c for c in outputs if c not in columns]
    if missing:
        raise ValueError(f"no result column {', '.join(missing)}: the members give "
                         f"{', '.join(c for c in columns if c not in ('member', 'message'))}")
    notes, indices, dropped = [], {}, {}
    note = power_of_two_note(n)
    if note:
        notes.append(note)
    names = [p.name for p in params]
    for column, (fa, fb, fab, lost) in _outputs_of(result.rows, outputs, d).items():
        dropped[column] = lost
        if lost:
            notes.append(f"{column}: {lost} of {n} base points left out, as a run of "
                         "theirs failed (see the members' log)")
        if len(fa) < 2:
            notes.append(f"{column}: fewer than 2 base points with good runs: no indices")
            continue
        indices[column] = ind = sobol_indices(fa, fb, fab, bootstrap, LEVEL, seed)
        if not ind.variance > 0:
            notes.append(f"{column} does not vary over the table's ranges: its indices "
                         "are not defined")
            continue
        pairs = overlapping(names, ind)
        if pairs:
            notes.append(f"{column}: the {100 * LEVEL:.0f} % intervals of the total order of "
                         + ", ".join(f"{a} and {b}" for a, b in pairs)
                         + f" overlap: the sample of {n} base points is too small to "
                         f"rank them; try -n {4 * n}")
    write_indices(output_csv, names, indices)
    picture = None
    if figure and indices:
        from .sensitivity_plot import indices_figure

        picture = output_csv.with_suffix(".png")
        indices_figure(names, indices).savefig(picture)
    return SensitivityResult(indices, names, members_csv, output_csv, picture, notes,
                             dropped)
