"""Sections on infiltration: four published soils under rain at three times
their conductivity against the three-parameter, Green-Ampt and Smith-Parlange
closed forms; a two-layer soil whose restricting lower layer fills the upper
one."""

from __future__ import annotations

import numpy as np
from scipy.optimize import brentq

from . import infiltration as inf
from .figures import new_figure
from .inputs import Case, Plane, storm
from .report import Check, Section, number, table

# A short, steep, smooth plane (1 m x 100 m, slope 0.3, n 0.01, 11 nodes) so that
# the water on it stays a film of a fraction of a millimetre and every node
# interval sees the point infiltration of its soil.
SHORT = dict(length=1.0, width=100.0, slope=0.3, manning=0.01, nodes=11)
INITIAL_SATURATION = 0.2
RAIN_OVER_KS = 3.0
TIMES_MIN = (60.0, 180.0)


def soil_plane(keys) -> Plane:
    return Plane(1, keys=keys, **SHORT)


def cumulative_infiltration(result, step):
    """Times (min) and the cumulative depth (mm) the plane has taken by then,
    rain less outflow integrated over the hydrograph (the film left on the plane
    is not counted: a few tenths of a millimetre at most)."""
    h = result.hydrographs[1]
    t = np.arange(len(h)) * step
    f = (h["rainfall_rate"] - h["outflow_rate"]).to_numpy()   # mm/h
    # the rate printed at time t is the rain of the step that ends there
    depth = np.concatenate([[0.0], np.cumsum(f[1:] * step / 60.0)])
    return t, depth, f


def ponding(result, step):
    """(start, end) of the time step from which the outflow no longer stops, and
    the largest outflow before it (mm/h)."""
    q = result.hydrographs[1]["outflow_rate"].to_numpy()
    dry = np.nonzero(q <= 0.0)[0]
    k = int(dry.max()) if len(dry) else 0
    return k * step, (k + 1) * step, float(q[:k + 1].max()) if k else 0.0


# ---------------------------------------------------------------- one layer

