"""Parameter uncertainty: an emcee ensemble sampler over a parameter table with a
Gaussian likelihood of observed series (on flow, on log flow or on log
concentration, its error scale given or sampled with the parameters), every
walker's step a run of the program on the ensembles' backends; the chains in
emcee's HDF5 file, so that a stopped run goes on; then the posterior's
percentiles and 5-50-95 % bands of the simulated series around the observed.

The prior is uniform over each entry's range (in log space for log entries): the
sampler walks the unit cube of the table, and the error scale sigma of a
likelihood whose scale is sampled walks ln(sigma) over SIGMA_DECADES around the
spread of the observations."""

from __future__ import annotations

import math
import shutil
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .case import prepare_base, write_member
from .design import scaled
from .ensemble import _digest, program_version, usable_cpus
from .member import DEFAULT_TIMEOUT_S, MEMBER_THREADS, failed, run_program
from .metrics import LOG_OFFSET
from .observed import observed_for, simulated
from .params import check_table
from .results_file import Log, check_sidecar, remove_if_empty, side_paths
from .runner import MemberRunner

KINDS = {"flow": "outflow", "logflow": "outflow", "logconc": "outlet_conc"}
# The range of ln(sigma) of a sampled error scale: from 1e-3 to 10 times the
# spread of the observations in the likelihood's space.
SIGMA_DECADES = (-3.0, 1.0)
BAND_LEVELS = (5.0, 50.0, 95.0)
DEFAULT_WALKERS = 16
DEFAULT_BAND_SAMPLES = 100


@dataclass(frozen=True)
class Likelihood:
    kind: str                  # flow, logflow or logconc
    series: str                # prefix of the observed series: flow3, sed3, logconc3
    sigma: float | None = None  # the error scale, None when sampled

    def space(self, values, obs_mean):
        """Values in the likelihood's space (the offset of the log forms is a
        hundredth of the mean observed value, as the log measures take it)."""
        values = np.asarray(values, float)
        if self.kind == "flow":
            return values
        e = LOG_OFFSET * obs_mean
        return np.log(values + e) if self.kind == "logflow" else np.log10(values + e)

    def back(self, values, obs_mean):
        e = LOG_OFFSET * obs_mean
        if self.kind == "flow":
            return values
        return np.exp(values) - e if self.kind == "logflow" else 10.0 ** values - e


def parse_likelihood(text: str) -> Likelihood:
    """KIND:SERIES[=SIGMA], as flow:flow3, logflow:flow3=0.2, logconc:logconc3; the
    flow kinds also take a sediment discharge series, as flow:sed3."""
    spec, _, sigma = text.partition("=")
    kind, _, series = spec.strip().partition(":")
    kind, series = kind.strip().lower(), series.strip().lower()
    wants = ("logconc",) if kind == "logconc" else ("flow", "sed")
    want = next((w for w in wants if series.startswith(w)), "")
    if kind not in KINDS or not want or not series[len(want):].isdigit():
        raise ValueError(f"likelihood {text!r} is not KIND:SERIES[=SIGMA] with KIND flow, "
                         "logflow (series flowN, or sedN of the sediment discharge) or "
                         "logconc (series logconcN), N the element of the observed column")
    value = None
    if sigma:
        try:
            value = float(sigma)
        except ValueError:
            raise ValueError(f"likelihood {text!r}: sigma {sigma!r} is not a number") from None
        if not (math.isfinite(value) and value > 0):
            raise ValueError(f"likelihood {text!r}: sigma must be above 0")
    return Likelihood(kind, series, value)


