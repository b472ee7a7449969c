"""Calibration: a global search of the parameter table's ranges for the best fit
to observed series, by SciPy's differential evolution, every candidate a run of
the program on the ensembles' backends (a local process pool or a Dask
cluster); optionally polished by a bounded Nelder-Mead search from the best.

Every evaluation is appended to the evaluation log (NAME_evals.csv) as it
finishes. A search that was stopped goes on with resume: it runs again from the
same seed (the population is evaluated a generation at a time, so the path
depends on the seed and the values alone), and every candidate the log already
holds is served from it instead of being run."""

from __future__ import annotations

import math
import shutil
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from .case import prepare_base
from .design import DIGITS, scaled
from .ensemble import _digest, program_version
from .member import DEFAULT_TIMEOUT_S, failed, run_member
from .metrics import LINEAR, LOG10, YIELD
from .observed import observed_for
from .params import check_table
from .results_file import Log, ResultsFile, check_sidecar, number, remove_if_empty, side_paths
from .runner import MemberRunner

# Efficiencies (1 is a perfect fit) and the other measures, as losses to
# minimise: 1 - efficiency, |percent bias| / 100, the RMSE itself.
EFFICIENCIES = ("nse", "lognse", "kge2009", "kge2012")
# The loss of a candidate whose run failed or whose fit is not defined: worse
# than any fit, finite so that the search's arithmetic stays finite.
FAILED_LOSS = 1.0e6
DEFAULT_POPSIZE = 15
DEFAULT_MAXITER = 100


@dataclass(frozen=True)
class Objective:
    measure: str       # nse, lognse, kge2009, kge2012, pbias, rmse; relerr of a yield
    series: str        # prefix of an observed series: flow3, logconc3, load3, sed3, yield3
    weight: float = 1.0

    @property
    def column(self) -> str:
        return f"{self.series}_{self.measure}"

    def loss(self, value: float) -> float:
        if not math.isfinite(value):
            return FAILED_LOSS
        if self.measure in EFFICIENCIES:
            return 1.0 - value
        if self.measure == "pbias":
            return abs(value) / 100.0
        if self.measure == "relerr":
            return abs(value)
        return value


def parse_objective(text: str) -> Objective:
    """MEASURE:SERIES[=WEIGHT], as kge2012:flow3, nse:logconc3=0.5, kge2012:sed3
    or relerr:yield3."""
    spec, _, weight = text.partition("=")
    measure, _, series = spec.strip().partition(":")
    measure, series = measure.strip().lower(), series.strip().lower()
    measures = (LOG10 if series.startswith("logconc") else
                YIELD if series.startswith("yield") else LINEAR)
    if measure not in measures or not series:
        raise ValueError(f"objective {text!r} is not MEASURE:SERIES[=WEIGHT] with a "
                         f"measure of {', '.join(measures)} and a series such as flow3, "
                         "load3, logconc3, sed3 or yield3 (variable and element of an "
                         "observed column)")
    try:
        w = float(weight) if weight else 1.0
    except ValueError:
        raise ValueError(f"objective {text!r}: weight {weight!r} is not a number") from None
    if not (math.isfinite(w) and w > 0):
        raise ValueError(f"objective {text!r}: the weight must be above 0")
    return Objective(measure, series, w)


def total_loss(row: dict, objectives) -> float:
    """The weighted sum of the objectives' losses of a member's row."""
    if failed(row):
        return FAILED_LOSS * sum(o.weight for o in objectives)
    return sum(o.weight * o.loss(number(row.get(o.column))) for o in objectives)


def _key(values: dict, names) -> tuple:
    """A candidate as the log keys it: its values at the digits members run."""
    return tuple(f"{float(values[n]):.{DIGITS}g}" for n in names)


def evaluation_log(path: Path, names, columns) -> ResultsFile:
    """One CSV row per evaluation (its number first), appended as it
    finishes; a last line cut short by a stop is left out on resume."""
    return ResultsFile(path, ["evaluation", *names, *columns, "loss", "message"])


