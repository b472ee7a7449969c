"""The budget parts of the sediment section: water that does not move against
the integration of its still-water equation (and nothing negative at any
step), the sediment budget of every plane of the section's runs, and the
yields that must not depend on how a field is cut up or counted: a cascade
against its one plane, three identical classes against one, English against
metric units."""

from __future__ import annotations

import numpy as np

from . import erosion
from . import sediment_cases as sc
from .report import Check, number, table
from .sediment_output import BUDGET_TERMS, run_sediment

INFLOW_TERMS = ("Splash", "Flow erosion", "Arrived")
OUTFLOW_TERMS = ("Deposition", "Out", "Stored")


def still_part(runner, size) -> dict:
    durations, steps = size.grid("sed_still_durations"), size.grid("sed_still_steps")
    verdict_step = size.grid("sed_still_verdict_step")
    grid = [(t, s) for s in steps for t in durations]
    runs = runner.run([sc.still_case(t, s) for t, s in grid], run_sediment)
    soil, rain = sc.STILL_SOIL, sc.STILL_RAIN_MMH / 3.6e6
    rows, splash_err, stored_err, points = _still_rows(grid, runs, soil, rain)
    default_err, default_runs = _default_damp_splash(runner, steps)
    lowest, flowing = _lowest(runner, runs, steps)
    worst = {s: max(e for (t, st), e in zip(grid, stored_err) if st == s) for s in steps}
    text = (f"Water that does not move: an impervious plane of {sc.STILL_PLANE['length']:g} m x "
            f"{sc.STILL_PLANE['width']:g} m with n = 1e30 under {sc.STILL_RAIN_MMH:g} mm/h, one class "
            f"of {soil.sizes[0]:g} mm, SPLASH {soil.splash:g}, DAMP {soil.damp:g} per mm, no COHESION "
            "(no capacity where nothing flows). The depth is h = i t and d(h c)/dt = e_s(h) - v c, "
            "integrated here (scipy's Radau) from the first instant, when h c = e_s t; the splash "
            "by time t is e_s(0) (1 - exp(-DAMP i t))/(DAMP i). The program's Splash and Stored "
            "over the area (g/m^2) at the end of runs of each duration and step. The splash of a "
            "step is damped by its mean over the step while the depth rises, so Splash meets its "
            f"integral at every step (and under the default DAMP of 2 per mm at {sc.RAIN_MMH:g} mm/h, "
            f"where the depth rises {sc.RAIN_MMH / 60:.2f} mm a minute, to {number(max(default_err))}); "
            "Stored converges at first order in the step, as the settling of a step meets a depth "
            "that rises through it: "
            + ", ".join(f"{100 * worst[s]:.2f} % at {s:g} min" for s in steps) + ":\n")
    head = ["step (min)", "duration (min)", "splash, integral", "Splash", "relative error",
            "h c, integration", "Stored", "relative error", "Deposition"]
    at = [e for (t, s), e in zip(grid, stored_err) if s == verdict_step]
    all_steps = ", ".join(f"{s:g}" for s in steps)
    checks = [Check(f"water that does not move, steps {all_steps} min, DAMP {soil.damp:g} and 2: Splash",
                    "its integral", max(splash_err + default_err), size.tol("sed_still_splash")),
              Check(f"water that does not move, {verdict_step:g}-min steps: Stored at "
                    f"{', '.join(f'{t:g}' for t in durations)} min", "integration of d(h c)/dt = e_s - v c",
                    max(at), size.tol("sed_still")),
              Check(f"water that does not move, steps {all_steps} min: smallest budget term or "
                    "sediment discharge, and of the 50 m plane's event on a loam", "never negative",
                    lowest, 0.0, unit=" kg", lower_bound=True)]
    t_end = durations[-1] * 60.0
    curve_t = np.linspace(6.0, t_end, 300)
    curve = dict(t=curve_t / 60.0, m=erosion.still_water_mass(curve_t, rain, soil.sizes[0],
                                                               splash_coeff=soil.splash, damp=soil.damp),
                 points=points)
    return dict(text=text, table=table(head, rows), checks=checks,
                runs=runs + flowing + default_runs, curve=curve)


