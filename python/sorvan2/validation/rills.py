"""The rills of a plane in double precision, for the rilled splash of the
sediment section: the program's rill (a symmetric trapezoid whose bottom is a
tenth of the spacing and whose sides reach the relief at the next rill), its
steady kinematic flow under rain excess r (q = r x per unit width), and the
steady concentration of a class that only splash feeds.

SI units: lengths in m, the relief as the plane block gives it in mm, rates
in m/s, concentrations in kg/m^3."""

from __future__ import annotations

import math

import numpy as np
from scipy.integrate import solve_ivp
from scipy.optimize import brentq

from . import erosion
from . import kinematic as kw

BOTTOM_FRACTION = 0.1     # the rill's bottom width over the spacing, as the program takes it


class Rill:
    """One rill of relief RE (mm) every SPA (m): flow area a (m^2) against top
    width b + 2 y/s and wetted perimeter b + 2 y sqrt(1 + s^2)/s at depth y."""

    def __init__(self, relief_mm: float, spacing: float):
        relief = relief_mm / 1000.0
        run = (1.0 - BOTTOM_FRACTION) * 0.5 * spacing     # horizontal run of one side
        side = relief / run
        self.spacing, self.bottom = spacing, BOTTOM_FRACTION * spacing
        self.top_rate = 2.0 / side                        # top width per unit depth
        self.wp_rate = math.sqrt(side * side + 1.0) * self.top_rate
        self.a_full = (run + self.bottom) * relief

    def top_width(self, a: float) -> float:
        return math.sqrt(self.bottom ** 2 + 2.0 * a * self.top_rate)

    def discharge(self, a: float, alpha: float) -> float:
        """Manning's discharge of one rill holding a, m^3/s."""
        p = self.bottom + (self.top_width(a) - self.bottom) * self.wp_rate / self.top_rate
        return alpha * a * (a / p) ** (kw.M_MANNING - 1.0)

    def area(self, q: float, alpha: float) -> float:
        """The flow area of a rill that carries q per unit width (m^2/s) below its brim."""
        if q <= 0.0:
            return 0.0
        share = q * self.spacing
        if not share < self.discharge(self.a_full, alpha):
            raise ValueError(f"q = {q:g} m^2/s overtops rills of {self.a_full:g} m^2")
        return brentq(lambda a: self.discharge(a, alpha) - share, 0.0, self.a_full, xtol=1e-16, rtol=1e-14)


class RilledSplash:
    """Splash only (no capacity) on an impervious rilled plane under steady rain:
    d(q c)/dx = e_s - v w c with q = r x, w the rills' top width over the
    spacing and e_s = f SPLASH i^2 ((1 - w) + w exp(-DAMP h)), h the rills'
    mean depth over their top width (mm)."""

    def __init__(self, rill: Rill, slope, manning, rain, d_mm, splash_coeff, damp, fraction=1.0,
                 density=2.65, t_c=20.0):
        self.rill, self.alpha, self.r = rill, kw.manning_alpha(slope, manning), rain
        self.es0 = fraction * splash_coeff * rain * rain
        self.damp = damp
        self.v = erosion.settling_velocity(d_mm, density, t_c)

    def area(self, x: float) -> float:
        return self.rill.area(self.r * x, self.alpha)

    def wet(self, x: float) -> float:
        return self.rill.top_width(self.area(x)) / self.rill.spacing

    def depth_mm(self, x: float) -> float:
        a = self.area(x)
        return 1000.0 * a / self.rill.top_width(a)

    def splash(self, w: float, depth_mm: float) -> float:
        return self.es0 * ((1.0 - w) + w * math.exp(-self.damp * depth_mm))

    def outlet(self, length: float) -> float:
        """The steady concentration at x = length, integrated in s = ln x, where
        dc/ds = (e_s - v w c)/r - c, from the film at x = 1e-9 m, whose
        concentration balances its splash: (r + v w) c = e_s."""
        x0, s_end = 1e-9, math.log(length)

        def rate(s, c):
            x = math.exp(min(s, s_end))     # (the first step's probe may look beyond the end)
            w = self.wet(x)
            return [(self.splash(w, self.depth_mm(x)) - self.v * w * c[0]) / self.r - c[0]]

        c0 = self.splash(self.wet(x0), 0.0) / (self.r + self.v * self.wet(x0))
        sol = solve_ivp(rate, (math.log(x0), s_end), [c0], method="Radau", rtol=1e-10, atol=1e-14)
        if not sol.success:
            raise RuntimeError(f"the rilled splash did not integrate: {sol.message}")
        return sol.y[0][-1]

    def outlet_on_cells(self, length: float, nodes: int) -> float:
        """The same with w and h of each interval of a grid of that many nodes as
        the program takes them: the mean of its nodes' top widths, and their
        water over it. Within an interval, from x0 to x1 at constant w, the
        equation solves to c1 = c_e + (c0 - c_e) (x0/x1)^(1 + v w/r) with
        c_e = e_s/(r + v w): the first interval, from x = 0, holds c_e."""
        xs = np.linspace(0.0, length, nodes)
        a = [self.area(x) for x in xs]
        c = 0.0
        for k in range(nodes - 1):
            w = (self.rill.top_width(a[k]) + self.rill.top_width(a[k + 1])) / 2.0 / self.rill.spacing
            depth_mm = 1000.0 * (a[k] + a[k + 1]) / 2.0 / self.rill.spacing / w
            balance = self.splash(w, depth_mm) / (self.r + self.v * w)
            c = balance + (c - balance) * (xs[k] / xs[k + 1]) ** (1.0 + self.v * w / self.r)
        return c