class _Terms:
    """The likelihood terms with what each needs of its observed series."""

    def __init__(self, likelihoods, series, path):
        by_prefix = {s.prefix: s for s in series}
        self.terms = []
        for lk in likelihoods:
            s = by_prefix.get(lk.series)
            if s is None:
                raise ValueError(f"likelihood {lk.kind}:{lk.series}: {path} has no such "
                                 f"series (it has {', '.join(sorted(by_prefix)) or 'none'})")
            if len(s.values) < 2:
                raise ValueError(f"likelihood {lk.kind}:{lk.series}: fewer than 2 observed "
                                 "values")
            mean = float(np.mean(s.values))
            obs = lk.space(s.values, mean)
            spread = float(np.std(obs)) or float(np.mean(np.abs(obs))) or 1.0
            self.terms.append((lk, s, mean, obs, spread))

    @property
    def sampled(self):
        return [t for t in self.terms if t[0].sigma is None]

    def sigma_bounds(self):
        """The range of ln(sigma) of every sampled error scale."""
        low, high = (d * math.log(10.0) for d in SIGMA_DECADES)
        return [(math.log(spread) + low, math.log(spread) + high)
                for (_, _, _, _, spread) in self.sampled]

    def log_likelihood(self, row: dict, log_sigmas) -> float:
        if failed(row):
            return -math.inf
        total, k = 0.0, 0
        for lk, s, mean, obs, _ in self.terms:
            if lk.sigma is None:
                sigma = math.exp(log_sigmas[k])
                k += 1
            else:
                sigma = lk.sigma
            sse = self._sse(lk, row, obs)
            if not math.isfinite(sse):
                return -math.inf
            n = len(obs)
            total += -0.5 * n * math.log(2 * math.pi * sigma ** 2) - sse / (2 * sigma ** 2)
        return total

    def fitted_log_sigmas(self, row: dict):
        """ln of the error scale that fits a run best, sqrt(sse / n), of every
        sampled scale (None where the run did not fit)."""
        out = []
        for lk, _, _, obs, spread in self.sampled:
            sse = self._sse(lk, row, obs) if not failed(row) else math.nan
            out.append(0.5 * math.log(max(sse, 1e-30) / len(obs)) if math.isfinite(sse)
                       else None)
        return out

    @staticmethod
    def _sse(lk, row, obs) -> float:
        """The sum of squared residuals in the likelihood's space, from the
        member's fit: n rmse^2, or for log flow (1 - lognse) times the
        observations' own sum of squares about their mean."""
        n = len(obs)
        try:
            if lk.kind == "logflow":
                return (1.0 - float(row[f"{lk.series}_lognse"])) * float(
                    np.sum((obs - obs.mean()) ** 2))
            return n * float(row[f"{lk.series}_rmse"]) ** 2
        except (KeyError, TypeError, ValueError):
            return math.nan


class _Posterior:
    """ln p of walkers (rows of unit-cube coordinates, then the ln sigmas),
    their runs a batch at a time on the backend."""

    def __init__(self, params, terms, multipliers, runner, log):
        self.params, self.names = params, [p.name for p in params]
        self.terms, self.multipliers = terms, multipliers
        self.runner, self.log = runner, log
        self.bounds = terms.sigma_bounds()
        self.runs = 0

    def inside(self, x) -> bool:
        d = len(self.params)
        if np.any(x[:d] < 0) or np.any(x[:d] > 1):
            return False
        return all(lo <= v <= hi for v, (lo, hi) in zip(x[d:], self.bounds))

    def __call__(self, xs):
        xs = np.atleast_2d(xs)
        d = len(self.params)
        out = np.full(len(xs), -np.inf)
        todo = [k for k, x in enumerate(xs) if self.inside(x)]
        if not todo:
            return out
        values = scaled(self.params, xs[todo, :d])
        members = [(k + 1, {**self.multipliers, **v}) for k, v in zip(todo, values)]
        for row in self.runner.rows(members):
            k = row["member"] - 1
            out[k] = self.terms.log_likelihood(row, xs[k, d:])
            self.runs += 1
        self.log.write(f"{len(todo)} walkers run, {int(np.isfinite(out).sum())} with a fit")
        return out


@dataclass
class UncertaintyResult:
    chain_file: Path
    names: list                # parameters, then sigma_<series> of sampled scales
    samples: np.ndarray        # the posterior sample (after burn-in, thinned), values
    acceptance: float          # mean acceptance fraction of the walkers
    autocorr: np.ndarray       # integrated autocorrelation time of each coordinate
    burn: int
    thin: int
    posterior_csv: Path
    bands_csv: Path | None
    figure: Path | None
    notes: list


