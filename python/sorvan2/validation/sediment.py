"""Section on erosion and sediment: splash only (on a plain and on a rilled
plane), capacity-limited and along the plane at steady state, water that does not move, the sediment budgets and
yields that must not depend on how a field is cut up, counted or measured, a
whole event under refinement, and the settling velocity against measured
natural grains."""

from __future__ import annotations

import numpy as np

from . import erosion
from . import sediment_cases as sc
from .figures import new_figure
from .report import Check, Section, number, table
from .sediment_budgets import balance_checks, invariance_part, still_part
from .sediment_event import event_part
from .sediment_output import run_sediment
from .sediment_steady import capacity_part, profile_part, rilled_part, splash_part

# Measured settling velocities of natural sand grains in water at about 20 C: sieve
# diameter (mm), velocity (m/s); the compilation of the notebook grain_settling.ipynb of
# zsylvester/notebooks, which tests the Ferguson-Church formula against it.
MEASURED_SETTLING = ((0.068, 0.00425), (0.081, 0.0060), (0.096, 0.0075), (0.115, 0.0110),
                     (0.136, 0.0139), (0.273, 0.0388), (0.386, 0.0551), (0.55, 0.0729),
                     (0.77, 0.0930), (1.09, 0.141), (2.18, 0.209), (4.36, 0.307))


def measured_settling() -> tuple:
    """Diameters (mm) and measured settling velocities (m/s) of the natural grains."""
    data = np.array(MEASURED_SETTLING)
    return data[:, 0], data[:, 1]


def settling_part(runner, size) -> dict:
    d, measured = measured_settling()
    with20, default = runner.run([sc.settling_case(tuple(d)), sc.settling_case(tuple(d), None)],
                                 run_sediment)
    formula = np.array([erosion.settling_velocity(x) for x in d])

    def printed(run):
        return np.concatenate([el.column(3) for el in run.elements.values()])

    program = printed(with20)
    same = float(np.max(np.abs(printed(default) / program - 1.0)))
    note = 0.0 if default.temperature_note and not with20.temperature_note else 1.0
    rows = [[f"{x:g}", f"{m:.4g}", f"{f:.5f}", f"{100 * (f / m - 1):+.1f}", f"{p:.7f}",
             f"{100 * (p / m - 1):+.1f}"]
            for x, m, f, p in zip(d, measured, formula, program)]
    text = (f"Settling velocity: the {len(d)} natural grains of the measurements "
            "(sieve diameters 0.068 to 4.36 mm, water at about "
            "20 C) against v = R g D^2 / (18 nu + sqrt(0.75 R g D^3)) with R = 1.65 and nu at 20 C, "
            f"computed here and printed by the program (column \"Settl. m/s\") for the grains spread "
            f"over {len(with20.elements)} planes of up to four classes, with T = 20 in the global "
            "block and with no T (when the program takes 20 C and says so in the header):\n")
    head = ["diameter (mm)", "measured (m/s)", "formula (m/s)", "against measured (%)", "program (m/s)",
            "against measured (%)"]
    checks = [Check(f"settling velocity of {len(d)} natural grains, the formula", "measured",
                    float(np.max(np.abs(formula / measured - 1.0))), size.tol("sed_settling")),
              Check(f"settling velocity of {len(d)} natural grains, the program", "measured",
                    float(np.max(np.abs(program / measured - 1.0))), size.tol("sed_settling")),
              Check("settling velocity printed by the program", "the formula in double precision",
                    float(np.max(np.abs(program / formula - 1.0))), size.tol("sed_settling_program")),
              Check("no T in the global block: the velocities at 20 C and the header's note", "T = 20",
                    max(same, note), 0.0)]
    return dict(text=text, table=table(head, rows), checks=checks, runs=[with20, default],
                curve=(d, measured, formula, program))