def infiltration_section(runner, size, out) -> Section:
    step = size.grid("infil_step")
    soils = [inf.published(name, INITIAL_SATURATION) for name in inf.TEXTURES]
    grid = [(s, t) for s in soils for t in TIMES_MIN]
    results = runner.run([Case(f"inf_{s.name.replace(' ', '_')}_{t:g}", [soil_plane(s.keys())],
                               [storm(RAIN_OVER_KS * s.ks, t)], t, step) for s, t in grid])
    res = dict(zip(((s.name, t) for s, t in grid), results))

    sec = Section(
        "Infiltration into four soils",
        f"one plane (1 m long, 100 m wide, slope 0.3, n 0.01, 11 nodes, so that the surface "
        f"water stays a film) of each of four soils with the Green-Ampt parameters of Rawls, "
        f"Brakensiek and Miller (1983) (porosity, wetting-front suction as G, conductivity as "
        f"KS) and the Brooks-Corey pore-size index and residual water content of Rawls, "
        f"Brakensiek and Saxton (1982) for the same textures (DI, SR), initial relative "
        f"saturation {INITIAL_SATURATION:g}, under steady rain at {RAIN_OVER_KS:g} Ks for "
        f"{TIMES_MIN[0]:g} min and for {TIMES_MIN[1]:g} min, time step {step:g} min. The "
        "cumulative infiltration is the element's Infilt depth; the ponding time is the "
        "start of the step from which the outflow no longer stops.",
        "the three-parameter infiltration equation (gamma = 0.8, the model's own), Green-Ampt "
        "(its gamma -> 0 limit) and Smith-Parlange (gamma -> 1) with the time-compression "
        "approximation, each with K = KS and B = G(theta_i) (theta_s - theta_i): theta_s "
        "0.95 porosity, theta_i from SA and SR, and G(theta_i) the soil's capillary drive "
        "from theta_i to saturation (G less the drive from dry to theta_i, which at this "
        "saturation is below 0.01 % of G). Ponding where the infiltrability falls to the "
        "rain rate: F_p/B = ln(1 + gamma K/(r - K))/gamma, K/(r - K) and ln(r/(r - K)).")

    rows, errs_3p, above_sp, below_ga, tp_errs, spurious = [], [], [], [], [], []
    ponding_rows = []
    for s in soils:
        r = RAIN_OVER_KS * s.ks
        theta = res[s.name, TIMES_MIN[0]].output.elements["init_theta"].iloc[0]
        for t in TIMES_MIN:
            f_prog = float(res[s.name, t].output.elements["infilt_depth"].iloc[0])
            refs = {law.name: inf.rain_depth(law, s.ks, s.b, r, t / 60.0) for law in inf.LAWS}
            e3 = 100.0 * (f_prog / refs[inf.THREE_PARAMETER.name] - 1.0)
            esp = 100.0 * (f_prog / refs[inf.SMITH_PARLANGE.name] - 1.0)
            ega = 100.0 * (f_prog / refs[inf.GREEN_AMPT.name] - 1.0)
            tp_sp = 60.0 * inf.ponding_time(inf.SMITH_PARLANGE, s.ks, s.b, r)
            ponded = t > tp_sp
            errs_3p.append(abs(e3))
            if ponded:
                above_sp.append(esp)
                below_ga.append(-ega)
            rows.append([s.name, f"{t:g}", f"{f_prog:.3f}", f"{refs[inf.THREE_PARAMETER.name]:.3f}",
                         f"{e3:+.2f}", f"{refs[inf.SMITH_PARLANGE.name]:.3f}", f"{esp:+.2f}",
                         f"{refs[inf.GREEN_AMPT.name]:.3f}", f"{ega:+.2f}",
                         "yes" if ponded else "no (all rain enters)"])
        t0, t1, qmax = ponding(res[s.name, TIMES_MIN[-1]], step)
        tp = {law.name: 60.0 * inf.ponding_time(law, s.ks, s.b, r) for law in inf.LAWS}
        tp3 = tp[inf.THREE_PARAMETER.name]
        tp_errs.append(100.0 * max(abs(0.5 * (t0 + t1) - tp3) - step, 0.0) / tp3)
        spurious.append(qmax / r)
        ponding_rows.append([s.name, f"{s.ks:g}", f"{s.b:.2f}", f"{theta:.4f}", f"{t0:.4f}-{t1:.4f}",
                  f"{tp3:.4f}", f"{tp[inf.SMITH_PARLANGE.name]:.4f}",
                  f"{tp[inf.GREEN_AMPT.name]:.4f}",
                  "yes" if tp[inf.SMITH_PARLANGE.name] < t0 and t1 < tp[inf.GREEN_AMPT.name] else "no",
                  number(qmax / r)])

    fig, axes = new_figure(2, 2, height=6.0)
    for ax, s in zip(axes.flat, soils):
        r = RAIN_OVER_KS * s.ks
        t, depth, _ = cumulative_infiltration(res[s.name, TIMES_MIN[-1]], step)
        tt = np.linspace(0.0, TIMES_MIN[-1], 400)
        for law, style in zip(inf.LAWS, ("k-", "C3--", "C0:")):
            ax.plot(tt, [inf.rain_depth(law, s.ks, s.b, r, x / 60.0) for x in tt], style,
                    lw=1.2 if law is not inf.THREE_PARAMETER else 2.5,
                    alpha=0.4 if law is inf.THREE_PARAMETER else 1.0, label=law.name)
        ax.plot(t[::max(1, len(t) // 40)], depth[::max(1, len(t) // 40)], "C2o", ms=3,
                label="program (rain - outflow)")
        ax.plot(TIMES_MIN, [res[s.name, x].output.elements["infilt_depth"].iloc[0] for x in TIMES_MIN],
                "kx", ms=8, label="program (Infilt)")
        ax.set_title(f"{s.name}: Ks {s.ks:g} mm/h, rain {r:g} mm/h", fontsize=9)
        ax.set_xlabel("time (min)", fontsize=8)
        ax.set_ylabel("F (mm)", fontsize=8)
    axes.flat[0].legend(fontsize=7)
    sec.add_figure(fig, out, "infiltration", "Cumulative infiltration under rain at 3 Ks")

    sec.body.append("Cumulative infiltration F (mm) and the program's difference from each "
                    "closed form (%):\n")
    sec.body.append(table(["soil", "t (min)", "program", "three-parameter", "diff %",
                           "Smith-Parlange", "diff %", "Green-Ampt", "diff %", "ponded"], rows))
    sec.body.append("Ponding (min; the program's is the step in which its outflow begins for good), "
                    "B (mm), the initial water content the program prints, and the largest "
                    "outflow before ponding over the rain rate:\n")
    sec.body.append(table(["soil", "Ks (mm/h)", "B (mm)", "theta_i", "program", "three-parameter",
                           "Smith-Parlange", "Green-Ampt", "between SP and GA",
                           "outflow before ponding / rain"], ponding_rows))
    sec.body.append(
        f"The program follows the three-parameter closed form within {max(errs_3p):.2f} % "
        f"at {TIMES_MIN[0]:g} and {TIMES_MIN[1]:g} min; once ponded it lies "
        f"{min(above_sp):.1f}-{max(above_sp):.1f} % above Smith-Parlange and "
        f"{min(below_ga):.1f}-{max(below_ga):.1f} % below Green-Ampt, as a gamma of 0.8 "
        "places it, and it ponds between the two. Before ponding the largest outflow is "
        f"{number(max(spurious))} of the rain rate.\n")
    sec.checks = [
        Check("infiltration, four soils, 1 h and 3 h", "three-parameter closed form",
              max(errs_3p), size.tol("infil_3p"), unit=" %"),
        Check("infiltration, ponded cases: above Smith-Parlange by at least", "Smith-Parlange",
              min(above_sp), size.tol("infil_above_sp"), unit=" %", lower_bound=True),
        Check("infiltration, ponded cases: below Green-Ampt by at least", "Green-Ampt",
              min(below_ga), size.tol("infil_below_ga"), unit=" %", lower_bound=True),
        Check("ponding time, four soils (beyond one step)", "three-parameter ponding time",
              max(tp_errs), size.tol("infil_ponding"), unit=" %"),
        Check("outflow before ponding", "no outflow before ponding", max(spurious),
              size.tol("infil_spurious")),
    ]
    return sec


# ---------------------------------------------------------------- two layers

UPPER, LOWER, THICKNESS_MM = "sandy loam", "clay loam", 100.0
TWO_LAYER_MIN = 360.0
RATE_WINDOW_MIN = 10.0
AFTER_CROSSING_MIN = 30.0


def two_layer_section(runner, size, out) -> Section:
    step, steps = size.grid("two_layer_step"), size.grid("two_layer_steps")
    up = inf.published(UPPER, INITIAL_SATURATION)
    lo = inf.published(LOWER, INITIAL_SATURATION)
    keys = {k: (v, lo.keys()[k]) for k, v in up.keys().items() if k != "SA"}
    keys.update(SA=INITIAL_SATURATION, THI=THICKNESS_MM)
    rain = RAIN_OVER_KS * up.ks
    all_steps = [step] + [s for s in steps if s != step]
    results = runner.run([Case(f"two_layer_{s:g}", [soil_plane(keys)], [storm(rain, TWO_LAYER_MIN)],
                               TWO_LAYER_MIN, s) for s in all_steps])
    result = results[0]
    by_step = sorted(zip(all_steps, results), key=lambda p: -p[0])
    el = result.output.elements.iloc[0]
    theta_i = float(el["init_theta"])
    stored_ref = (up.theta_s - theta_i) * THICKNESS_MM
    stored_err = abs(float(el["sat_depth"]) - stored_ref)
    t_fill = 60.0 * brentq(lambda t: inf.rain_depth(inf.THREE_PARAMETER, up.ks, up.b, rain, t) - stored_ref,
                           1e-9, TWO_LAYER_MIN / 60.0)
    time_err = 100.0 * abs(float(el["sat_time_min"]) - t_fill) / t_fill
    b2 = inf.lower_layer_b(up, lo)

    t, depth, _ = cumulative_infiltration(result, step)
    w = int(round(RATE_WINDOW_MIN / step))
    mid, rate, ref = [], [], []
    for k in range(0, len(t) - 1 - w, w):
        if t[k] < float(el["sat_time_min"]):
            continue
        f2 = 0.5 * (depth[k] + depth[k + w]) - float(el["sat_depth"])
        mid.append(0.5 * (t[k] + t[k + w]))
        rate.append((depth[k + w] - depth[k]) / (RATE_WINDOW_MIN / 60.0))
        ref.append(lo.ks * inf.THREE_PARAMETER.capacity(f2 / b2))
    mid, rate, ref = map(np.array, (mid, rate, ref))
    late = mid >= float(el["sat_time_min"]) + AFTER_CROSSING_MIN
    rate_err = float(np.max(np.abs(rate[late] / ref[late] - 1.0))) * 100.0
    bound = float(rate.min() / lo.ks)

    sec = Section(
        "Two-layer soil",
        f"the short plane of the infiltration section on {THICKNESS_MM:g} mm of {UPPER} "
        f"(Ks {up.ks:g} mm/h) over {LOWER} (Ks {lo.ks:g} mm/h, G {lo.g:g} mm, porosity "
        f"{lo.porosity:g}, DI {lo.lam:g}, SR {lo.sr:.3f}; Rawls et al.), initial relative "
        f"saturation {INITIAL_SATURATION:g}, rain at {rain:g} mm/h (3 Ks of the upper layer) "
        f"for {TWO_LAYER_MIN:g} min, step {step:g} min. The program prints the depth the upper "
        "layer held when it filled (\"Upper soil saturated with ... mm at ... min\") and the "
        "depth that went on into the lower layer.",
        "the upper layer's storage (theta_s - theta_i) x thickness with the theta_i the "
        "program prints; the time the one-layer three-parameter closed form of the upper soil "
        "takes to infiltrate that depth under the same rain; and, after the crossing, the "
        "lower layer's own three-parameter infiltrability K2 (1 + gamma/(exp(gamma F2/B2) - 1)) "
        "at the depth F2 it has taken, with B2 from the lower soil's capillary drive at the "
        "suction of the upper soil's initial water content: the lower layer's conductivity "
        "bounds the rate from below and sets where it tends. The rate is rain less outflow "
        f"over {RATE_WINDOW_MIN:g}-min windows.")
    fig, ax = new_figure(height=4.0)
    ax.plot(mid, rate, "C2o", ms=3, label="program (rain - outflow)")
    ax.plot(mid, ref, "k-", lw=1.2, label="lower layer, three-parameter at the same F2")
    ax.axhline(lo.ks, color="C3", ls="--", lw=1, label="Ks of the lower layer")
    ax.axvline(float(el["sat_time_min"]), color="C0", ls=":", lw=1, label="upper layer full")
    ax.set_yscale("log")
    ax.set_xlabel("time (min)")
    ax.set_ylabel("infiltration rate (mm/h)")
    ax.legend(fontsize=8)
    sec.add_figure(fig, out, "two_layer", "Infiltration rate after the front reaches the lower layer")
    sec.body.append(table(
        ["quantity", "program", "reference", "difference"],
        [["depth held by the upper layer (mm)", f"{el['sat_depth']:g}", f"{stored_ref:.3f}",
          f"{stored_err:.3f} mm"],
         ["time it filled (min)", f"{el['sat_time_min']:g}", f"{t_fill:.2f}", f"{time_err:.2f} %"],
         ["depth into the lower layer (mm)", f"{el['lower_depth']:g}",
          f"{el['infilt_depth'] - el['sat_depth']:.2f} (Infilt less the upper layer)", ""],
         [f"rate from {AFTER_CROSSING_MIN:g} min after filling, largest difference", "", "",
          f"{rate_err:.2f} %"],
         ["smallest rate after filling over the lower Ks", f"{bound:.3f}", "≥ 1", ""]]))
    sec.body.append(f"The same case over a range of time steps (the verdicts use {step:g} min):\n")
    sec.body.append(table(
        ["step (min)", "upper layer full at (min)", "into the lower layer (mm)", "Infilt (mm)"],
        [[f"{s:g}", f"{r.output.elements['sat_time_min'].iloc[0]:g}",
          f"{r.output.elements['lower_depth'].iloc[0]:g}",
          f"{r.output.elements['infilt_depth'].iloc[0]:g}"] for s, r in by_step]))
    finest, r_fine = by_step[-1]
    low_ref, low_fine = float(el["lower_depth"]), float(r_fine.output.elements["lower_depth"].iloc[0])
    fill_ref = float(el["sat_time_min"])
    fill_fine = float(r_fine.output.elements["sat_time_min"].iloc[0])
    sec.body.append(
        f"As the step shrinks the filling time approaches the closed form's; at {finest:g} min "
        f"the depth that goes on into the lower layer is {100 * (low_fine / low_ref - 1):+.2f} % "
        f"and the filling time {100 * (fill_fine / fill_ref - 1):+.2f} % off their values at "
        f"{step:g} min.\n")
    sec.checks = [
        Check("two-layer soil: depth the upper layer stores", "(theta_s - theta_i) x thickness",
              stored_err, size.tol("two_layer_stored"), unit=" mm"),
        Check("two-layer soil: time the upper layer fills", "three-parameter closed form",
              time_err, size.tol("two_layer_time"), unit=" %"),
        Check("two-layer soil: rate after the crossing", "lower layer's three-parameter rate",
              rate_err, size.tol("two_layer_rate"), unit=" %"),
        Check("two-layer soil: smallest rate after the crossing / lower Ks", "lower layer's Ks",
              bound, size.tol("two_layer_bound"), lower_bound=True),
    ]
    return sec
