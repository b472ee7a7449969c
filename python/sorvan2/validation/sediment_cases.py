"""The cases of the sediment section as parameter files: impervious planes
under steady rain that carry one class or more (splash only, on a plain and
on a rilled plane, capacity-limited, splash and flow erosion along the plane,
water that does not move), a cascade, three identical classes, the English
twin of a plane, and planes that carry the twelve grains of the measured
settling velocities."""

from __future__ import annotations

from dataclasses import dataclass, replace

from . import erosion
from .inputs import Case, Plane, storm

FT, MM_PER_IN, KG_PER_LB = 0.3048, 25.4, 0.45359237
# The English Manning law takes 1.49 for 1/0.3048^(1/3) = 1.4859: this n in feet gives the
# flow of n in metres.
ENGLISH_N = 1.49 * FT ** (1.0 / 3.0)
RAIN_MMH = 50.0
RAIN = RAIN_MMH / 3.6e6          # m/s


@dataclass(frozen=True)
class Soil:
    """The sediment keys of a plane block: one class or more (mm, fractions),
    SPLASH (kg s m^-4), DAMP (per mm; None: the default 2), COHESION (None:
    no flow erosion), SEDDENS (g/cm^3)."""
    sizes: tuple
    fractions: tuple = (1.0,)
    splash: float | None = None
    damp: float | None = None
    cohesion: float | None = None
    density: float = 2.65

    def keys(self) -> dict:
        keys = {"SEDSIZE": self.sizes, "SEDFRAC": self.fractions, "SEDDENS": self.density}
        for key, value in (("SPLASH", self.splash), ("DAMP", self.damp), ("COHESION", self.cohesion)):
            if value is not None:
                keys[key] = value
        return keys

    def steady(self, slope, manning, k=0, excess=RAIN, rain=RAIN) -> erosion.SteadyPlane:
        """Class k on the steady flow of a plane of this slope and roughness."""
        return erosion.SteadyPlane(slope, manning, excess, rain, self.sizes[k], self.fractions[k],
                                   self.splash or 0.0, 2.0 if self.damp is None else self.damp,
                                   self.cohesion, self.density)


def sediment_case(name, planes, duration, step, rain_mmh=RAIN_MMH, rain_min=None, **kw) -> Case:
    """A sediment run under steady rain that lasts the run and beyond (rain_min
    None) or stops at rain_min."""
    minutes = duration + 10.0 if rain_min is None else rain_min
    return Case(name, planes, [storm(rain_mmh, minutes)], duration, step, sediment=True, **kw)


# ---------------------------------------------------------------- 1: splash only

SPLASH_PLANE = dict(length=100.0, width=1000.0, slope=0.01, manning=0.05)   # omega <= 0.11 cm/s
SPLASH_COEFF = 1.0e6
SPLASH_SIZES = (0.0001, 0.005, 0.02)      # mm: v/r = 6e-4, 1.6 and 25
SPLASH_MIN = 60.0


def splash_soil(d_mm) -> Soil:
    return Soil((d_mm,), splash=SPLASH_COEFF, damp=0.0)


# A soil that takes its conductivity from the start (next to no capillary drive), so that
# the rain excess is i - KS: half the rain soaks in and leaves its sediment in the water.
SPLASH_GROUND = {"KS": RAIN_MMH / 2.0, "G": 0.01, "DI": 0.3, "PO": 0.45, "SA": 0.9}


def splash_case(d_mm, nodes, step, soil=False) -> Case:
    keys = dict(splash_soil(d_mm).keys(), **(SPLASH_GROUND if soil else {}))
    plane = Plane(1, nodes=nodes, keys=keys, **SPLASH_PLANE)
    return sediment_case(f"splash_{d_mm:g}_{nodes}_{step:g}{'_soil' if soil else ''}", [plane],
                         SPLASH_MIN, step)


# The splash plane with rills of RE mm every SPA m: splash on the whole interval, settling
# on the rills' water only.
RILLS = {"RE": 100.0, "SPA": 2.0}
RILL_SIZES = (0.02, 0.005)      # mm: v/r = 25 and 1.6
RILL_DAMPS = (0.0, 2.0)         # per mm


def rilled_case(d_mm, damp, nodes) -> Case:
    keys = dict(Soil((d_mm,), splash=SPLASH_COEFF, damp=damp).keys(), **RILLS)
    plane = Plane(1, nodes=nodes, keys=keys, **SPLASH_PLANE)
    return sediment_case(f"rilled_{d_mm:g}_{damp:g}_{nodes}", [plane], SPLASH_MIN, 0.25)


# ---------------------------------------------------------------- 2: capacity and profile

CAPACITY_PLANE = dict(length=100.0, width=100.0, slope=0.1, manning=0.02)   # omega 3.8 cm/s at the outlet
CAPACITY_SOIL = Soil((0.2,), cohesion=1.0)                                  # v = 0.023 m/s
PROFILE_SLOPE, PROFILE_N, PROFILE_WIDTH = 0.05, 0.03, 100.0
PROFILE_SOIL = Soil((0.01,), splash=SPLASH_COEFF, cohesion=0.5)             # v = 8.9e-5 m/s, DAMP 2
STEADY_MIN = 40.0


