"""The erosion model in double precision, for the references of the sediment
section: the settling velocity of natural grains, the transport capacity of
unit stream power, rain splash, the steady concentration along a plane under
steady rain, and the concentration in water that does not move.

SI units throughout unless a name says otherwise: lengths in m, rates in m/s,
concentrations in kg/m^3, splash in kg m^-2 s^-1; grain sizes in mm, densities
in g/cm^3 and depths in the splash damping in mm, as the plane block gives them."""

from __future__ import annotations

import math

import numpy as np
from scipy.integrate import solve_ivp

from . import kinematic as kw

G = 9.81                 # m/s^2
RHO_WATER = 1000.0       # kg/m^3
CAPACITY_CAP = 848.0     # kg/m^3
OMEGA_CRITICAL = 0.4     # cm/s


def viscosity(t_c: float = 20.0) -> float:
    """Kinematic viscosity of water at t_c deg C, m^2/s."""
    return 1.7756e-6 / (1.0 + 0.03368 * t_c + 0.000221 * t_c * t_c)


def settling_velocity(d_mm: float, density: float = 2.65, t_c: float = 20.0) -> float:
    """Settling velocity of a natural grain of diameter d_mm in still water, m/s:
    R g D^2 / (18 nu + sqrt(0.75 R g D^3)) with R the submerged specific gravity."""
    r, d = density - 1.0, d_mm / 1000.0
    return r * G * d * d / (18.0 * viscosity(t_c) + math.sqrt(0.75 * r * G * d ** 3))


def capacity(d_mm: float, omega_cm_s: float, density: float = 2.65) -> float:
    """Transport capacity of unit stream power omega (cm/s) for grains of d_mm,
    kg/m^3: zero up to 0.4 cm/s, capped at 848 kg/m^3."""
    if omega_cm_s <= OMEGA_CRITICAL:
        return 0.0
    d_um = 1000.0 * d_mm
    a = ((d_um + 5.0) / 0.32) ** -0.6
    b = ((d_um + 5.0) / 300.0) ** 0.25
    return min(1000.0 * density * a * (omega_cm_s - OMEGA_CRITICAL) ** b, CAPACITY_CAP)


def splash(fraction: float, splash_coeff: float, damp_per_mm: float, depth_m: float,
           rain: float) -> float:
    """Rain splash of a class on wetted ground, kg m^-2 s^-1."""
    return fraction * splash_coeff * math.exp(-damp_per_mm * 1000.0 * depth_m) * rain * rain


class SteadyPlane:
    """The steady kinematic flow on an impervious plane under rain excess r:
    q = r x, h = (q/alpha)^(1/m), u = q/h; and one class on it."""

    def __init__(self, slope, manning, excess, rain, d_mm, fraction=1.0, splash_coeff=0.0,
                 damp=2.0, cohesion=None, density=2.65, t_c=20.0):
        self.slope, self.alpha, self.r, self.i = slope, kw.manning_alpha(slope, manning), excess, rain
        self.d, self.f, self.splash_coeff, self.damp = d_mm, fraction, splash_coeff, damp
        self.cohesion, self.density = cohesion, density
        self.v = settling_velocity(d_mm, density, t_c)

    def depth(self, x: float) -> float:
        return (self.r * x / self.alpha) ** (1.0 / kw.M_MANNING)

    def velocity(self, x: float) -> float:
        return self.r * x / self.depth(x)

    def omega(self, x: float) -> float:
        """Unit stream power at x, cm/s."""
        return 100.0 * self.velocity(x) * self.slope

    def capacity(self, x: float) -> float:
        return self.f * capacity(self.d, self.omega(x), self.density)

    def source(self, x: float, c: float) -> float:
        """e_s + e_h at x for the concentration c, kg m^-2 s^-1."""
        cap = self.capacity(x)
        beta = 1.0 if c >= cap else (self.cohesion or 0.0)
        es = splash(self.f, self.splash_coeff, self.damp, self.depth(x), self.i)
        return es + beta * self.v * (cap - c)

    def profile(self, xs) -> np.ndarray:
        """The steady concentration at the lengths xs (increasing, > 0), from
        d(q c)/dx = e_s + e_h with q = r x, integrated in s = ln x (where
        dc/ds = (e_s + e_h - r c)/r) from the film at x = 1e-9 m, whose
        concentration balances its sources: r c = e_s + e_h."""
        x0, s_end = 1e-9, math.log(xs[-1])
        es0 = splash(self.f, self.splash_coeff, self.damp, 0.0, self.i)
        c0 = es0 / (self.r + self.v)    # the film: no capacity yet, so deposition
        def rate(s, c):
            return [(self.source(math.exp(min(s, s_end)), c[0]) - self.r * c[0]) / self.r]

        sol = solve_ivp(rate, (math.log(x0), s_end), [c0], method="Radau",
                        t_eval=np.log(xs), rtol=1e-9, atol=1e-12)
        if not sol.success:
            raise RuntimeError(f"the steady profile did not integrate: {sol.message}")
        return sol.y[0]


def still_water_mass(t_s, rain, d_mm, fraction=1.0, splash_coeff=0.0, damp=2.0, density=2.65,
                     t_c=20.0) -> np.ndarray:
    """Sediment held per unit area (kg/m^2) at the times t_s (increasing, > 0) by
    water that does not move under steady rain: depth h = i t, and
    d(h c)/dt = e_s(h) - v c with c = (h c)/h; from the first instant, when
    the depth and the mass grow together (h c = e_s t)."""
    v = settling_velocity(d_mm, density, t_c)

    def rate(t, m):
        h = rain * t
        return [splash(fraction, splash_coeff, damp, h, rain) - v * m[0] / h]

    t0 = 1e-6
    m0 = splash(fraction, splash_coeff, damp, 0.0, rain) * t0
    sol = solve_ivp(rate, (t0, t_s[-1]), [m0], method="Radau", t_eval=t_s, rtol=1e-10, atol=1e-14)
    if not sol.success:
        raise RuntimeError(f"the still-water mass did not integrate: {sol.message}")
    return sol.y[0]


def still_water_splash(t_s: float, rain, fraction=1.0, splash_coeff=0.0, damp=2.0) -> float:
    """Splash per unit area (kg/m^2) by time t_s on water that does not move:
    the integral of f SPLASH exp(-DAMP i t) i^2 (DAMP per m of depth here)."""
    k = damp * 1000.0 * rain
    es0 = fraction * splash_coeff * rain * rain
    return es0 * t_s if k == 0.0 else es0 * (1.0 - math.exp(-k * t_s)) / k
