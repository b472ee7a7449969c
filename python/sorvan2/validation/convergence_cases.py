"""The cases of the convergence section where a finer step or grid once made
the answer worse, each against its closed form or its own finer run: water
lost at fine steps on an impervious plane, ponded infiltration on a slow clay,
the two-layer crossing, runoff before ponding, and the outflow of coarse grids
under slow flow. add_cases runs them and puts their tables and verdicts into
the section."""

from __future__ import annotations

import numpy as np

from . import infiltration as inf
from . import kinematic as kw
from . import soil
from .inputs import Case, Plane, storm
from .refinement import hydrograph_volume, partial_outflow_volume, step_name
from .report import Check, number, table


def _el(result):
    return result.output.elements.iloc[0]


# ---------------------------------------------------------------- 1: water at fine steps

def fine_step_water(runner, size) -> tuple:
    """An impervious plane 100 m x 1000 m, slope 0.01, n 0.05, 21 nodes, 50 mm/h
    for 30 min, Courant on: the balance error and Out at fine steps."""
    steps = size.grid("conv_water_steps")
    runs = runner.run([Case(f"water_{s:g}", [Plane(1, 100.0, 1000.0, 0.01, 0.05, nodes=21)],
                            [storm(50.0, 30.0)], 30.0, s) for s in steps])
    out = {s: float(_el(r)["outflow_volume"]) for s, r in zip(steps, runs)}
    err = {s: abs(float(_el(r)["error_percent"])) for s, r in zip(steps, runs)}
    ref = out[1 / 64]
    fine = [s for s in steps if s < 1 / 64]
    rain = 50.0 / 3.6e6
    closed = 1000.0 * kw.outflow_volume(1800.0, 100.0, kw.manning_alpha(0.01, 0.05), rain, 1800.0)
    rows = [[step_name(s), f"{err[s]:.2f}", f"{out[s]:.4f}", f"{100 * (out[s] / ref - 1):+.3f}",
             f"{100 * (out[s] / closed - 1):+.3f}"] for s in steps]
    text = ("Impervious plane 100 m x 1000 m, slope 0.01, n 0.05, 21 nodes, 50 mm/h for 30 min, "
            "Courant on: the printed balance error and Out against the 1/64-min run, and against "
            f"the kinematic wave's closed form, {closed:.4f} cu m (which the 21 nodes need not "
            "reach):\n")
    checks = [
        Check(f"fine steps, impervious: absolute Error at {', '.join(step_name(s) for s in steps)} min",
              "no water lost", max(err.values()), size.tol("conv_water_error"), unit=" %"),
        Check(f"fine steps, impervious: Out at {', '.join(step_name(s) for s in fine)} min",
              "Out at 1/64 min", max(100 * abs(out[s] / ref - 1) for s in fine), size.tol("conv_water_out"),
              unit=" %"),
    ]
    return text, table(["step (min)", "Error, absolute (%)", "Out (cu m)", "against 1/64 min (%)",
                        "against the closed form (%)"], rows), checks


# ---------------------------------------------------------------- 2: ponded clay

CLAY = inf.SoilCase("clay loam", 1.0, 208.8, 0.325263, 0.242, 0.0, 0.3)
CLAY_RAIN, CLAY_MIN = 600.0, 60.0


def ponded_clay(runner, size) -> tuple:
    """Clay loam on a 0.5 m plane (W 2, SL 0.5, n 0.005, 11 nodes) under 600 mm/h
    for 60 min: Infilt against the three-parameter closed form at every step."""
    steps = size.grid("conv_clay_steps")
    plane = Plane(1, 0.5, 2.0, 0.5, 0.005, nodes=11, keys=CLAY.keys())
    runs = runner.run([Case(f"clay_{s:g}", [plane], [storm(CLAY_RAIN, CLAY_MIN)], CLAY_MIN, s)
                       for s in steps])
    ref = inf.rain_depth(inf.THREE_PARAMETER, CLAY.ks, CLAY.b, CLAY_RAIN, CLAY_MIN / 60.0)
    f = {s: float(_el(r)["infilt_depth"]) for s, r in zip(steps, runs)}
    rows = [[step_name(s), f"{f[s]:.3f}", f"{100 * (f[s] / ref - 1):+.2f}"] for s in steps]
    text = (f"Clay loam (KS 1, G 208.8, DI 0.242, PO 0.325263, SR 0, SA 0.3) on a 0.5 m plane (W 2, "
            f"SL 0.5, n 0.005, 11 nodes) under {CLAY_RAIN:g} mm/h for {CLAY_MIN:g} min: Infilt "
            f"against the three-parameter closed form, {ref:.3f} mm:\n")
    checks = [Check(f"ponded clay loam: Infilt at {step_name(steps[0])} to {step_name(steps[-1])} min",
                    "three-parameter closed form",
                    max(100 * abs(v / ref - 1) for v in f.values()), size.tol("conv_clay"), unit=" %")]
    return text, table(["step (min)", "Infilt (mm)", "against the closed form (%)"], rows), checks


