"""The posterior of observations the program made at known parameters with 5 %
noise: its 90 % intervals cover them; chains that stop go on to the same chain."""

import numpy as np
import pytest

import sorvan2
from sorvan2.calibrate import calibrate
from sorvan2.params import read_table
from sorvan2.uncertainty import parse_likelihood, sample_posterior

from conftest import make_tiny_run
from test_calibrate import PLACES, TABLE, TRUTH, synthetic_observations

emcee = pytest.importorskip("emcee")
LIKELIHOODS = ["logflow:flow2", "logconc:logconc1"]


@pytest.fixture(scope="module")
def noisy_case(tmp_path_factory, exe):
    """Outflow and outlet concentration with 5 % multiplicative noise, and the
    calibration of the table on them, where the walkers start."""
    root = tmp_path_factory.mktemp("posterior")
    base = make_tiny_run(root / "base")
    run = sorvan2.run(base, {PLACES[k]: v for k, v in TRUTH.items()}, executable=exe)
    clean = synthetic_observations(run, root / "clean.csv").read_text().splitlines()
    rng = np.random.default_rng(1)
    lines = ["time_min,outflow@2,outlet_conc@1"]
    for line in clean[1:]:
        t, q, c, _ = line.split(",")
        q, c = (float(v) * (1 + 0.05 * rng.standard_normal()) for v in (q, c))
        lines.append(f"{t},{q!r},{c!r}")
    observed = root / "observed.csv"
    observed.write_text("\n".join(lines) + "\n")
    (root / "table.csv").write_text(TABLE)
    params = read_table(root / "table.csv")
    best = calibrate(base, params, observed, ["nse:flow2", "rmse:logconc1"],
                     root / "cal.csv", exe, seed=2, popsize=8, maxiter=30, tol=1e-3,
                     workers=4).best
    return base, params, observed, best


def test_the_90_percent_intervals_cover_the_true_parameters(noisy_case, exe, tmp_path):
    base, params, observed, best = noisy_case
    res = sample_posterior(base, params, observed, LIKELIHOODS, tmp_path / "chain.h5", exe,
                           seed=4, walkers=12, steps=250, start=best, band_samples=20,
                           workers=4)
    lines = res.posterior_csv.read_text().splitlines()
    assert lines[0] == "parameter,mean,p5,p50,p95"
    bounds = {r.split(",")[0]: [float(v) for v in r.split(",")[2:5:2]] for r in lines[1:]}
    for name, value in TRUTH.items():
        low, high = bounds[name]
        assert low <= value <= high, (name, low, high)
    # The sampled error scales find the 5 % noise (about 0.05 in ln flow and
    # 0.02 in log10 concentration).
    assert 0.025 < bounds["sigma_flow2"][1] and bounds["sigma_flow2"][0] < 0.06
    assert 0.1 < res.acceptance < 0.7
    assert res.autocorr.shape == (5,)
    bands = res.bands_csv.read_text().splitlines()
    assert bands[0] == "series,time_min,p5,p50,p95,pred_p5,pred_p95"
    row = [r for r in bands if r.startswith("flow2,20,")][0].split(",")
    p5, p50, p95, lo, hi = map(float, row[2:])
    assert lo <= p5 <= p50 <= p95 <= hi
    assert res.figure.exists()


def test_a_stopped_sampler_goes_on_to_the_same_chain(noisy_case, exe, tmp_path):
    base, params, observed, best = noisy_case
    kw = dict(seed=9, walkers=10, start=best, band_samples=0, workers=2)
    whole = sample_posterior(base, params, observed, LIKELIHOODS, tmp_path / "a.h5", exe,
                             steps=30, **kw)
    sample_posterior(base, params, observed, LIKELIHOODS, tmp_path / "b.h5", exe, steps=12,
                     **kw)
    resumed = sample_posterior(base, params, observed, LIKELIHOODS, tmp_path / "b.h5", exe,
                               steps=30, resume=True, **kw)
    a = emcee.backends.HDFBackend(str(whole.chain_file), read_only=True)
    b = emcee.backends.HDFBackend(str(resumed.chain_file), read_only=True)
    assert b.iteration == 30
    np.testing.assert_array_equal(a.get_chain(), b.get_chain())


@pytest.mark.parametrize("text, message", [
    ("flow:logconc3", "is not KIND:SERIES"),
    ("logconc:flow3", "is not KIND:SERIES"),
    ("gauss:flow3", "is not KIND:SERIES"),
    ("flow:flow3=0", "sigma must be above 0"),
])
def test_likelihoods_that_are_not_understood(text, message):
    with pytest.raises(ValueError, match=message):
        parse_likelihood(text)