def logged(log: ResultsFile, names) -> dict:
    """The evaluations of the log by candidate (see _key)."""
    return {_key(r, names): r for r in log.read().values()}


@dataclass
class CalibrationResult:
    best: dict                 # parameter name -> value
    loss: float
    fit: dict                  # every fit column of the best run -> value
    evaluations: int           # run by this call
    served: int                # taken from the log
    best_dir: Path             # the best run's files
    log_csv: Path
    history: list = field(default_factory=list)   # best loss after each generation


class _Search:
    """The objective of the search over the unit cube, evaluated a population
    at a time on the backend, with the log as its memory."""

    def __init__(self, params, objectives, multipliers, log, known, runner):
        self.params, self.names = params, [p.name for p in params]
        self.objectives, self.multipliers = objectives, multipliers
        self.log, self.known, self.runner = log, known, runner
        self.count = len(known)
        self.ran = self.served = 0
        self.best = (math.inf, None)

    def values(self, x) -> dict:
        return scaled(self.params, np.atleast_2d(np.clip(x, 0.0, 1.0)))[0]

    def _record(self, values, row):
        self.count += 1
        loss = total_loss(row, self.objectives)
        entry = {"evaluation": self.count, **values, **row, "loss": loss,
                 "message": row.get("message") or ""}
        self.known[_key(values, self.names)] = self.log.append(entry)
        self.ran += 1

    def evaluate(self, xs) -> list:
        """The loss of every candidate of xs, running those the log lacks."""
        cands = [self.values(x) for x in xs]
        todo, seen = [], set()
        for k, v in enumerate(cands):
            key = _key(v, self.names)
            if key not in self.known and key not in seen:
                seen.add(key)
                todo.append((k + 1, {**self.multipliers, **v}))
        if todo:
            by_key = {_key(v, self.names): v for _, v in todo}
            for row in self.runner.rows(todo):
                values = {n: row[n] for n in self.names}
                self._record(by_key[_key(values, self.names)], row)
        self.served += len(cands) - len(todo)
        losses = [number(self.known[_key(v, self.names)]["loss"]) for v in cands]
        for v, loss in zip(cands, losses):
            if loss < self.best[0]:
                self.best = (loss, v)
        return losses

    def __call__(self, x) -> float:
        return self.evaluate([x])[0]

    def map(self, func, xs):
        """The population's losses, as differential evolution's `workers`."""
        return self.evaluate(list(xs))


def _meta(base_dir, base, params, objectives, series_path, seed, settings, exe):
    return {"program": program_version(exe), "base": str(Path(base_dir).resolve()),
            "base_sha256": _digest(base.files), "seed": seed,
            "parameters": [p.as_dict() for p in params],
            "objectives": [o.__dict__ for o in objectives],
            "observed": str(Path(series_path).resolve()), "search": settings}


def _check_objectives(objectives, series, path):
    have = {s.prefix for s in series}
    for o in objectives:
        if o.series not in have:
            raise ValueError(f"objective {o.measure}:{o.series}: {path} has no such "
                             f"series (it has {', '.join(sorted(have)) or 'none'})")


def _best_run(work_dir: Path, best_dir: Path, base, values, exe, timeout, series):
    """The best candidate run once more, its files kept in best_dir."""
    row = run_member({"member": 0, "values": {**base.multipliers, **values}, "base": base,
                      "workdir": str(work_dir), "executable": exe, "timeout": timeout,
                      "observed": series, "keep": True})
    if best_dir.exists():
        shutil.rmtree(best_dir)
    (work_dir / "member_0000").rename(best_dir)
    return row