# ---------------------------------------------------------------- 3: two layers

def two_layer_keys(upper: str, lower: str, sa: float, thickness_mm: float) -> dict:
    """The soil keys of a published soil over another, thickness_mm of the upper."""
    up, lo = inf.published(upper, sa), inf.published(lower, sa)
    keys = {k: (v, lo.keys()[k]) for k, v in up.keys().items() if k != "SA"}
    keys.update(SA=sa, THI=thickness_mm)
    return keys


def two_layer_steps(runner, size) -> tuple:
    """The two-layer case of its own section: the depth into the lower layer and
    the time the upper one fills, against the 1/8-min run."""
    steps = size.grid("conv_two_layer_steps")
    up = inf.published(soil.UPPER, soil.INITIAL_SATURATION)
    keys = two_layer_keys(soil.UPPER, soil.LOWER, soil.INITIAL_SATURATION, soil.THICKNESS_MM)
    runs = runner.run([Case(f"layers_{s:g}", [soil.soil_plane(keys)],
                            [storm(soil.RAIN_OVER_KS * up.ks, soil.TWO_LAYER_MIN)], soil.TWO_LAYER_MIN, s)
                       for s in steps])
    low = {s: float(_el(r)["lower_depth"]) for s, r in zip(steps, runs)}
    fill = {s: float(_el(r)["sat_time_min"]) for s, r in zip(steps, runs)}
    base = steps[0]
    rows = [[step_name(s), f"{low[s]:g}", f"{100 * (low[s] / low[base] - 1):+.2f}", f"{fill[s]:g}",
             f"{100 * (fill[s] / fill[base] - 1):+.2f}"] for s in steps]
    text = (f"The two-layer case of its section ({soil.THICKNESS_MM:g} mm of {soil.UPPER} over "
            f"{soil.LOWER}) against its {step_name(base)}-min run:\n")
    finer = ", ".join(step_name(s) for s in steps[1:])
    checks = [
        Check(f"two layers: depth into the lower layer at {finer} min", f"the {step_name(base)}-min run",
              max(100 * abs(low[s] / low[base] - 1) for s in steps[1:]), size.tol("conv_layers"), unit=" %"),
        Check(f"two layers: time the upper layer fills at {finer} min", f"the {step_name(base)}-min run",
              max(100 * abs(fill[s] / fill[base] - 1) for s in steps[1:]), size.tol("conv_layers"), unit=" %"),
    ]
    return text, table(["step (min)", "into the lower layer (mm)", "%", "upper layer full (min)", "%"],
                       rows), checks


# ---------------------------------------------------------------- 4: runoff before ponding

def before_ponding(runner, size) -> tuple:
    """The four soils of the infiltration section, 180 min at 3 Ks: the largest
    outflow at the ends of the steps before the closed form's ponding time,
    over the rain rate."""
    steps = size.grid("conv_ponding_steps")
    soils = [inf.published(name, soil.INITIAL_SATURATION) for name in inf.TEXTURES]
    grid = [(s, dt) for s in soils for dt in steps]
    t_end = soil.TIMES_MIN[-1]
    runs = runner.run([Case(f"pond_{s.name.replace(' ', '_')}_{dt:g}", [soil.soil_plane(s.keys())],
                            [storm(soil.RAIN_OVER_KS * s.ks, t_end)], t_end, dt) for s, dt in grid])
    worst = {}
    for (s, dt), r in zip(grid, runs):
        rain = soil.RAIN_OVER_KS * s.ks
        tp = 60.0 * inf.ponding_time(inf.THREE_PARAMETER, s.ks, s.b, rain)
        q = r.hydrographs[1]["outflow_rate"].to_numpy()
        t = np.arange(len(q)) * dt
        worst[s.name, dt] = float(q[t < tp].max()) / rain
    rows = [[s.name] + [number(worst[s.name, dt]) for dt in steps] for s in soils]
    text = ("The four soils of the infiltration section under rain at 3 Ks: the largest outflow "
            "before the three-parameter ponding time, over the rain rate:\n")
    checks = [Check(f"outflow before ponding, four soils, {step_name(steps[0])} to {step_name(steps[-1])} min",
                    "none before the closed form's ponding time", max(worst.values()), size.tol("conv_ponding"))]
    return text, table(["soil"] + [f"{step_name(dt)} min" for dt in steps], rows), checks


