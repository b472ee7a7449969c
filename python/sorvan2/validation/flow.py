"""Sections on overland flow: the kinematic wave on an impervious plane against
its closed form over a table of grids, and cascades of planes against the one
plane they make up."""

from __future__ import annotations


import numpy as np

from . import kinematic as kw
from .figures import new_figure
from .inputs import Case, Plane, storm
from .report import Check, Section, number, table

# The plane of both sections: 100 m long, 1 m wide, slope 0.01, Manning n 0.05,
# 50 mm/h for 60 min, run for 120 min.
LENGTH, SLOPE, MANNING = 100.0, 0.01, 0.05
RAIN_MMH, RAIN_MIN, RUN_MIN = 50.0, 60.0, 120.0
ALPHA = kw.manning_alpha(SLOPE, MANNING)
RAIN = RAIN_MMH / 3.6e6            # m/s
Q_EQ = RAIN * LENGTH               # equilibrium discharge per unit width, m^2/s
T_EQ_MIN = kw.equilibrium_time(LENGTH, ALPHA, RAIN) / 60.0


def plane_case(name, planes, step, courant) -> Case:
    return Case(name, planes, [storm(RAIN_MMH, RAIN_MIN)], RUN_MIN, step, courant=courant)


def outlet_ratio(result, step) -> tuple:
    """Times (min, from the row index: printed times carry one decimal) and the
    outflow of the last element over the equilibrium discharge (its rate in mm/h
    over its contributing area, printed to 1e-5 mm/h)."""
    last = result.output.elements["element_id"].iloc[-1]
    h = result.hydrographs[int(last)]
    t = np.arange(len(h)) * step
    return t, h["outflow_rate"].to_numpy() / RAIN_MMH


def closed_form(t_min) -> np.ndarray:
    return np.array([kw.outflow(t * 60.0, LENGTH, ALPHA, RAIN, RAIN_MIN * 60.0)
                     for t in t_min]) / Q_EQ


def order(hs, errors) -> float:
    """Least-squares slope of log(error) over log(h)."""
    return float(np.polyfit(np.log(hs), np.log(errors), 1)[0])


# ---------------------------------------------------------------- kinematic wave