def _start(rng, nwalkers, d, bounds, start=None, log_sigmas=None):
    """Walkers drawn from the prior, or in a small ball around a start point
    (unit-cube coordinates) and the error scales that fit it."""
    x = rng.random((nwalkers, d + len(bounds)))
    for j, (lo, hi) in enumerate(bounds):
        x[:, d + j] = lo + (hi - lo) * x[:, d + j]
    if start is None:
        return x
    x[:, :d] = np.clip(np.asarray(start) + 0.01 * rng.standard_normal((nwalkers, d)),
                       0.0, 1.0)
    for j, (value, (lo, hi)) in enumerate(zip(log_sigmas or [], bounds)):
        if value is not None:
            x[:, d + j] = np.clip(value + 0.05 * rng.standard_normal(nwalkers), lo, hi)
    return x


def _start_scales(runner, params, terms, multipliers, start):
    """The error scales that fit the start point, from one run of it."""
    values = scaled(params, [_unit(params, start)])[0]
    row = next(iter(runner.rows([(1, {**multipliers, **values})])))
    return terms.fitted_log_sigmas(row)


def _unit(params, values: dict):
    """A dict of parameter values as unit-cube coordinates of the table."""
    out = []
    for p in params:
        v = float(values[p.name])
        if p.log:
            out.append((math.log(v) - math.log(p.low)) / (math.log(p.high) - math.log(p.low)))
        else:
            out.append((v - p.low) / (p.high - p.low) if p.high > p.low else 0.5)
    return np.clip(out, 0.0, 1.0)


def _values_of(params, terms, x) -> np.ndarray:
    d = len(params)
    vals = np.array([[r[p.name] for p in params] for r in scaled(params, x[:, :d])])
    return np.column_stack([vals, np.exp(x[:, d:])]) if x.shape[1] > d else vals


def _write_posterior(path, names, samples):
    lines = ["parameter,mean,p5,p50,p95"]
    for j, name in enumerate(names):
        col = samples[:, j]
        p5, p50, p95 = np.percentile(col, BAND_LEVELS)
        lines.append(f"{name},{float(np.mean(col))!r},{float(p5)!r},{float(p50)!r},"
                     f"{float(p95)!r}")
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def sample_posterior(base_dir, params, observed, likelihoods, chain_file, executable, *,
                     seed, walkers=DEFAULT_WALKERS, steps=500, start=None,
                     band_samples=DEFAULT_BAND_SAMPLES, workers=None, scheduler=None,
                     chunk=None, timeout=DEFAULT_TIMEOUT_S, resume=False,
                     progress=False) -> UncertaintyResult:
    """Run `walkers` walkers for `steps` steps (a resumed run the steps that are
    left), then write the posterior's percentiles (NAME_posterior.csv) and, with
    band_samples > 0, the bands of the simulated series (NAME_bands.csv) and
    their figure (NAME_bands.png) beside the chain file NAME.h5. start: a dict
    of parameter values (e.g. a calibration's best) the walkers start around."""
    import emcee

    params = list(params)
    check_table(params)
    likelihoods = [lk if isinstance(lk, Likelihood) else parse_likelihood(lk)
                   for lk in likelihoods]
    if not likelihoods:
        raise ValueError("give at least one likelihood (KIND:SERIES, e.g. logflow:flow3)")
    base = prepare_base(base_dir, params)
    # a yield is a total, not a series a Gaussian error walks along
    series = [s for s in observed_for(observed, base) if not s.scalar]
    terms = _Terms(likelihoods, series, observed)
    d, k = len(params), len(terms.sampled)
    if walkers < 2 * (d + k) or walkers % 2:
        raise ValueError(f"{walkers} walkers: the sampler needs an even number of at least "
                         f"{2 * (d + k)} (twice the {d + k} sampled coordinates)")
    chain_file = Path(chain_file).resolve()
    if chain_file.suffix != ".h5":
        raise ValueError(f"{chain_file}: the chains go to an HDF5 file NAME.h5")
    exe = str(Path(executable).resolve())
    log_path, meta_path = side_paths(chain_file)
    meta = {"program": program_version(exe), "base": str(Path(base_dir).resolve()),
            "base_sha256": _digest(base.files), "seed": seed, "walkers": walkers,
            "parameters": [p.as_dict() for p in params],
            "likelihoods": [lk.__dict__ for lk in likelihoods],
            "observed": str(Path(observed).resolve())}
    if not resume and chain_file.exists():
        chain_file.unlink()
    check_sidecar(meta_path, meta, resume)
    log = Log(log_path)
    work = chain_file.with_name(chain_file.stem + "_runs")
    task = {"base": base, "workdir": str(work), "executable": exe,
            "timeout": float(timeout), "observed": series, "keep": False}
    names = [p.name for p in params] + [f"sigma_{t[0].series}" for t in terms.sampled]
    backend = emcee.backends.HDFBackend(str(chain_file))
    with MemberRunner(task, workers, scheduler, chunk) as runner:
        posterior = _Posterior(params, terms, base.multipliers, runner, log)
        sampler = emcee.EnsembleSampler(walkers, d + k, posterior, vectorize=True,
                                        backend=backend)
        done = backend.iteration if resume and chain_file.exists() else 0
        initial = None
        if not done:
            backend.reset(walkers, d + k)
            sampler.random_state = np.random.RandomState(seed).get_state()
            unit = scales = None
            if start is not None:
                unit = _unit(params, start)
                scales = _start_scales(runner, params, terms, base.multipliers, start)
            initial = _start(np.random.default_rng(seed), walkers, d, terms.sigma_bounds(),
                             unit, scales)
        log.write(f"{done} of {steps} steps in {chain_file.name}; sampling the rest")
        if steps > done:
            sampler.run_mcmc(initial, steps - done, progress=progress)
    remove_if_empty(work)
    return _summarise(sampler, params, terms, names, chain_file, base, exe, timeout,
                      series, band_samples, workers, seed)