def _still_rows(grid, runs, soil, rain) -> tuple:
    """The table rows of the still water, the relative errors of Splash and of
    Stored in grid order, and the program's stored mass per area by step."""
    area = sc.STILL_PLANE["length"] * sc.STILL_PLANE["width"]
    durations = sorted({t for t, _ in grid})
    t_s = np.array(durations) * 60.0
    ref = erosion.still_water_mass(t_s, rain, soil.sizes[0], splash_coeff=soil.splash, damp=soil.damp)
    splash_ref = [erosion.still_water_splash(t, rain, splash_coeff=soil.splash, damp=soil.damp) for t in t_s]
    rows, splash_err, stored_err, points = [], [], [], {}
    for (t, s), r in zip(grid, runs):
        el, k = r.element(), durations.index(t)
        stored, splashed = el.term("Stored") / area, el.term("Splash") / area
        splash_err.append(abs(splashed / splash_ref[k] - 1.0))
        stored_err.append(abs(stored / ref[k] - 1.0))
        points.setdefault(s, []).append((t, stored))
        rows.append([f"{s:g}", f"{t:g}", f"{1000 * splash_ref[k]:.5g}", f"{1000 * splashed:.5g}",
                     number(splash_err[-1]), f"{1000 * ref[k]:.5g}", f"{1000 * stored:.5g}",
                     number(stored_err[-1]), f"{1000 * el.term('Deposition') / area:.5g}"])
    return rows, splash_err, stored_err, points


def _lowest(runner, runs, steps) -> tuple:
    """The smallest budget term or sediment discharge of the runs and of the
    50 m plane's event on a loam at the same steps, whose water soaks in after
    the rain (a drying cell deposits what it holds); and those runs."""
    flowing = runner.run([sc.event_case(s) for s in steps], run_sediment)
    lowest = 0.0
    for r in runs + flowing:
        for el in r.elements.values():
            lowest = min(lowest, min(p.value for p in el.budget.values()), float(el.hydrograph[:, 4].min()))
    return lowest, flowing


def _default_damp_splash(runner, steps) -> tuple:
    """The still water's Splash over 10 min under the default DAMP of 2 per mm
    at 50 mm/h against its integral, relative, at each step; and those runs."""
    soil = sc.Soil(sc.STILL_SOIL.sizes, splash=sc.SPLASH_COEFF)
    runs = runner.run([sc.still_case(10.0, s, soil, sc.RAIN_MMH) for s in steps], run_sediment)
    ref = erosion.still_water_splash(600.0, sc.RAIN, splash_coeff=soil.splash, damp=2.0)
    area = sc.STILL_PLANE["length"] * sc.STILL_PLANE["width"]
    return [abs(r.element().term("Splash") / area / ref - 1.0) for r in runs], runs


def budget_gap(el) -> tuple:
    """What entered less what went, beyond the rounding of the printed terms, over
    the largest term; and the class yields' sum against Out, likewise."""
    terms = [el.budget[t] for t in BUDGET_TERMS if t in el.budget]
    largest = max(p.value for p in terms)
    if largest == 0.0:
        return 0.0, 0.0
    left = (sum(el.term(t) for t in INFLOW_TERMS if t in el.budget)
            - sum(el.term(t) for t in OUTFLOW_TERMS if t in el.budget))
    gap = max(0.0, abs(left) - sum(p.rounding for p in terms)) / largest
    yields = [row[4] for row in el.classes]
    rounding = el.budget["Out"].rounding + sum(p.rounding for p in yields)
    class_gap = max(0.0, abs(sum(p.value for p in yields) - el.term("Out")) - rounding) / largest
    return gap, class_gap


def summary_gap(run) -> float:
    """The yield summary against the planes: each outlet's yield against its
    plane's Out and the row All against their sum, beyond the printed digits,
    over the total."""
    outlets = [row for row in run.summary if row[0] != "All"]
    total = [row for row in run.summary if row[0] == "All"]
    if not outlets or not total:
        return float("nan")
    yields = [row[2] for row in outlets]
    outs = [run.element(row[0]).budget["Out"] for row in outlets]
    gaps = [abs(y.value - out.value) - y.rounding - out.rounding for y, out in zip(yields, outs)]
    gaps.append(abs(total[0][2].value - sum(y.value for y in yields)) - total[0][2].rounding
                - sum(y.rounding for y in yields))
    return max(0.0, max(gaps)) / total[0][2].value


def balance_checks(runs, size) -> tuple:
    """The printed Error, the balance recomputed from the printed terms and the
    class yields against Out, over every plane of the section's runs; and the
    yield summary of every run that yields."""
    printed, gaps, class_gaps, planes = [], [], [], 0
    summaries = [summary_gap(r) for r in runs if r.summary]
    for r in runs:
        for el in r.elements.values():
            if not el.has_budget:
                continue
            planes += 1
            printed.append(abs(el.error_percent) / 100.0)
            gap, class_gap = budget_gap(el)
            gaps.append(gap)
            class_gaps.append(class_gap)
    tol = size.tol("sed_balance")
    text = (f"Sediment budgets of all {planes} planes of the section's {len(runs)} runs: the printed "
            "Error (percent of the largest term, four decimals), Splash + Flow erosion + Arrived - "
            "Deposition - Out - Stored recomputed from the printed terms beyond what their printed "
            "digits can hold, and the class table's yields against Out, each over the largest term; "
            f"and the yield summary of the {len(summaries)} runs that print one: each outlet's yield "
            "against its plane's Out, the row All against their sum.\n")
    return text, [
        Check(f"sediment budget, {planes} planes: printed Error", "closed budget", max(printed), tol),
        Check(f"sediment budget, {planes} planes: recomputed from the printed terms", "closed budget",
              max(gaps), tol),
        Check(f"sediment budget, {planes} planes: class yields", "Out", max(class_gaps), tol),
        Check(f"sediment yield summary, {len(summaries)} runs: outlets and All", "the planes' Out",
              max(summaries), tol)]


