"""The closed forms of the validation report, checked against their own
equations (the report itself runs in the test `validation`)."""

import math

import pytest

from sorvan2.validation import infiltration as inf
from sorvan2.validation import kinematic as kw

K, B = 10.0, 30.0          # mm/h, mm


@pytest.mark.parametrize("t", [0.05, 1.0, 7.5])
def test_green_ampt_ponded_depth_satisfies_its_implicit_equation(t):
    f = inf.ponded_depth(inf.GREEN_AMPT, K, B, t)
    assert K * t == pytest.approx(f - B * math.log1p(f / B), rel=1e-10)


@pytest.mark.parametrize("law", inf.LAWS, ids=lambda law: law.name)
def test_infiltrability_equals_the_rain_at_ponding_and_the_curve_joins_there(law):
    rain = 3.0 * K
    tp = inf.ponding_time(law, K, B, rain)
    assert law.capacity(rain * tp / B) * K == pytest.approx(rain, rel=1e-12)
    assert inf.rain_depth(law, K, B, rain, tp) == pytest.approx(rain * tp, rel=1e-12)
    # after ponding the depth grows at the infiltrability, less than the rain
    h = 1e-6
    f1, f2 = (inf.rain_depth(law, K, B, rain, tp + d) for d in (h, 2 * h))
    assert (f2 - f1) / h == pytest.approx(law.capacity(f1 / B) * K, rel=1e-4)
    assert (f2 - f1) / h < rain


def test_three_parameter_lies_between_its_limits_and_tends_to_them():
    for t in (0.5, 3.0):
        ga, sp, tp = (inf.rain_depth(law, K, B, 3 * K, t) for law in
                      (inf.GREEN_AMPT, inf.SMITH_PARLANGE, inf.THREE_PARAMETER))
        assert sp < tp < ga
        near_ga = inf.rain_depth(inf.Law("g", 1e-6), K, B, 3 * K, t)
        near_sp = inf.rain_depth(inf.Law("s", 1 - 1e-6), K, B, 3 * K, t)
        assert near_ga == pytest.approx(ga, rel=1e-5) and near_sp == pytest.approx(sp, rel=1e-5)


def test_drive_from_a_dry_soil_is_g_and_from_saturation_zero():
    s = inf.published("loam", 0.2)
    assert inf.capillary_drive_from(s.theta_r, s.g, s.lam, s.theta_s, s.theta_r) == pytest.approx(s.g)
    assert inf.capillary_drive_from(s.theta_s, s.g, s.lam, s.theta_s, s.theta_r) == pytest.approx(0.0, abs=1e-9)


L, ALPHA, RAIN, RAIN_END = 100.0, kw.manning_alpha(0.01, 0.05), 50.0 / 3.6e6, 3600.0


def test_kinematic_wave_reaches_equilibrium_i_l_at_te_and_keeps_it_to_the_end_of_rain():
    te = kw.equilibrium_time(L, ALPHA, RAIN)
    assert kw.outflow(te, L, ALPHA, RAIN, RAIN_END) == pytest.approx(RAIN * L, rel=1e-12)
    assert kw.outflow(0.5 * te, L, ALPHA, RAIN, RAIN_END) < RAIN * L
    assert kw.outflow(RAIN_END, L, ALPHA, RAIN, RAIN_END) == pytest.approx(RAIN * L, rel=1e-12)
    assert kw.outflow(RAIN_END + 1e-6, L, ALPHA, RAIN, RAIN_END) == pytest.approx(RAIN * L, rel=1e-6)


def test_kinematic_wave_volume_is_the_rain_volume():
    rain_volume = RAIN * L * RAIN_END
    # at the end of the rain: what left plus what the plane holds
    out = kw.outflow_volume(RAIN_END, L, ALPHA, RAIN, RAIN_END)
    assert out + kw.equilibrium_storage(L, ALPHA, RAIN) == pytest.approx(rain_volume, rel=1e-12)
    # long after it: all of it has left
    late = kw.outflow_volume(RAIN_END + 3e5, L, ALPHA, RAIN, RAIN_END, steps=60000)
    assert late == pytest.approx(rain_volume, rel=1e-5)
