"""The measures of the convergence section: the monotone approach to a limit,
and the kinematic wave's closed form for a rain that stops before equilibrium
(the section itself runs in the test `validation`)."""

import math

import pytest

from sorvan2.validation import kinematic as kw
from sorvan2.validation import refinement as rf


@pytest.mark.parametrize("values, resolutions, excursion", [
    ([10.0, 9.0, 8.5, 8.25], None, 0.0),              # from above, each closer
    ([7.0, 7.9, 8.0], None, 0.0),                      # from below
    ([8.2, 8.002, 8.0], None, 0.0),                    # the last but one within 0.1 %
    ([9.0, 7.0, 8.0], None, 100 * (1.0 - 0.008) / 8),  # crosses the limit: 1 beyond the band
    ([8.5, 9.0, 8.0], None, 100 * 0.5 / 8),            # moves away by 0.5
    ([14.0, 14.5, 14.25, 14.375], [1.0, 0.5, 0.25, 0.125], 0.0),   # a time within its step
    ([10.0, float("nan"), 8.0], None, math.nan),
])
def test_excursion_is_how_far_the_values_leave_a_monotone_approach(values, resolutions, excursion):
    e = rf.excursion(values, resolutions)
    if math.isnan(excursion):
        assert math.isnan(e)
    else:
        assert e == pytest.approx(excursion, abs=1e-12)


def test_last_change_is_the_last_move_beyond_the_resolution_in_percent():
    assert rf.last_change([10.0, 9.0, 8.0]) == pytest.approx(12.5)
    assert rf.last_change([20.0, 20.25], resolution=0.25) == 0.0


@pytest.mark.parametrize("values, resolution, growth", [
    ([10.0, 9.0, 8.5, 8.25], 0.0, 0.0),              # first order: each change half the one before
    ([9.9, 9.889, 9.885, 9.878], 0.0, 0.0),          # the last change grows but lies within 0.1 %
    ([6.79, 6.791, 6.80, 6.82], 0.0, 100 * 0.011 / 6.82),    # drifts: 0.02 after 0.009
    ([14.0, 14.25, 14.75], 0.5, 0.0),                # a time moving by its step
    ([8.0, 9.0], 0.0, 0.0),                          # no change before the last to compare with
])
def test_growth_is_how_much_the_last_refinement_moved_more_than_the_one_before(values, resolution, growth):
    assert rf.growth(values, resolution) == pytest.approx(growth, abs=1e-12)


L, ALPHA, RAIN = 100.0, kw.manning_alpha(0.002, 0.4), 15.0 / 3.6e6
RAIN_END = 1200.0


def test_a_short_rain_keeps_the_outlet_depth_until_the_top_characteristic_arrives():
    assert kw.equilibrium_time(L, ALPHA, RAIN) > RAIN_END
    q_end = ALPHA * (RAIN * RAIN_END) ** kw.M_MANNING
    # the characteristic from the top at time 0 carries the depth i tr
    arrive = RAIN_END + (L - q_end / RAIN) / (ALPHA * kw.M_MANNING * (RAIN * RAIN_END) ** (kw.M_MANNING - 1))
    assert rf.partial_outflow(RAIN_END + 1.0, L, ALPHA, RAIN, RAIN_END) == q_end
    assert rf.partial_outflow(arrive - 1e-3, L, ALPHA, RAIN, RAIN_END) == q_end
    assert rf.partial_outflow(arrive + 1.0, L, ALPHA, RAIN, RAIN_END) < q_end
    assert rf.partial_outflow(arrive + 1e-6, L, ALPHA, RAIN, RAIN_END) == pytest.approx(q_end, rel=1e-6)


def test_a_short_rain_lets_all_its_water_out_in_the_end():
    late = RAIN_END + 3.0e7
    vol = rf.partial_outflow_volume(late, L, ALPHA, RAIN, RAIN_END, steps=200000)
    assert vol == pytest.approx(RAIN * L * RAIN_END, rel=2e-3)


def test_a_rain_past_equilibrium_is_the_equilibrium_closed_form():
    rain, end = 50.0 / 3.6e6, 3600.0
    a = kw.manning_alpha(0.01, 0.05)
    for t in (600.0, 3000.0, 4000.0):
        assert rf.partial_outflow(t, 100.0, a, rain, end) == kw.outflow(t, 100.0, a, rain, end)


def test_hydrograph_volume_integrates_a_linear_discharge_exactly():
    assert rf.hydrograph_volume([0.0, 1.0, 2.0], [0.0, 1.0, 0.0]) == pytest.approx(60.0)   # 1 cu m/s over a minute
