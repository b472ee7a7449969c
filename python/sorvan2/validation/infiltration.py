"""Closed forms of infiltration into a uniform soil under ponding and under steady
rain: the three-parameter equation of Parlange et al. (1982) with weighting
gamma, and its two limits, Green-Ampt (gamma -> 0) and Smith-Parlange
(gamma -> 1). Under rain each uses the time-compression approximation: all the
rain enters until the infiltrability falls to the rain rate (ponding), from then
on the cumulative depth follows the ponded curve shifted in time so that it
passes through the depth at ponding.

A soil is its saturated conductivity K and B = G * (theta_s - theta_i), G being
the capillary drive from the initial water content to saturation. Depths in
length units, rates in length per time, times in the same time unit as K."""

from __future__ import annotations

import math
from dataclasses import dataclass

from scipy.optimize import brentq

GAMMA = 0.8   # weighting coefficient of the three-parameter equation

# Green-Ampt parameters of four textures, Rawls, Brakensiek and Miller (1983),
# J. Hydraul. Eng. 109(1), 62-70, their Table 1 (means): total porosity, wetting
# front suction head psi (mm) and saturated conductivity K (mm/h); with the
# Brooks-Corey pore-size index (geometric mean) and residual water content of
# the same texture classes from Rawls, Brakensiek and Saxton (1982), Trans. ASAE
# 25(5), 1316-1320. These are the inputs of the cases, not results.
SOILS = {
    "sand":       dict(porosity=0.437, psi_mm=49.5,  ks_mmh=117.8, lam=0.592, theta_r=0.020),
    "sandy loam": dict(porosity=0.453, psi_mm=110.1, ks_mmh=10.9,  lam=0.322, theta_r=0.041),
    "loam":       dict(porosity=0.463, psi_mm=88.9,  ks_mmh=3.4,   lam=0.220, theta_r=0.027),
    "silt loam":  dict(porosity=0.501, psi_mm=166.8, ks_mmh=6.5,   lam=0.211, theta_r=0.015),
    "clay loam":  dict(porosity=0.464, psi_mm=208.8, ks_mmh=1.0,   lam=0.242, theta_r=0.075),
}
TEXTURES = ("sand", "sandy loam", "loam", "silt loam")   # the one-layer cases


@dataclass(frozen=True)
class Law:
    """One infiltrability law: its name, f/K as a function of F/B (capacity),
    and the dimensionless ponded time K t / B to reach F/B from 0 (time)."""
    name: str
    gamma: float

    def capacity(self, u: float) -> float:
        """Infiltrability over K at cumulative depth u = F/B."""
        if u <= 0.0:
            return math.inf
        if self.gamma == 0.0:
            return 1.0 + 1.0 / u
        if self.gamma == 1.0:
            return 1.0 / -math.expm1(-u)
        return 1.0 + self.gamma / math.expm1(self.gamma * u)

    def time(self, u: float) -> float:
        """Dimensionless time K t / B of ponded infiltration from 0 to u = F/B."""
        g = self.gamma
        if g == 0.0:
            return u - math.log1p(u)
        if g == 1.0:
            return u + math.expm1(-u)
        return (u - math.log((math.expm1(g * u) + g) / g)) / (1.0 - g)

    def ponding_depth(self, x: float) -> float:
        """u = F/B at which the infiltrability falls to x = r/K (> 1)."""
        g = self.gamma
        if g == 0.0:
            return 1.0 / (x - 1.0)
        if g == 1.0:
            return math.log(x / (x - 1.0))
        return math.log1p(g / (x - 1.0)) / g


THREE_PARAMETER = Law("three-parameter", GAMMA)
GREEN_AMPT = Law("Green-Ampt", 0.0)
SMITH_PARLANGE = Law("Smith-Parlange", 1.0)
LAWS = (THREE_PARAMETER, GREEN_AMPT, SMITH_PARLANGE)


def ponding_time(law: Law, k: float, b: float, rain: float) -> float:
    """Time from the start of steady rain of rate `rain` (> k) to ponding."""
    return law.ponding_depth(rain / k) * b / rain


def ponded_depth(law: Law, k: float, b: float, t: float) -> float:
    """Cumulative depth after ponded infiltration for time t from a dry start."""
    return _invert(law, k * t / b) * b


def rain_depth(law: Law, k: float, b: float, rain: float, t: float) -> float:
    """Cumulative depth at time t under steady rain from time 0 (time
    compression: the ponded curve through the depth at ponding)."""
    up = law.ponding_depth(rain / k)
    tp = up * b / rain
    if t <= tp:
        return rain * t
    tau = law.time(up) + k * (t - tp) / b
    return _invert(law, tau) * b