def kinematic_section(runner, size, out) -> Section:
    nodes, steps = size.grid("kw_nodes"), size.grid("kw_steps")
    grid = [(n, dt, c) for c in (False, True) for n in nodes for dt in steps]
    results = runner.run([plane_case(f"kw{n}_{dt:g}_{c:d}",
                                     [Plane(1, LENGTH, 1.0, SLOPE, MANNING, nodes=n)], dt, c)
                          for n, dt, c in grid])
    errs, curves = {}, {}
    for (n, dt, c), res in zip(grid, results):
        t, sim = outlet_ratio(res, dt)
        ref = closed_form(t)
        e = sim - ref
        rec = t > RAIN_MIN
        errs[n, dt, c] = dict(recession=float(np.abs(e[rec]).max()), largest=float(np.abs(e).max()),
                              at=float(t[np.argmax(np.abs(e))]),
                              equilibrium=float(abs(sim[int(round(RAIN_MIN / dt))] - 1.0)))
        curves[n, dt, c] = (t, sim, ref)

    fine_n, fine_dt, coarse_dt = nodes[-1], steps[-1], steps[0]
    sec = Section(
        "Kinematic wave on a plane",
        f"an impervious plane {LENGTH:g} m long (1 m wide), slope {SLOPE:g}, Manning n "
        f"{MANNING:g}, under {RAIN_MMH:g} mm/h for {RAIN_MIN:g} min, run for {RUN_MIN:g} min, on "
        f"{len(nodes)} node counts ({', '.join(map(str, nodes))}) x {len(steps)} time steps "
        f"({', '.join(f'{s:g}' for s in steps)} min), with the Courant adjustment off and on "
        f"({len(grid)} runs).",
        "the closed-form kinematic wave for Manning's law (alpha = sqrt(S)/n = "
        f"{ALPHA:g}, m = 5/3): rising limb alpha (i t)^m until the equilibrium time "
        f"{T_EQ_MIN:.2f} min, equilibrium i L, recession along the characteristics "
        "(L = q/i + alpha m (q/alpha)^(2/5) (t - tr), solved for q). Errors are absolute "
        "differences of the outflow at the ends of the time steps, as fractions of i L.")

    fig, (ax, axe) = new_figure(2, sharex=True, height=6.0)
    shown = [(fine_n, coarse_dt, False), (fine_n, coarse_dt, True), (nodes[2], fine_dt, False)]
    t0, _, ref0 = curves[shown[-1]]
    ax.plot(t0, ref0, "k-", lw=2.5, alpha=0.35, label="closed form")
    for key, style in zip(shown, ("C3--", "C0-", "C2:")):
        t, sim, ref = curves[key]
        lab = f"{key[0]} nodes, {key[1]:g} min, Courant {'on' if key[2] else 'off'}"
        ax.plot(t, sim, style, lw=1.2, label=lab)
        axe.plot(t, sim - ref, style, lw=1.0, label=lab)
    ax.set_ylabel("q / (i L)")
    ax.legend(fontsize=8, loc="upper right")
    axe.set_ylabel("program - closed form")
    axe.set_xlabel("time (min)")
    sec.add_figure(fig, out, "kinematic_hydrographs",
                   "Outlet hydrographs against the closed form, and their differences")

    fig, (a1, a2) = new_figure(1, 2, height=4.0)
    for n in nodes:
        a1.loglog(steps, [errs[n, dt, False]["recession"] for dt in steps], "o-", ms=3,
                  label=f"{n} nodes")
    a1.loglog(steps, [errs[fine_n, coarse_dt, False]["recession"] * dt / coarse_dt for dt in steps],
              "k:", label="first order")
    a1.set_xlabel("time step (min)")
    a1.set_ylabel("recession error / (i L)")
    a1.set_title("Courant off", fontsize=9)
    a1.legend(fontsize=7)
    dxs = [LENGTH / (n - 1) for n in nodes]
    for c, st in ((False, "o-"), (True, "s--")):
        a2.loglog(dxs, [errs[n, fine_dt, c]["recession"] for n in nodes], st, ms=3,
                  label=f"Courant {'on' if c else 'off'}")
    a2.set_xlabel("node spacing (m)")
    a2.set_title(f"time step {fine_dt:g} min", fontsize=9)
    a2.legend(fontsize=7)
    sec.add_figure(fig, out, "kinematic_convergence",
                   "Recession error against the time step and the node spacing")

    head = ["nodes (dx m)"] + [f"{dt:g} min" for dt in steps] + ["order in space"]
    for what, title in (("recession", "Largest recession error (after the rain)"),
                        ("largest", "Largest error anywhere (the corner where the rise meets equilibrium)")):
        for c in (False, True):
            rows = []
            for k, n in enumerate(nodes):
                cells = [f"{n} ({LENGTH / (n - 1):g})"] + [number(errs[n, dt, c][what]) for dt in steps]
                if k == 0:
                    cells.append("")
                else:
                    p = order(dxs[k - 1:k + 1], [errs[m, fine_dt, c][what] for m in nodes[k - 1:k + 1]])
                    cells.append(f"{p:.2f}")
                rows.append(cells)
            trow = ["order in time"] + [""] + [
                f"{order(steps[j - 1:j + 1], [errs[fine_n, s, c][what] for s in steps[j - 1:j + 1]]):.2f}"
                for j in range(1, len(steps))] + [""]
            rows.append(trow)
            sec.body.append(f"{title}, Courant {'on' if c else 'off'}, fraction of i L "
                            f"(order in space at {fine_dt:g} min between a row and the one above; "
                            f"order in time at {fine_n} nodes between a column and the one left of it):\n")
            sec.body.append(table(head, rows))

    p_time = order(steps, [errs[fine_n, dt, False]["recession"] for dt in steps])
    coarse = nodes[:3]
    p_space = order([LENGTH / (n - 1) for n in coarse], [errs[n, fine_dt, False]["recession"] for n in coarse])
    corner = errs[fine_n, coarse_dt, False]
    sec.body.append(
        f"The error is first order in the time step (observed {p_time:.2f} at {fine_n} nodes, "
        f"Courant off) and about order {p_space:.1f} in space on the coarse grids "
        f"({', '.join(map(str, coarse))} nodes at {fine_dt:g} min) until the time error "
        f"dominates. The largest error sits at the corner where the rise meets equilibrium "
        f"({100 * corner['largest']:.1f} % at {corner['at']:g} min with {coarse_dt:g}-min steps, "
        f"Courant off, {fine_n} nodes; the closed form has a kink at {T_EQ_MIN:.2f} min that the "
        "scheme rounds off). With the Courant adjustment the sub-steps follow the node spacing, "
        "so on fine grids the long steps gain most.\n")
    sec.checks = [
        Check("kinematic wave: equilibrium", "i L", errs[fine_n, fine_dt, False]["equilibrium"],
              size.tol("kw_equilibrium")),
        Check(f"kinematic wave: recession, {fine_n} nodes, {fine_dt:g} min, Courant off",
              "recession along characteristics", errs[fine_n, fine_dt, False]["recession"],
              size.tol("kw_recession")),
        Check(f"kinematic wave: corner, {fine_n} nodes, {coarse_dt:g} min, Courant off",
              "closed-form hydrograph", corner["largest"], size.tol("kw_corner")),
        Check(f"kinematic wave: {fine_n} nodes, {coarse_dt:g} min, Courant on",
              "closed-form hydrograph", errs[fine_n, coarse_dt, True]["largest"],
              size.tol("kw_courant")),
        Check(f"kinematic wave: observed order in time ({fine_n} nodes)", "first order",
              p_time, size.tol("kw_order_time"), lower_bound=True),
        Check(f"kinematic wave: observed order in space ({coarse[0]}-{coarse[-1]} nodes)",
              "refined grids", p_space, size.tol("kw_order_space"), lower_bound=True),
    ]
    return sec


# ---------------------------------------------------------------- cascades

