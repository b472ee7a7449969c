"""The steady parts of the sediment section: splash only under steady rain
against e_s/(v + r), and on a rilled plane against the integration of its
steady equation, the capacity-limited outlet against the capacity there,
and the steady profile along the plane against the integration of its steady
equation. Each returns its text, table, checks, runs and what its figure draws."""

from __future__ import annotations

import numpy as np

from . import erosion
from . import kinematic as kw
from . import sediment_cases as sc
from .rills import Rill, RilledSplash
from .report import Check, number, table
from .sediment_output import run_sediment


def outlet_concentration(el, area_m2: float) -> np.ndarray:
    """Sediment discharge over water discharge at every row of the hydrograph,
    kg/m^3 (0 while nothing flows): the outflow rate (mm/h over the area) gives
    the water discharge to more digits than its cu m/s column."""
    h = el.hydrograph
    water = h[:, 2] / 3.6e6 * area_m2
    return np.divide(h[:, 4], water, out=np.zeros_like(water), where=water > 0)


def _area(plane) -> float:
    return plane.length * plane.width


def splash_part(runner, size) -> dict:
    grids = size.grid("sed_splash_grids")
    combos = [(d, n, s, False) for d in sc.SPLASH_SIZES for n, s in grids]
    combos += [(d, *grids[-1], True) for d in sc.SPLASH_SIZES]
    cases = [sc.splash_case(*c) for c in combos]
    runs = runner.run(cases, run_sediment)
    rows, conc_err, curves, yield_err = [], [], {}, []
    for (d, nodes, step, soil), case, r in zip(combos, cases, runs):
        excess = sc.RAIN - (sc.SPLASH_GROUND["KS"] / 3.6e6 if soil else 0.0)
        p = sc.splash_soil(d).steady(sc.SPLASH_PLANE["slope"], sc.SPLASH_PLANE["manning"], excess=excess)
        es = erosion.splash(1.0, sc.SPLASH_COEFF, 0.0, 0.0, sc.RAIN)
        ref = es / (p.v + p.r)
        area = _area(case.planes[0])
        c = outlet_concentration(r.element(), area)
        err = abs(c[-1] / ref - 1.0)
        conc_err.append(err)
        cells = [f"{d:g}", f"{p.v:.4g}", "KS = i/2" if soil else "none", str(nodes), f"{step:g}",
                 f"{ref:.6g}", f"{c[-1]:.6g}", number(err)]
        if p.v < 1e-3 * p.r and not soil:      # a class that does not settle: what leaves is the splash
            sed = r.element().hydrograph[-1, 4]
            yield_err.append(abs(sed / (es * area) - 1.0))
            cells.append(number(yield_err[-1]))
        else:
            cells.append("")
        rows.append(cells)
        if not soil:
            curves[d, nodes, step] = (r.element().hydrograph[:, 0], c / ref)
    text = (f"Splash only: a plane of {sc.SPLASH_PLANE['length']:g} m x "
            f"{sc.SPLASH_PLANE['width']:g} m (slope {sc.SPLASH_PLANE['slope']:g}, n "
            f"{sc.SPLASH_PLANE['manning']:g}: omega at most 0.11 cm/s, no capacity) under "
            f"{sc.RAIN_MMH:g} mm/h, SPLASH {sc.SPLASH_COEFF:g}, DAMP 0, no COHESION, one class a "
            f"run, {sc.SPLASH_MIN:g} min, impervious and on a soil of KS {sc.SPLASH_GROUND['KS']:g} "
            f"mm/h with next to no capillary drive (G {sc.SPLASH_GROUND['G']:g} mm), which takes half "
            "the rain from the start: the outlet concentration at the end (sediment over water "
            "discharge of the hydrograph table) against e_s/(v + r), r the rain excess, and for the "
            "class that does not settle the sediment discharge against the splash over the plane, "
            "e_s x area:\n")
    head = ["size (mm)", "v (m/s)", "soil", "nodes", "step (min)", "e_s/(v + r) (kg/m^3)", "outlet (kg/m^3)",
            "relative error", "discharge / (e_s x area) - 1"]
    tiny = min(sc.SPLASH_SIZES)
    checks = [Check(f"splash only, steady outlet concentration, {len(grids)} grids and steps, and on a soil",
                    "e_s/(v + r)", max(conc_err), size.tol("sed_splash")),
              Check(f"splash only, class of {tiny:g} mm (v/r = 6e-4): sediment discharge",
                    "splash x area", max(yield_err), size.tol("sed_splash_yield"))]
    return dict(text=text, table=table(head, rows), checks=checks, runs=runs, curves=curves)