def _last_out(run) -> float:
    return list(run.elements.values())[-1].term("Out")


def _cascades(runner, size) -> tuple:
    pairs = size.grid("sed_cascades")
    runs = runner.run([c for half, whole in pairs for c in sc.cascade_cases(half, whole)], run_sediment)
    rows, errs, handoff = [], [], []
    for k, (half, whole) in enumerate(pairs):
        chain, one = runs[2 * k], runs[2 * k + 1]
        top, bottom = chain.element(1), chain.element(2)
        errs.append(abs(_last_out(chain) / _last_out(one) - 1.0))
        rounding = top.budget["Out"].rounding + bottom.budget["Arrived"].rounding
        handoff.append(max(0.0, abs(bottom.term("Arrived") - top.term("Out")) - rounding) / top.term("Out"))
        rows.append([f"50 m + 50 m, {half} + {half} nodes against 100 m, {whole} nodes",
                     f"{_last_out(one):.7g}", f"{_last_out(chain):.7g}", number(errs[-1])])
    return runs, rows, [errs, handoff]


def invariance_part(runner, size) -> dict:
    runs, rows, (cascade_err, handoff) = _cascades(runner, size)
    single, many = runner.run(list(sc.classes_cases()), run_sediment)
    class_err = abs(_last_out(many) / _last_out(single) - 1.0)
    rows.append(["three identical classes of 1/3 against one", f"{_last_out(single):.7g}",
                 f"{_last_out(many):.7g}", number(class_err)])
    pairs = [(soil, runner.run([sc.units_case(False, soil), sc.units_case(True, soil)], run_sediment))
             for soil in (False, True)]
    unit_err = []
    for soil, (metric, english) in pairs:
        kg = _last_out(english) * sc.KG_PER_LB
        unit_err.append(abs(kg / _last_out(metric) - 1.0))
        rows.append([f"English against metric, {'loam' if soil else 'impervious'} (lb x 0.45359237)",
                     f"{_last_out(metric):.7g}", f"{kg:.7g}", number(unit_err[-1])])
    s = sc.PROFILE_SOIL
    text = (f"Yields (kg) that must not depend on how the field is cut up or counted: the plane of the "
            f"steady profile (slope {sc.PROFILE_SLOPE:g}, n {sc.PROFILE_N:g}, {sc.PROFILE_WIDTH:g} m "
            f"wide, {s.sizes[0]:g} mm, SPLASH {s.splash:g}, COHESION {s.cohesion:g}) under "
            f"{sc.RAIN_MMH:g} mm/h for {sc.EVENT_RAIN_MIN:g} min, run {sc.EVENT_MIN:g} min at 0.25 min, "
            "so that the recession carries sediment too: as 50 m + 50 m against the 100 m plane at "
            "the same spacing; 50 m long with one class against three identical classes of "
            "0.333333333; and 50 m long in metric against the same plane in feet (rain in in/h, the "
            "loam's KS and G in inches, the sediment keys the same numbers, T 68 F, and n times "
            f"1.49 x 0.3048^(1/3) = {sc.ENGLISH_N:.6f}, since the English Manning law takes 1.49 for "
            "1/0.3048^(1/3): the same flow, whose velocity and depth the capacity and the splash "
            "follow), impervious and on a loam:\n")
    head = ["case", "reference yield", "yield", "relative difference"]
    checks = [Check("cascade 50 m + 50 m against 100 m: yield", "the 100 m plane", max(cascade_err),
                    size.tol("sed_cascade")),
              Check("cascade: Arrived of the lower plane", "Out of the upper one", max(handoff),
                    size.tol("sed_balance")),
              Check("three identical classes of 1/3: total yield", "one class", class_err,
                    size.tol("sed_classes")),
              Check("English against metric units: yield", "the metric run", max(unit_err),
                    size.tol("sed_units"))]
    all_runs = runs + [single, many] + [r for _, pair in pairs for r in pair]
    return dict(text=text, table=table(head, rows), checks=checks, runs=all_runs)