def chain(count, dx) -> list:
    """count equal planes in a chain making up the 100 m plane, node spacing dx."""
    seg = LENGTH / count
    n = int(round(seg / dx)) + 1
    return [Plane(k, seg, 1.0, SLOPE, MANNING, nodes=n, up=k - 1 if k > 1 else None,
                  pr=2 if k == count else 1) for k in range(1, count + 1)]


def cascade_section(runner, size, out) -> Section:
    dx, steps = size.grid("cascade_dx"), size.grid("cascade_steps")
    grid = [(dt, c, k) for dt in steps for c in (False, True) for k in (1, 2, 10)]
    results = runner.run([plane_case(f"cas{k}_{dt:g}_{c:d}", chain(k, dx), dt, c) for dt, c, k in grid])
    res = dict(zip(grid, results))
    rows, diff = [], {}
    for dt in steps:
        for c in (False, True):
            t, one = outlet_ratio(res[dt, c, 1], dt)
            vol1 = res[dt, c, 1].output.elements["outflow_volume"].iloc[-1]
            cells = [f"{dt:g}", "on" if c else "off"]
            for k in (2, 10):
                _, many = outlet_ratio(res[dt, c, k], dt)
                d = np.abs(many - one)
                eq = (t >= T_EQ_MIN + 15) & (t <= RAIN_MIN)
                volk = res[dt, c, k].output.elements["outflow_volume"].iloc[-1]
                diff[dt, c, k] = dict(max=float(d.max()), eq=float(d[eq].max()),
                                      vol=abs(volk / vol1 - 1.0), t=t, d=many - one, q=many)
                cells += [number(diff[dt, c, k]["max"]), number(diff[dt, c, k]["eq"]),
                          number(diff[dt, c, k]["vol"])]
            rows.append(cells)
        diff[dt, "one"] = one
    n1 = int(round(LENGTH / dx)) + 1
    sec = Section(
        "Cascades of planes",
        f"the plane of the kinematic-wave section cut into 2 planes of 50 m and into 10 planes "
        f"of 10 m in a chain (each takes the outflow of the one above), node spacing "
        f"{dx:g} m throughout ({n1} nodes on the single plane), time steps "
        f"{', '.join(f'{s:g}' for s in steps)} min, Courant adjustment off and on.",
        "the single 100 m plane run with the same node spacing and step: the chain "
        "holds the same water on the same grid, so its outlet hydrograph should be the "
        "same. Differences are fractions of the equilibrium discharge i L; volumes are "
        "the outflow volumes, relative.")
    dt0 = steps[0]
    fig, (ax, axd) = new_figure(2, sharex=True, height=5.5)
    t = diff[dt0, False, 2]["t"]
    ax.plot(t, diff[dt0, "one"], "k-", lw=2.5, alpha=0.35, label="one plane of 100 m")
    ax.plot(t, diff[dt0, False, 2]["q"], "C0--", lw=1.2, label="50 m + 50 m")
    ax.plot(t, diff[dt0, False, 10]["q"], "C3:", lw=1.2, label="ten planes of 10 m")
    ax.set_ylabel("q / (i L)")
    ax.legend(fontsize=8)
    axd.plot(t, diff[dt0, False, 2]["d"], "C0-", lw=1, label="50 m + 50 m")
    axd.plot(t, diff[dt0, False, 10]["d"], "C3-", lw=1, label="ten planes")
    axd.set_ylabel("chain - one plane")
    axd.set_xlabel("time (min)")
    axd.legend(fontsize=8)
    sec.add_figure(fig, out, "cascades", f"Outlet of the chains and of the single plane "
                                         f"({dt0:g}-min steps, Courant off)")
    head = ["step (min)", "Courant", "2 planes: largest", "2 planes: at equilibrium",
            "2 planes: volume", "10 planes: largest", "10 planes: at equilibrium", "10 planes: volume"]
    sec.body.append(table(head, rows))
    d2 = diff[dt0, False, 2]
    sec.body.append(
        f"At equilibrium the chains give the single plane's discharge to the printed digits; "
        f"on the rising limb and in the recession they differ by up to {number(d2['max'])} of "
        f"i L (50 m + 50 m, {dt0:g} min, Courant off): the lower plane takes its inflow as "
        "the upstream discharge linear over each time step, which the single plane's "
        "interior nodes do not.\n")
    sec.checks = [
        Check(f"cascade 50 m + 50 m, {dt0:g} min, Courant off: whole hydrograph", "one 100 m plane",
              d2["max"], size.tol("cascade2_max")),
        Check(f"cascade 50 m + 50 m, {dt0:g} min, Courant off: equilibrium", "one 100 m plane",
              d2["eq"], size.tol("cascade2_equilibrium")),
        Check("cascades: outflow volume, every step and Courant setting", "one 100 m plane",
              max(v["vol"] for k, v in diff.items() if len(k) == 3), size.tol("cascade_volume")),
        Check(f"cascade of ten planes, {dt0:g} min, Courant off", "one 100 m plane",
              diff[dt0, False, 10]["max"], size.tol("cascade10_max")),
    ]
    return sec