def rilled_part(runner, size) -> dict:
    nodes = size.grid("sed_rill_nodes")
    combos = [(d, damp, n) for d in sc.RILL_SIZES for damp in sc.RILL_DAMPS for n in nodes]
    runs = runner.run([sc.rilled_case(*c) for c in combos], run_sediment)
    plane, rill = sc.SPLASH_PLANE, Rill(sc.RILLS["RE"], sc.RILLS["SPA"])
    rows, errs, by_class, slow_gap = [], [], {}, 0.0
    for (d, damp, n), r in zip(combos, runs):
        p = RilledSplash(rill, plane["slope"], plane["manning"], sc.RAIN, d, sc.SPLASH_COEFF, damp)
        ref = by_class.setdefault((d, damp), p.outlet(plane["length"]))
        on_cells = p.outlet_on_cells(plane["length"], n)
        c = outlet_concentration(r.element(), plane["length"] * plane["width"])[-1]
        errs.append(abs(c / ref - 1.0))
        if d == min(sc.RILL_SIZES):
            slow_gap = max(slow_gap, abs(c / on_cells - 1.0))
        rows.append([f"{d:g}", f"{p.v:.4g}", f"{damp:g}", str(n), f"{ref:.6g}", f"{on_cells:.6g}", f"{c:.6g}",
                     number(errs[-1])])
    text = (f"Splash only on a rilled plane: the splash plane with rills of RE {sc.RILLS['RE']:g} mm "
            f"every SPA {sc.RILLS['SPA']:g} m, {sc.SPLASH_MIN:g} min at 0.25 min, one class a run, "
            "DAMP 0 and 2 per mm. Splash acts on the whole interval, damped only where water covers "
            "it, e_s = f SPLASH i^2 ((1 - w) + w exp(-DAMP h)), and the rills carry it; settling "
            "acts on their water only, so that the steady equation per unit width is "
            "d(q c)/dx = e_s - v w c with q = r x, w the rills' top width over the spacing and h "
            "their mean depth over it, both from the rill (a trapezoid whose bottom is a tenth of "
            "the spacing) that carries r x SPA by Manning's law: w grows from "
            f"{rill.top_width(0.0) / rill.spacing:g} at the top to {p.wet(plane['length']):.3f} at "
            f"the outlet, where h is {p.depth_mm(plane['length']):.1f} mm. The reference integrates "
            "it with the pointwise w and h (scipy's Radau, relative tolerance 1e-10). The program "
            "takes w of a cell as the mean of its two nodes' top widths (and h as their water over "
            "it): since w grows as the root of the rill's area, fastest at the top, that mean lies "
            "under the pointwise w and the cells settle less; the column \"with the cells' w\" "
            "solves the same equation with the cells' w and h, and gives the program's outlet to "
            f"{number(slow_gap)} for the class that settles slowly. The class that settles fast (a settling length "
            "q/(v w) from a metre in the top cells to 10 m at the outlet, against cells of "
            f"{plane['length'] / (nodes[0] - 1):g} m at {nodes[0]} nodes) adds the error of one "
            "concentration per cell; both shrink with the cells, about as their square, and the "
            f"tolerance, 1 %, holds them at the {nodes[0]} nodes of the splash plane:\n")
    head = ["size (mm)", "v (m/s)", "DAMP (per mm)", "nodes", "integration (kg/m^3)",
            "with the cells' w (kg/m^3)", "program (kg/m^3)", "relative error"]
    checks = [Check(f"splash only on a rilled plane, {len(sc.RILL_SIZES)} classes, DAMP "
                    f"{' and '.join(f'{x:g}' for x in sc.RILL_DAMPS)}, {', '.join(map(str, nodes))} nodes: "
                    "steady outlet concentration", "integration with the rills' w", max(errs),
                    size.tol("sed_rill"))]
    return dict(text=text, table=table(head, rows), checks=checks, runs=runs)


def capacity_part(runner, size) -> dict:
    nodes = size.grid("sed_capacity_nodes")
    runs = runner.run([sc.capacity_case(n) for n in nodes], run_sediment)
    plane = sc.CAPACITY_PLANE
    p = sc.CAPACITY_SOIL.steady(plane["slope"], plane["manning"])
    alpha = kw.manning_alpha(plane["slope"], plane["manning"])
    integrated = p.profile(np.array([plane["length"]]))[-1]
    rows, errs = [], []
    for n, r in zip(nodes, runs):
        rate = r.element().hydrograph[-1, 2] / 3.6e6
        q = rate * plane["length"]
        h = (q / alpha) ** (1.0 / kw.M_MANNING)
        omega = 100.0 * q / h * plane["slope"]
        cap = erosion.capacity(sc.CAPACITY_SOIL.sizes[0], omega)
        c = outlet_concentration(r.element(), plane["length"] * plane["width"])[-1]
        errs.append(abs(c / cap - 1.0))
        rows.append([str(n), f"{q:.6g}", f"{1000 * h:.4f}", f"{omega:.4f}", f"{cap:.6g}", f"{c:.6g}",
                     number(errs[-1]), number(abs(c / integrated - 1.0))])
    text = (f"Capacity-limited: an impervious plane of {plane['length']:g} m x {plane['width']:g} m "
            f"(slope {plane['slope']:g}, n {plane['manning']:g}) under {sc.RAIN_MMH:g} mm/h, COHESION 1, "
            f"no splash, one class of {sc.CAPACITY_SOIL.sizes[0]:g} mm (v = {p.v:.4f} m/s, "
            f"{p.v / p.r:.0f} times the rain excess), {sc.STEADY_MIN:g} min at 0.25 min: the outlet "
            "concentration at the end against the capacity of the outlet's flow (its discharge per "
            "unit width q from the hydrograph, its depth from q = alpha h^(5/3)); and against the "
            "integration of the steady equation along the plane (below), which lies "
            f"{100 * (1 - integrated / p.capacity(plane['length'])):.3f} % "
            "under the capacity, since the water carries the sediment a little way before it "
            "settles. The program's outlet lags the integration by about half a cell: the "
            "difference halves as the cells halve:\n")
    head = ["nodes", "q (m^2/s)", "h (mm)", "omega (cm/s)", "capacity (kg/m^3)", "outlet (kg/m^3)",
            "against the capacity", "against the integration"]
    checks = [Check(f"capacity-limited, {nodes[-1]} nodes: steady outlet concentration",
                    "capacity at the outlet", errs[-1], size.tol("sed_capacity"))]
    return dict(text=text, table=table(head, rows), checks=checks, runs=runs)