# ---------------------------------------------------------------- 6: coarse grids, slow flow

SLOW = dict(length=100.0, width=10.0, slope=0.002, manning=0.4)
SLOW_RAIN_MMH, SLOW_RAIN_MIN, SLOW_RUN_MIN = 15.0, 20.0, 120.0


def slow_flow(runner, size) -> tuple:
    """An impervious plane 100 m x 10 m, slope 0.002, n 0.4 under 15 mm/h for
    20 min, run 120 min at 1 min: Out against the integral of its own
    hydrograph and the closed form; and no Out when nothing flows (n 1e30)."""
    nodes = size.grid("conv_slow_nodes")
    grid = [(n, m) for n in nodes for m in (SLOW["manning"], 1e30)]
    runs = runner.run([Case(f"slow_{n}_{m:g}", [Plane(1, nodes=n, **dict(SLOW, manning=m))],
                            [storm(SLOW_RAIN_MMH, SLOW_RAIN_MIN)], SLOW_RUN_MIN, 1.0) for n, m in grid])
    res = dict(zip(grid, runs))
    alpha, rain = kw.manning_alpha(SLOW["slope"], SLOW["manning"]), SLOW_RAIN_MMH / 3.6e6
    closed = SLOW["width"] * partial_outflow_volume(SLOW_RUN_MIN * 60.0, SLOW["length"], alpha, rain,
                                                    SLOW_RAIN_MIN * 60.0)
    rows, to_hydro, to_closed, still = [], [], {}, []
    for n in nodes:
        r = res[n, SLOW["manning"]]
        out = float(_el(r)["outflow_volume"])
        h = r.hydrographs[1]
        hv = hydrograph_volume(h["time_min"], h["outflow"])
        none = float(_el(res[n, 1e30])["outflow_volume"])
        to_hydro.append(100 * abs(out / hv - 1))
        to_closed[n] = 100 * abs(out / closed - 1)
        still.append(abs(none))
        rows.append([str(n), f"{out:.4f}", f"{hv:.4f}", f"{100 * (out / hv - 1):+.2f}",
                     f"{100 * (out / closed - 1):+.2f}", f"{none:g}"])
    text = (f"An impervious plane 100 m x 10 m, slope 0.002, n 0.4, under {SLOW_RAIN_MMH:g} mm/h for "
            f"{SLOW_RAIN_MIN:g} min, run {SLOW_RUN_MIN:g} min at 1 min: Out against the integral of "
            f"its printed hydrograph and the closed form ({closed:.4f} cu m; the outlet keeps the "
            "depth of the end of the rain until the characteristic from the top arrives), and Out "
            "with n = 1e30, when nothing flows:\n")
    coarse = [n for n in nodes if n < 20]
    fine = [n for n in nodes if n >= 20]
    checks = [Check(f"slow flow: Out at {', '.join(map(str, nodes))} nodes", "its hydrograph's integral",
                    max(to_hydro), size.tol("conv_slow_hydro"), unit=" %")]
    if fine:
        checks.append(Check(f"slow flow: Out at {', '.join(map(str, fine))} nodes", "kinematic closed form",
                            max(to_closed[n] for n in fine), size.tol("conv_slow_fine"), unit=" %"))
    if coarse:
        checks.append(Check(f"slow flow: Out at {', '.join(map(str, coarse))} nodes", "kinematic closed form",
                            max(to_closed[n] for n in coarse), size.tol("conv_slow_coarse"), unit=" %"))
    checks.append(Check("slow flow: Out when nothing flows (n = 1e30)", "0", max(still), 0.0, unit=" cu m"))
    return text, table(["nodes", "Out (cu m)", "hydrograph (cu m)", "against it (%)",
                        "against the closed form (%)", "Out, n = 1e30"], rows), checks


CASES = (fine_step_water, ponded_clay, two_layer_steps, before_ponding, slow_flow)


def add_cases(sec, runner, size):
    sec.body.append("**Cases of known faults.** In each a finer step or a coarse grid made an answer "
                    "worse; their verdicts close the section.\n")
    for case in CASES:
        if not size.grid(f"conv_case_{case.__name__}"):
            continue
        text, tab, checks = case(runner, size)
        sec.body += [text, tab]
        sec.checks += checks
