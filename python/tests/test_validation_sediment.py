"""The references of the sediment section against closed forms of their own
equations, and the reading of a sediment budget (the section itself runs in
the test `validation`)."""

import math

import numpy as np
import pytest

from sorvan2.validation import erosion
from sorvan2.validation.rills import Rill, RilledSplash
from sorvan2.validation.sediment_budgets import budget_gap, summary_gap
from sorvan2.validation.sediment_output import read_sediment_output

RAIN = 50.0 / 3.6e6


def test_settling_velocity_of_a_fine_grain_is_stokes_law():
    d = 0.002e-3
    stokes = 1.65 * erosion.G * d * d / (18.0 * erosion.viscosity(20.0))
    assert erosion.settling_velocity(0.002) == pytest.approx(stokes, rel=1e-3)
    assert erosion.viscosity(20.0) == pytest.approx(1.0077e-6, rel=1e-4)


def test_capacity_is_zero_up_to_the_critical_stream_power_and_capped():
    assert erosion.capacity(0.2, 0.4) == 0.0
    assert erosion.capacity(0.2, 0.41) > 0.0
    assert erosion.capacity(0.001, 1e4) == erosion.CAPACITY_CAP
    # d = 195 um: a = 625^-0.6, b = (200/300)^0.25
    omega = 2.4
    expected = 2650.0 * 625.0 ** -0.6 * 2.0 ** ((200.0 / 300.0) ** 0.25)
    assert erosion.capacity(0.195, omega) == pytest.approx(expected, rel=1e-12)


def test_profile_without_capacity_or_damping_is_splash_over_settling_and_rain():
    plane = erosion.SteadyPlane(0.01, 0.05, RAIN, RAIN, 0.02, splash_coeff=1e6, damp=0.0)
    c = plane.profile(np.array([1.0, 10.0, 100.0]))
    expected = 1e6 * RAIN * RAIN / (plane.v + RAIN)
    assert c == pytest.approx([expected] * 3, rel=1e-6)


def test_profile_of_a_fast_settling_class_follows_its_capacity():
    plane = erosion.SteadyPlane(0.1, 0.02, RAIN, RAIN, 0.2, cohesion=1.0)
    c = plane.profile(np.array([100.0]))[0]
    assert c == pytest.approx(plane.capacity(100.0), rel=2e-3)
    assert c < plane.capacity(100.0)


def test_still_water_without_damping_holds_splash_over_settling_and_rain():
    rain, es = 20.0 / 3.6e6, 1e6 * (20.0 / 3.6e6) ** 2
    v = erosion.settling_velocity(0.005)
    t = np.array([60.0, 600.0, 3600.0])
    m = erosion.still_water_mass(t, rain, 0.005, splash_coeff=1e6, damp=0.0)
    # h c = a t with a = e_s - v a / i
    assert m == pytest.approx(es * t / (1.0 + v / rain), rel=1e-6)


def test_still_water_splash_is_the_integral_of_the_damped_splash():
    rain, t = 20.0 / 3.6e6, 1800.0
    s = np.linspace(0.0, t, 200001)
    rate = [erosion.splash(1.0, 1e6, 0.1, rain * x, rain) for x in s]
    assert erosion.still_water_splash(t, rain, splash_coeff=1e6, damp=0.1) == pytest.approx(
        np.trapz(rate, s), rel=1e-8)


def test_a_rill_spans_its_spacing_when_full_and_carries_what_its_area_says():
    rill = Rill(100.0, 2.0)
    assert rill.top_width(0.0) == pytest.approx(0.2, rel=1e-12)
    assert rill.top_width(rill.a_full) == pytest.approx(2.0, rel=1e-12)
    alpha = math.sqrt(0.01) / 0.05
    a = rill.area(RAIN * 100.0, alpha)
    assert rill.discharge(a, alpha) == pytest.approx(RAIN * 100.0 * 2.0, rel=1e-12)
    with pytest.raises(ValueError):
        rill.area(rill.discharge(rill.a_full, alpha), alpha)


@pytest.mark.parametrize("damp", [0.0, 2.0])
def test_rilled_splash_on_fine_cells_solved_in_closed_form_meets_the_integration(damp):
    plane = RilledSplash(Rill(100.0, 2.0), 0.01, 0.05, RAIN, 0.02, 1e6, damp)
    assert plane.outlet_on_cells(100.0, 1001) == pytest.approx(plane.outlet(100.0), rel=2e-6)


BLOCK = """ Plane Element    2  
 
 Contributing area = 0.1000000 ha
 
 Sediment budget:
        Splash:   12.34567 kg    0.12346 t/ha
  Flow erosion:    1.00000 kg    0.01000 t/ha
    Deposition:    3.00000 kg    0.03000 t/ha
       Arrived:    0.50000 kg    0.00500 t/ha
           Out:    9.84567 kg    0.09846 t/ha
        Stored:    1.00000 kg    0.01000 t/ha
         Error:     0.0000 % of the largest term
 
  Class     Size mm    Fraction  Settl. m/s    Yield kg  Yield t/ha
      1   0.0200000   0.5000000   0.0003510     4.92283   0.0492283
      2   0.2000000   0.5000000   0.0231000     4.92284   0.0492284
 
 Sediment Yield Summary:
 
   Outlet     Area ha    Yield kg  Yield t/ha
        2   0.1000000     9.84567   0.0984567
      All   0.1000000     9.84567   0.0984567
 
"""


def test_a_budget_reads_with_its_printed_digits_and_closes():
    run = read_sediment_output("t", BLOCK)
    el = run.element(2)
    assert el.area == 0.1 and el.error_percent == 0.0
    assert el.term("Out") == 9.84567 and el.budget["Out"].rounding == pytest.approx(5e-6)
    assert list(el.column(3)) == [0.000351, 0.0231]
    assert run.summary[-1][0] == "All" and [p.value for p in run.summary[-1][1:]] == [0.1, 9.84567, 0.0984567]
    assert summary_gap(run) == 0.0
    assert budget_gap(el) == (0.0, 0.0)
    el.budget["Stored"].value += 1e-4
    gap, _ = budget_gap(el)
    assert gap == pytest.approx((1e-4 - 6 * 5e-6) / 12.34567, rel=1e-6)
    assert math.isfinite(gap)