def profile_part(runner, size) -> dict:
    lengths, dx = size.grid("sed_profile_lengths"), size.grid("sed_profile_dx")
    runs = runner.run([sc.profile_case(x, dx) for x in lengths], run_sediment)
    p = sc.PROFILE_SOIL.steady(sc.PROFILE_SLOPE, sc.PROFILE_N)
    ref = p.profile(np.array(lengths))
    got = [outlet_concentration(r.element(), x * sc.PROFILE_WIDTH)[-1] for x, r in zip(lengths, runs)]
    errs = [abs(g / c - 1.0) for g, c in zip(got, ref)]
    rows = [[f"{x:g}", f"{p.omega(x):.3f}", f"{p.capacity(x):.5g}", f"{c:.5g}", f"{g:.5g}", number(e)]
            for x, c, g, e in zip(lengths, ref, got, errs)]
    s = sc.PROFILE_SOIL
    text = (f"Steady profile: impervious planes of the lengths below (slope {sc.PROFILE_SLOPE:g}, n "
            f"{sc.PROFILE_N:g}, nodes every {dx:g} m) under {sc.RAIN_MMH:g} mm/h, one class of "
            f"{s.sizes[0]:g} mm (v = {p.v:.3g} m/s, {p.v / p.r:.1f} times the rain excess), SPLASH "
            f"{s.splash:g} with the default DAMP of 2 per mm, COHESION {s.cohesion:g}, "
            f"{sc.STEADY_MIN:g} min at 0.25 min. The steady flow at x does not depend on the "
            "length below it, so the outlet of a plane of length x gives the profile at x; the "
            "reference integrates d(q c)/dx = e_s + e_h with q = r x (scipy's Radau, relative "
            "tolerance 1e-9). Above the point where omega reaches 0.4 cm/s the flow has no "
            "capacity and splash settles out; below it the flow erodes at half the settling "
            "rate towards a capacity that grows along the plane. The tolerance, 2 %, is for the "
            "top of the plane, where the splash-fed water adjusts to its falling splash within "
            "q/(v + r), less than a metre: there the program's cells need to be a fraction of "
            "that (the refinement below, at the full size); from 10 m on the largest error is "
            f"{number(max(e for x, e in zip(lengths, errs) if x >= 10.0))}:\n")
    head = ["x (m)", "omega (cm/s)", "capacity (kg/m^3)", "integration (kg/m^3)", "program (kg/m^3)",
            "relative error"]
    checks = [Check(f"steady profile along the plane, {len(lengths)} lengths, {dx:g} m cells",
                    "integration of the steady equation", max(errs), size.tol("sed_profile"))]
    curve_x = np.linspace(0.1, max(lengths), 400)
    curve = dict(x=curve_x, c=p.profile(curve_x), cap=[p.capacity(x) for x in curve_x],
                 points=(np.array(lengths), np.array(got)))
    part = dict(text=text, table=table(head, rows), checks=checks, runs=runs, curve=curve)
    refine = size.grid("sed_profile_refine")
    if refine:
        part["text2"], part["table2"], part["runs"] = _profile_refinement(runner, p, *refine, runs)
    return part


def _profile_refinement(runner, p, lengths, spacings, runs) -> tuple:
    """The profile near the top of the plane at coarser cells, and all the runs."""
    grid = [(x, dx) for x in lengths for dx in spacings]
    more = runner.run([sc.profile_case(x, dx) for x, dx in grid], run_sediment)
    ref = dict(zip(lengths, p.profile(np.array(lengths))))
    err = {(x, dx): outlet_concentration(r.element(), x * sc.PROFILE_WIDTH)[-1] / ref[x] - 1.0
           for (x, dx), r in zip(grid, more)}
    rows = [[f"{x:g}"] + [f"{100 * err[x, dx]:+.2f}" for dx in spacings] for x in lengths]
    text = "The profile near the top against the integration at coarser cells, percent:\n"
    return text, table(["x (m)"] + [f"{dx:g} m cells" for dx in spacings], rows), runs + more