def capacity_case(nodes) -> Case:
    plane = Plane(1, nodes=nodes, keys=CAPACITY_SOIL.keys(), **CAPACITY_PLANE)
    return sediment_case(f"capacity_{nodes}", [plane], STEADY_MIN, 0.25)


def profile_plane(length, dx, soil=PROFILE_SOIL, id=1, up=None) -> Plane:
    return Plane(id, length, PROFILE_WIDTH, PROFILE_SLOPE, PROFILE_N, nodes=int(round(length / dx)) + 1,
                 up=up, keys=soil.keys())


def profile_case(length, dx) -> Case:
    return sediment_case(f"profile_{length:g}_{dx:g}", [profile_plane(length, dx)], STEADY_MIN, 0.25)


# ---------------------------------------------------------------- 3: water that does not move

STILL_PLANE = dict(length=10.0, width=10.0, slope=0.01, manning=1e30)
STILL_SOIL = Soil((0.005,), splash=SPLASH_COEFF, damp=0.1)
STILL_RAIN_MMH = 20.0


def still_case(duration, step, soil=STILL_SOIL, rain_mmh=STILL_RAIN_MMH) -> Case:
    plane = Plane(1, nodes=11, keys=soil.keys(), **STILL_PLANE)
    return sediment_case(f"still_{duration:g}_{step:g}", [plane], duration, step, rain_mmh=rain_mmh)


# ---------------------------------------------------------------- 4: cascades, classes, units

EVENT_RAIN_MIN, EVENT_MIN = 30.0, 60.0     # the rain stops: the recession carries sediment too
UNITS_SOIL = {"KS": 10.0, "G": 80.0, "DI": 0.3, "PO": 0.45, "SA": 0.3}   # mm/h, mm


def cascade_cases(nodes_half, nodes_whole) -> tuple:
    """50 m + 50 m against the 100 m plane they make up, at the same spacing."""
    dx = 50.0 / (nodes_half - 1)
    pair = [profile_plane(50.0, dx), profile_plane(50.0, dx, id=2, up=1)]
    whole = [profile_plane(100.0, 100.0 / (nodes_whole - 1))]
    return (sediment_case(f"cascade_{nodes_half}x2", pair, EVENT_MIN, 0.25, rain_min=EVENT_RAIN_MIN),
            sediment_case(f"cascade_{nodes_whole}", whole, EVENT_MIN, 0.25, rain_min=EVENT_RAIN_MIN))


def event_case(step) -> Case:
    """The 50 m plane of the classes case on the loam of the units case through
    its event at this step: after the rain its water soaks in and the plane dries."""
    plane = profile_plane(50.0, 2.5)
    plane = replace(plane, keys=dict(plane.keys, **UNITS_SOIL))
    return sediment_case(f"event_{step:g}", [plane], EVENT_MIN, step, rain_min=EVENT_RAIN_MIN)


def classes_cases(count=3) -> tuple:
    """One class against `count` identical classes of 1/count each."""
    s = PROFILE_SOIL
    many = replace(s, sizes=s.sizes * count, fractions=(round(1.0 / count, 9),) * count)
    return tuple(sediment_case(f"classes_{len(soil.sizes)}", [profile_plane(50.0, 2.5, soil)], EVENT_MIN,
                               0.25, rain_min=EVENT_RAIN_MIN) for soil in (s, many))


def units_case(english: bool, soil: bool) -> Case:
    """The 50 m plane of the classes case, on no soil or on a loam, in metric or
    in feet with the rain in in/h, the soil's depths in inches and n times
    ENGLISH_N; the sediment keys are the same numbers in both."""
    plane = profile_plane(50.0, 2.5)
    keys = dict(plane.keys, **(UNITS_SOIL if soil else {}))
    rain, temperature = RAIN_MMH, 20.0
    if english:
        keys = {k: (v / MM_PER_IN if k in ("KS", "G") else v) for k, v in keys.items()}
        plane = replace(plane, length=plane.length / FT, width=plane.width / FT,
                        manning=plane.manning * ENGLISH_N)
        rain, temperature = RAIN_MMH / MM_PER_IN, 68.0
    plane = replace(plane, keys=keys)
    return sediment_case(f"units_{'soil' if soil else 'impervious'}_{'english' if english else 'metric'}",
                         [plane], EVENT_MIN, 0.25, rain_mmh=rain, rain_min=EVENT_RAIN_MIN,
                         units="ENGLISH" if english else "METRIC", temperature=temperature,
                         clen=plane.length)


# ---------------------------------------------------------------- 5: settling velocity

def settling_case(sizes_mm, temperature=20.0, per_plane=4) -> Case:
    """Unconnected planes carrying the sizes, per_plane classes each."""
    groups = [sizes_mm[k:k + per_plane] for k in range(0, len(sizes_mm), per_plane)]
    planes = [Plane(j, 20.0, 10.0, 0.01, 0.05, nodes=5,
                    keys=Soil(tuple(g), (round(1.0 / len(g), 9),) * len(g), splash=SPLASH_COEFF).keys())
              for j, g in enumerate(groups, start=1)]
    label = "default" if temperature is None else f"{temperature:g}"
    return sediment_case(f"settling_{label}", planes, 10.0, 1.0, temperature=temperature)
