"""Objectives against values worked out by hand, and observed files with gaps."""

import math

import pytest

from sorvan2.metrics import kge2009, kge2012, lognse, nse, objectives, pbias, rmse
from sorvan2.observed import read_observed_series

OBS = [1.0, 2.0, 3.0, 4.0]
SIM = [2.0, 3.0, 4.0, 5.0]  # OBS + 1


def test_linear_measures_by_hand():
    # Squared errors 4, observed variance sum 5: NSE 0.2. r 1, alpha 1, beta
    # 3.5/2.5 = 1.4: KGE 2009 1 - 0.4; gamma (s/3.5)/(s/2.5) = 5/7: KGE 2012
    # 1 - sqrt((2/7)^2 + 0.4^2). Bias 4 over a sum of 10; every error 1.
    assert nse(SIM, OBS) == pytest.approx(0.2)
    assert kge2009(SIM, OBS) == pytest.approx(0.6)
    assert kge2012(SIM, OBS) == pytest.approx(1 - math.sqrt((2 / 7) ** 2 + 0.16))
    assert pbias(SIM, OBS) == pytest.approx(40.0)
    assert pbias(OBS, SIM) == pytest.approx(-100 * 4 / 14)  # too little is negative
    assert rmse(SIM, OBS) == pytest.approx(1.0)
    # ln(x + 0.025) of both (0.025 = mean 2.5 / 100), NSE of those.
    assert lognse(SIM, OBS) == pytest.approx(0.283955, abs=1e-6)
    assert all(f(OBS, OBS) == pytest.approx(1.0) for f in (nse, kge2009, kge2012, lognse))


def test_kge_forms_differ_on_a_scaled_series():
    # sim = 2 obs: alpha 2 but gamma 1 (same coefficient of variation).
    sim = [2 * x for x in OBS]
    assert kge2009(sim, OBS) == pytest.approx(1 - math.sqrt(1 + 1))
    assert kge2012(sim, OBS) == pytest.approx(1 - 1.0)


def test_concentration_is_fitted_in_log_space():
    obs = [10.0, 100.0, 1000.0, 10000.0]
    sim = [10 * c for c in obs]  # a decade too high everywhere
    # log10(c + 27.775), 27.775 = mean 2777.5 / 100: NSE 0.0953398, RMSE 0.876998
    # decades (a decade less where the offset weighs on the smallest value).
    out = objectives(sim, obs, log_space=True)
    assert set(out) == {"nse", "kge2009", "kge2012", "rmse"}
    assert out["nse"] == pytest.approx(0.0953398, abs=1e-6)
    assert out["rmse"] == pytest.approx(0.876998, abs=1e-6)
    assert nse(sim, obs) < -100  # on the counts themselves the fit is hopeless


@pytest.mark.parametrize("obs,undefined", [
    ([2.0, 2.0, 2.0, 2.0], {"nse", "lognse", "kge2009", "kge2012"}),  # no variance
    ([0.0, 0.0, 0.0, 0.0], {"nse", "kge2009", "kge2012", "pbias", "lognse"}),  # no mean
])
def test_undefined_measures_are_nan(obs, undefined):
    out = objectives(SIM, obs)
    assert {name for name, v in out.items() if math.isnan(v)} == undefined
    assert math.isnan(kge2009([1.0] * 4, OBS))  # a constant simulation


def test_observed_gaps_are_skipped_and_counted(tmp_path):
    path = tmp_path / "obs.csv"
    path.write_text("time_min,outflow,load_total@1\n0,0.0,\n5,,10\n10,0.2,NA\n15,0.1,30\n")
    flow, load = read_observed_series(path, 3)
    assert (flow.variable, flow.element, flow.gaps) == ("outflow", 3, 1)
    assert flow.times.tolist() == [0, 10, 15] and flow.values.tolist() == [0.0, 0.2, 0.1]
    assert (load.element, load.gaps, load.times.tolist()) == (1, 2, [5, 15])
    assert flow.columns()[:2] == ["flow3_nse", "flow3_lognse"] and load.prefix == "load1"


@pytest.mark.parametrize("text,fragment", [
    ("time_min,outflow\n0,0\n5,abc\n", "row 3, column outflow: 'abc' is not a number"),
    ("time_min,outflow\n0,0\n0,1\n", "row 3: time '0' must be a number above"),
    ("time_min,outflow\n0,0\n,1\n", "row 3: time '' must be a number"),
    ("time_min,flow\n0,0\n5,1\n", "column 'flow' is not one of outflow, outlet_conc, load_total"),
    ("time_min,outflow@x\n0,0\n5,1\n", "'x' is not an element identifier"),
    ("time_min,outflow\n0,0\n5\n", "row 3: 1 cells, the heading has 2"),
])
def test_observed_errors_name_the_row(tmp_path, text, fragment):
    path = tmp_path / "obs.csv"
    path.write_text(text)
    with pytest.raises(ValueError) as err:
        read_observed_series(path, 1)
    assert fragment in str(err.value) and str(path) in str(err.value)