def _invert(law: Law, tau: float) -> float:
    """u with law.time(u) = tau (time grows with u, at least as fast as u less
    sqrt(2 u) + 1, so the bracket [0, tau + sqrt(2 tau) + 2] holds it)."""
    if tau <= 0.0:
        return 0.0
    hi = tau + math.sqrt(2.0 * tau) + 2.0
    return brentq(lambda u: law.time(u) - tau, 0.0, hi, xtol=1e-14, rtol=1e-13)


# ---------------------------------------------------------------- soil description

def capillary_drive_from(theta_i: float, g: float, lam: float, theta_s: float,
                         theta_r: float) -> float:
    """Capillary drive from theta_i to saturation of a Brooks-Corey soil whose
    drive from dry is g: g less the drive accumulated from dry up to theta_i,
    in the soil description's approximation of that integral (the same
    description the program's soil keys define)."""
    gp = (3.0 * lam + 3.4) / (5.0 * lam + 2.0)   # drive over scale head
    hb = g / gp
    se = (theta_i - theta_r) / (theta_s - theta_r)
    c = 1.0 if lam >= 0.2 else 0.2 * lam + 0.96
    if se <= 1e-10:
        part = (1.0 - c) * gp
    else:
        hs = (se ** (-5.0 / lam) - 1.0) ** 0.2 + 0.05
        if abs(hs - 0.05) <= 1e-10:
            part = gp
        else:
            a = 0.75 * (3.0 * lam + 2.0) / (3.0 * lam + 1.0)
            bb = 2.1 * lam + 1.8
            part = gp * (1.0 - c * (1.0 + (a / (hs - 0.05)) ** bb) ** (-1.0 / bb))
    return g - hb * part


@dataclass(frozen=True)
class SoilCase:
    """A published soil at an initial relative saturation, in the terms the
    closed forms need (mm and hours) and the keys of the parameter file."""
    name: str
    ks: float        # mm/h
    g: float         # capillary drive from dry, mm
    porosity: float
    lam: float
    sr: float        # residual saturation theta_r / porosity
    sa: float        # initial relative saturation

    @property
    def theta_s(self) -> float:
        return 0.95 * self.porosity          # saturated water content of the description

    @property
    def theta_r(self) -> float:
        return self.sr * self.porosity

    @property
    def theta_i(self) -> float:
        return self.sa * (self.theta_s - self.theta_r) + self.theta_r

    @property
    def drive(self) -> float:
        """G from the initial water content to saturation, mm."""
        return capillary_drive_from(self.theta_i, self.g, self.lam, self.theta_s, self.theta_r)

    @property
    def b(self) -> float:
        """B = G (theta_s - theta_i), mm."""
        return self.drive * (self.theta_s - self.theta_i)

    def keys(self) -> dict:
        return {"KS": self.ks, "G": self.g, "DI": self.lam, "PO": self.porosity,
                "SR": self.sr, "SA": self.sa}


def scale_head(g: float, lam: float) -> float:
    """Brooks-Corey bubbling head of a soil whose capillary drive from dry is g."""
    return g * (5.0 * lam + 2.0) / (3.0 * lam + 3.4)


def content_at_same_suction(upper: SoilCase, lower: SoilCase) -> float:
    """Water content of the lower soil at the suction the upper one has at its
    initial water content (Brooks-Corey retention of both)."""
    suction = scale_head(upper.g, upper.lam) / upper.sa ** (1.0 / upper.lam)
    hb = scale_head(lower.g, lower.lam)
    if suction <= hb:
        return 0.99 * lower.theta_s
    return (lower.theta_s - lower.theta_r) * (hb / suction) ** lower.lam + lower.theta_r


def lower_layer_b(upper: SoilCase, lower: SoilCase) -> float:
    """B of the lower soil when the front enters it: its drive from the content
    at the upper soil's initial suction to saturation, times its deficit."""
    th = content_at_same_suction(upper, lower)
    g = capillary_drive_from(th, lower.g, lower.lam, lower.theta_s, lower.theta_r)
    return g * (lower.theta_s - th)


def published(name: str, sa: float) -> SoilCase:
    s = SOILS[name]
    return SoilCase(name, s["ks_mmh"], s["psi_mm"], s["porosity"], s["lam"],
                    s["theta_r"] / s["porosity"], sa)