def _summarise(sampler, params, terms, names, chain_file, base, exe, timeout, series,
               band_samples, workers, seed) -> UncertaintyResult:
    notes = []
    tau = sampler.get_autocorr_time(tol=0)
    steps = sampler.iteration
    if steps < 50 * float(np.max(tau)):
        notes.append(f"the chains are {steps} steps long, less than 50 autocorrelation "
                     f"times ({float(np.max(tau)):.1f} steps): run more steps (--resume "
                     "with a larger --steps) before trusting the intervals")
    burn = min(int(2 * float(np.max(tau))), steps // 2)
    thin = max(1, int(0.5 * float(np.min(tau))))
    chain = sampler.get_chain(discard=burn, thin=thin, flat=True)
    logp = sampler.get_log_prob(discard=burn, thin=thin, flat=True)
    chain = chain[np.isfinite(logp)]
    samples = _values_of(params, terms, chain)
    acceptance = float(np.mean(sampler.acceptance_fraction))
    if not 0.1 <= acceptance <= 0.7:
        notes.append(f"the mean acceptance fraction is {acceptance:.2f}, outside 0.1-0.7: "
                     "the walkers mix poorly (try a narrower table or more walkers)")
    posterior_csv = chain_file.with_name(chain_file.stem + "_posterior.csv")
    _write_posterior(posterior_csv, names, samples)
    bands_csv = figure = None
    if band_samples > 0 and len(chain):
        from .uncertainty_bands import draw_bands

        rng = np.random.default_rng(seed)
        pick = chain[rng.integers(0, len(chain), min(band_samples, len(chain)))]
        bands_csv, figure = draw_bands(chain_file, params, terms, pick, base, exe, timeout,
                                       series, workers or usable_cpus())
    return UncertaintyResult(chain_file, names, samples, acceptance, np.asarray(tau), burn,
                             thin, posterior_csv, bands_csv, figure, notes)


def simulate_series(task) -> dict:
    """One posterior sample run in its own folder: variable and element of
    every observed series -> (times, simulated values). Runs in a worker."""
    from .run import load_run

    run_dir = Path(task["dir"])
    write_member(run_dir, task["base"], task["values"])
    status, message = run_program(task["executable"], run_dir, task["timeout"],
                                  MEMBER_THREADS)
    if status != 0:
        return {"error": message}
    run = load_run(run_dir, microbial=any(v != "outflow" for v, _ in task["series"]))
    out = {key: simulated(run, *key) for key in task["series"]}
    shutil.rmtree(run_dir, ignore_errors=True)
    return out


def run_samples(tasks, workers):
    with ProcessPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(simulate_series, tasks))