def calibrate(base_dir, params, observed, objectives, output_csv, executable, *, seed,
              popsize=DEFAULT_POPSIZE, maxiter=DEFAULT_MAXITER, tol=0.01, polish=0,
              workers=None, scheduler=None, chunk=None, timeout=DEFAULT_TIMEOUT_S,
              resume=False, progress=None) -> CalibrationResult:
    """Search the table's ranges for the parameters that minimise the weighted
    losses of the objectives (Objective or MEASURE:SERIES[=WEIGHT] texts)
    against the observed file. Writes the evaluation log NAME_evals.csv, the
    log NAME.log, the sidecar NAME.json and the best parameters and fit
    (output_csv), and keeps the best run's files in NAME_best/. polish: at
    most this many further evaluations of a bounded Nelder-Mead search from
    the best candidate (0: none)."""
    from scipy.optimize import differential_evolution, minimize

    params = list(params)
    check_table(params)
    objectives = [o if isinstance(o, Objective) else parse_objective(o) for o in objectives]
    if not objectives:
        raise ValueError("give at least one objective (MEASURE:SERIES, e.g. kge2012:flow3)")
    base = prepare_base(base_dir, params)
    series = observed_for(observed, base)
    _check_objectives(objectives, series, observed)
    exe = str(Path(executable).resolve())
    output_csv = Path(output_csv).resolve()
    out_dir = output_csv.with_name(output_csv.stem + "_runs")
    log_path, meta_path = side_paths(output_csv)
    settings = {"popsize": popsize, "maxiter": maxiter, "tol": tol, "polish": polish}
    check_sidecar(meta_path, _meta(base_dir, base, params, objectives, observed, seed,
                                   settings, exe), resume)
    fit_cols = [c for s in series for c in s.columns()]
    evals = evaluation_log(output_csv.with_name(output_csv.stem + "_evals.csv"),
                           [p.name for p in params], fit_cols)
    known = logged(evals, [p.name for p in params]) if resume else {}
    evals.start(resume)
    log = Log(log_path)
    log.write(f"calibration of {len(params)} parameters, seed {seed}; "
              f"{len(known)} evaluations in the log")
    task = {"base": base, "workdir": str(out_dir), "executable": exe,
            "timeout": float(timeout), "observed": series, "keep": False}
    history = []

    def generation(xk, convergence):
        history.append(search.best[0])
        log.write(f"generation {len(history)}: best loss {search.best[0]:.6g}, "
                  f"{search.ran} runs, {search.served} served from the log")
        if progress is not None:
            print(f"generation {len(history)}: best loss {search.best[0]:.6g} "
                  f"({search.ran} runs, {search.served} from the log)", file=progress)

    with MemberRunner(task, workers, scheduler, chunk) as runner:
        search = _Search(params, objectives, base.multipliers, evals, known, runner)
        de = differential_evolution(search, [(0.0, 1.0)] * len(params), seed=seed,
                                    popsize=popsize, maxiter=maxiter, tol=tol,
                                    updating="deferred", workers=search.map, polish=False,
                                    init="latinhypercube", callback=generation)
        if polish > 0:
            minimize(search, de.x, method="Nelder-Mead", bounds=[(0.0, 1.0)] * len(params),
                     options={"maxfev": polish, "xatol": 1e-4, "fatol": 1e-6})
    best_loss, best = search.best
    best_dir = output_csv.with_name(output_csv.stem + "_best")
    row = _best_run(out_dir, best_dir, base, best, exe, timeout, series)
    remove_if_empty(out_dir)
    fit = {c: number(row.get(c)) for c in fit_cols}
    _write_best(output_csv, best, best_loss, fit, objectives)
    log.write(f"finished: best loss {best_loss:.6g} at " +
              ", ".join(f"{k} = {v:g}" for k, v in best.items()))
    return CalibrationResult(best, best_loss, fit, search.ran, search.served, best_dir,
                             evals.path, history)


def _write_best(path: Path, best, loss, fit, objectives):
    """The best parameters, the loss and the fit of every measure, one per row."""
    lines = ["quantity,value"]
    lines += [f"{k},{v!r}" for k, v in best.items()]
    lines.append(f"loss,{loss!r}")
    lines += [f"{k},{v!r}" for k, v in fit.items()]
    lines.append("objectives," + " ".join(f"{o.measure}:{o.series}={o.weight:g}"
                                          for o in objectives))
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