def _steady_figure(sec, out, splash, profile):
    fig, (a1, a2) = new_figure(1, 2, height=3.8)
    finest = max(nodes for _, nodes, _ in splash["curves"])
    for (d, nodes, step), (t, ratio) in splash["curves"].items():
        if nodes != finest:
            continue
        wet = ratio > 0
        a1.semilogy(t[wet], np.maximum(np.abs(ratio[wet] - 1.0), 1e-9), lw=0.8,
                    label=f"{d:g} mm, {nodes} nodes, {step:g} min")
    a1.set_ylim(1e-9, 1e-2)
    a1.set_xlabel("time (min)")
    a1.set_ylabel("|outlet concentration / (e_s/(v + r)) - 1|")
    a1.set_title("splash only", fontsize=9)
    a1.legend(fontsize=6)
    c = profile["curve"]
    a2.plot(c["x"], c["c"], "k", lw=1, label="integration")
    a2.plot(c["x"], c["cap"], "k:", lw=1, label="capacity")
    a2.plot(*c["points"], "o", ms=4, label="program (outlet of a plane of length x)")
    a2.set_xlabel("x (m)")
    a2.set_ylabel("steady concentration (kg/m^3)")
    a2.set_title("splash and flow erosion along the plane", fontsize=9)
    a2.legend(fontsize=7)
    sec.add_figure(fig, out, "sediment_steady",
                   "Splash only: the outlet concentration against e_s/(v + r) on the finest grid; "
                   "splash and flow erosion: the steady profile along a plane")


def _still_figure(sec, out, still, settling):
    fig, (a1, a2) = new_figure(1, 2, height=3.8)
    c = still["curve"]
    a1.plot(c["t"], 1000 * c["m"], "k", lw=1, label="integration")
    for step, pts in sorted(c["points"].items()):
        t, m = zip(*pts)
        a1.plot(t, 1000 * np.array(m), "o", ms=4, mfc="none", label=f"program, {step:g}-min steps")
    a1.set_xlabel("time (min)")
    a1.set_ylabel("sediment in the water (g/m^2)")
    a1.set_title("water that does not move", fontsize=9)
    a1.legend(fontsize=7)
    d, measured, formula, program = settling["curve"]
    fine = np.geomspace(d[0], d[-1], 200)
    a2.loglog(fine, [erosion.settling_velocity(x) for x in fine], "k", lw=1, label="formula")
    a2.loglog(d, measured, "s", ms=5, mfc="none", label="measured")
    a2.loglog(d, program, "x", ms=5, label="program")
    a2.set_xlabel("diameter (mm)")
    a2.set_ylabel("settling velocity (m/s)")
    a2.set_title("natural grains, 20 C", fontsize=9)
    a2.legend(fontsize=7)
    sec.add_figure(fig, out, "sediment_still", "Sediment in still water, and settling velocities")


def sediment_section(runner, size, out) -> Section:
    parts = [splash_part(runner, size), rilled_part(runner, size), capacity_part(runner, size),
             profile_part(runner, size), still_part(runner, size), invariance_part(runner, size),
             event_part(runner, size), settling_part(runner, size)]
    sec = Section(
        "Sediment",
        "Planes under steady rain that carry sediment (the sediment answer yes, one to "
        "five classes each): splash only, on a plain and on a rilled plane; capacity-limited; splash and flow erosion along the "
        "plane; water that does not move; a cascade, three identical classes and the English twin "
        "of a plane; a whole event on a soil under refinement; and the twelve grains of the measured settling velocities. The cases are "
        "described with their tables below.",
        "The model's own solutions: e_s/(v + r) at steady state under splash only, the "
        "integration of the rilled plane's steady equation, the capacity of the outlet's flow, "
        "the integration of the steady equation along the plane and of "
        "the still water's (scipy), the budget closing on its printed terms, the yield of the "
        "plane the cascade makes up, of one class and of the metric run, the event's own finest "
        "run; and measured settling "
        "velocities of natural grains.")
    _steady_figure(sec, out, parts[0], parts[3])
    _still_figure(sec, out, parts[4], parts[7])
    for part in parts:
        sec.body += [part["text"], part["table"]] + [part[k] for k in ("text2", "table2") if k in part]
        sec.checks += part["checks"]
    text, checks = balance_checks([r for part in parts for r in part["runs"]], size)
    sec.body.append(text)
    sec.checks += checks
    return sec
