"""Section on microbial transport: a conservative tracer in the rain on several
grids, first-order decay along a steady uniform flow against its closed form,
the whole-event microbial budget of every transport mode, and one plane in
metric and in English units."""

from __future__ import annotations

import math

import numpy as np

from . import infiltration as inf
from . import kinematic as kw
from .figures import new_figure
from .inputs import Case, Gauge, Plane, storm
from .report import Check, Section, number, table

ML_PER_M3 = 1.0e6


def params(**given) -> tuple:
    """P1..P16 of a microbial record, zero but for the ones given (P3=0.5, ...)."""
    p = [0.0] * 16
    for key, value in given.items():
        p[int(key[1:]) - 1] = float(value)
    return tuple(p)


# ---------------------------------------------------------------- tracer

TRACER = 1000.0        # MCU/ml in the rain
TRACER_PLANE = dict(length=100.0, width=1.0, slope=0.01, manning=0.05)


def tracer_cases(grids) -> list:
    """The kinematic-wave plane under 50 mm/h for 60 min with P11 = 1000 MCU/ml
    and no exchange or decay (mode 3), impervious and on a loam of Ks 1 mm/h
    whose infiltration carries the water's microbes (P5 = 0)."""
    loam = dict(inf.published("loam", 0.2).keys(), KS=1.0)
    cases = []
    for nodes, step in grids:
        for soil, keys in (("impervious", {}), ("loam", loam)):
            plane = Plane(1, nodes=nodes, keys=keys, mic=(3, params(P11=TRACER)), **TRACER_PLANE)
            cases.append(Case(f"tracer_{soil}_{nodes}_{step:g}", [plane], [storm(50.0, 60.0)], 120.0, step))
    return cases


# ---------------------------------------------------------------- decay

UP_LENGTH, DECAY_LENGTH, DECAY_SLOPE, DECAY_N = 50.0, 100.0, 0.01, 0.05
DECAY_RAIN_MMH, DECAY_RATE_H, DECAY_MIN = 50.0, 2.0, 180.0


def decay_case(nodes) -> Case:
    """An impervious plane under steady rain of 1 MCU/ml delivers a steady flow
    of that concentration onto a second, rainless impervious plane whose water
    loses its microbes at P14 per hour."""
    gauges = [Gauge("RAIN", (0.0, DECAY_MIN), (DECAY_RAIN_MMH, 0.0)),
              Gauge("DRY", (0.0, DECAY_MIN), (0.0, 0.0), x=1.0)]
    planes = [Plane(1, UP_LENGTH, 1.0, DECAY_SLOPE, DECAY_N, nodes=nodes, pr=1, keys={"RA": 1},
                    mic=(3, params(P11=1.0))),
              Plane(2, DECAY_LENGTH, 1.0, DECAY_SLOPE, DECAY_N, nodes=nodes, up=1, pr=1,
                    keys={"RA": 2}, mic=(3, params(P14=DECAY_RATE_H)))]
    return Case(f"decay_{nodes}", planes, gauges, DECAY_MIN, 1.0)


def decay_closed_form() -> tuple:
    """Travel time (s) over the rainless plane of the steady uniform flow
    q = i L1 (depth (q/alpha)^(3/5), velocity q/h), and exp(-k T)."""
    q = DECAY_RAIN_MMH / 3.6e6 * UP_LENGTH
    alpha = kw.manning_alpha(DECAY_SLOPE, DECAY_N)
    depth = (q / alpha) ** (1.0 / kw.M_MANNING)
    travel = DECAY_LENGTH * depth / q
    return travel, math.exp(-DECAY_RATE_H / 3600.0 * travel)


# ---------------------------------------------------------------- budgets

SOURCE3 = params(P1=0.5, P2=0.1, P3=0.5, P4=0.1, P5=0.2, P7=0.6, P8=2e5, P9=0.5, P11=50,
                 P12=0.01, P13=0.01, P14=0.05)
SOURCE2 = params(P1=0.5, P2=0.1, P3=0.5, P4=0.1, P5=0.2, P7=0.6, P8=1e5, P9=0.5, P10=100,
                 P11=50, P12=0.01, P13=0.01, P14=0.05, P15=0.05, P16=0.2)


def budget_case(first: int, second: int) -> Case:
    """Three planes on sandy loam in a chain under 45 mm/h for 60 min: the top
    two with a manure source, rain of 50 MCU/ml, exchange and decay in modes
    `first` and `second` (the middle one rilled); the bottom one without
    transport (mode 1), which drops what arrives."""
    soil = inf.published("sandy loam", 0.3).keys()
    rec = {3: SOURCE3, 2: SOURCE2}
    planes = [Plane(1, 40.0, 25.0, 0.08, 0.06, nodes=21, pr=1, keys=soil, mic=(first, rec[first])),
              Plane(2, 60.0, 25.0, 0.10, 0.05, nodes=31, pr=1, up=1, keys=dict(soil, RE=20.0, SPA=0.5),
                    mic=(second, rec[second])),
              Plane(3, 50.0, 25.0, 0.06, 0.04, nodes=26, pr=1, up=2, keys=soil, mic=(1, SOURCE2))]
    return Case(f"budget_{first}{second}", planes, [storm(45.0, 60.0)], 150.0, 0.5)


# ---------------------------------------------------------------- units

FT = 0.3048            # m
MM_PER_IN = 25.4
PAIR_SOIL = {"KS": 10.0, "G": 80.0, "DI": 0.3, "PO": 0.45, "SA": 0.3}   # mm/h, mm
PAIR_RECORDS = {
    "rain tracer, impervious": (3, params(P7=0.6, P11=1.0), False),
    "surface source and release": (3, params(P1=0.5, P7=0.6, P8=2e5, P9=0.5, P12=0.01, P13=0.01,
                                             P14=0.02), True),
    "soil exchange, mode 3": (3, params(P1=0.5, P2=0.1, P3=0.5, P4=0.1, P5=0.2, P7=0.6, P10=50,
                                        P11=2, P12=0.01, P14=0.02, P15=0.1), True),
    "soil exchange, mode 2": (2, params(P1=0.5, P2=0.1, P3=0.5, P4=0.1, P5=0.2, P7=0.6, P10=50,
                                        P11=2, P12=0.01, P14=0.02, P15=0.1, P16=0.01), True),
}


PAIR_STORMS = (61.0, 30.0)   # min of rain in the hour of the run: throughout, and half of it


def units_pair(name: str, english: bool, storm_min: float) -> Case:
    """One plane of 30 m x 10 m (98.4252 ft x 32.8084 ft) under 50 mm/h (1.9685
    in/h) for storm_min minutes of the hour the run lasts, with the record of
    PAIR_RECORDS; in feet the lengths P1 and P12 and the soil's depths are
    converted, every other microbial parameter is the same number."""
    mode, p, soil = PAIR_RECORDS[name]
    keys = dict(PAIR_SOIL) if soil else {}
    length, width, rain = 30.0, 10.0, 50.0
    if english:
        p = tuple(v / FT if k in (0, 11) else v for k, v in enumerate(p))
        keys = {k: (v / MM_PER_IN if k in ("KS", "G") else v) for k, v in keys.items()}
        length, width, rain = length / FT, width / FT, rain / MM_PER_IN
    plane = Plane(1, length, width, 0.05, 0.03, nodes=21, pr=1, keys=keys, mic=(mode, p))
    label = name.replace(",", "").replace(" ", "_")
    return Case(f"units_{label}_{storm_min:g}_{'english' if english else 'metric'}", [plane],
                [storm(rain, storm_min)],
                60.0, 1.0, units="ENGLISH" if english else "METRIC",
                temperature=68.0 if english else 20.0, clen=length)


def units_rows(runner) -> tuple:
    """The table rows of the metric/English pairs and the largest relative
    difference of FC total and of the peak Cn."""
    pairs = [(n, s) for n in PAIR_RECORDS for s in PAIR_STORMS]
    runs = runner.run([units_pair(n, e, s) for n, s in pairs for e in (False, True)])
    rows, worst = [], 0.0
    for k, (name, storm_min) in enumerate(pairs):
        m, e = runs[2 * k].microbial[1], runs[2 * k + 1].microbial[1]
        fc_m, fc_e = float(m["load_total"].iloc[-1]), float(e["load_total"].iloc[-1])
        cn_m, cn_e = float(m["outlet_conc"].max()), float(e["outlet_conc"].max())
        d_fc, d_cn = abs(fc_e / fc_m - 1.0), abs(cn_e / cn_m - 1.0)
        worst = max(worst, d_fc, d_cn)
        rain = "the whole hour" if storm_min > 60.0 else f"{storm_min:g} min"
        rows.append([name, rain, f"{fc_m:.6g}", f"{fc_e:.6g}", number(d_fc), f"{cn_m:.6g}", f"{cn_e:.6g}",
                     number(d_cn)])
    return rows, worst


def budget_residual(b) -> np.ndarray:
    """(what entered - where it went) / what entered, per element (0 where nothing entered)."""
    inn = b["released"] + b["arrived"] + b["rain"]
    went = (b["outlet"] + b["decayed"] + b["infiltrated"] + b["exchanged"] + b["dropped"]
            + b["stored"])
    return np.where(inn > 0, np.abs(inn - went) / inn.where(inn > 0, 1.0), 0.0)


def microbes_section(runner, size, out) -> Section:
    grids = size.grid("tracer_grids")
    decay_nodes = size.grid("decay_nodes")
    tracers = runner.run(tracer_cases(grids))
    decays = runner.run([decay_case(n) for n in decay_nodes])
    budgets = runner.run([budget_case(3, 2), budget_case(2, 3)])
    pair_rows, pair_worst = units_rows(runner)

    # tracer: Cn / P11 wherever the outlet water is more than a film
    tracer_rows, dev, load_dev, curves = [], [], [], []
    for case, r in zip(tracer_cases(grids), tracers):
        m = r.microbial[1]
        ratio = m["outlet_conc"].to_numpy() / TRACER
        wet = ratio > 0.0
        d = float(np.abs(ratio[wet] - 1.0).max())
        water = float(r.output.elements["outflow_volume"].iloc[0])
        load = float(r.microbial_budget.loc[1, "outlet"])
        ld = abs(load / (TRACER * ML_PER_M3 * water) - 1.0)
        dev.append(d)
        load_dev.append(ld)
        _, soil, nodes, step = case.name.split("_")
        tracer_rows.append([soil, nodes, step, f"{int(wet.sum())} of {len(ratio)}", number(d), number(ld)])
        curves.append((f"{soil}, {nodes} nodes, {step} min", m["time_min"].to_numpy(), ratio))

    travel, ref = decay_closed_form()
    decay_rows, decay_err = [], []
    for n, r in zip(decay_nodes, decays):
        last = r.microbial[2].iloc[-1]
        got = float(last["outlet_conc"] / last["inflow_conc"])
        decay_err.append(abs(got / ref - 1.0))
        decay_rows.append([str(n), f"{DECAY_LENGTH / (n - 1):g}", f"{last['inflow_conc']:.6g}",
                           f"{last['outlet_conc']:.6g}", f"{got:.6f}", f"{ref:.6f}",
                           number(decay_err[-1])])
    decay_order = (math.log(decay_err[0] / decay_err[1]) / math.log((decay_nodes[1] - 1) / (decay_nodes[0] - 1))
                   if len(decay_err) > 1 else float("nan"))

    budget_rows, residuals, chain_gap = [], [], []
    for label, r in (("modes 3, 2, 1", budgets[0]), ("modes 2, 3, 1", budgets[1])):
        b = r.microbial_budget
        res = budget_residual(b)
        residuals.append(float(res.max()))
        ids = list(b.index)
        for k, e in enumerate(ids):
            row = b.loc[e]
            budget_rows.append([label, str(e)] + [f"{row[c]:.6g}" for c in
                               ("released", "arrived", "rain", "outlet", "decayed", "infiltrated",
                                "exchanged", "dropped", "stored")] + [number(float(res[k]))])
            # what one plane lets out is what the next receives; the load column ends at it
            load = float(r.microbial[e]["load_total"].iloc[-1])
            chain_gap.append(abs(load - row["outlet"]) / max(row["outlet"], 1.0))
            if k + 1 < len(ids):
                nxt = b.loc[ids[k + 1], "arrived"]
                chain_gap.append(abs(nxt - row["outlet"]) / max(row["outlet"], 1.0))

    sec = Section(
        "Microbes",
        f"(1) a conservative tracer: the kinematic-wave plane under 50 mm/h for 60 min with "
        f"{TRACER:g} MCU/ml in the rain (P11), no decay or exchange (mode 3, every other "
        f"parameter 0), impervious and on loam of Ks 1 mm/h whose infiltration carries the "
        f"water's microbes, on grids of {', '.join(f'{n} nodes and {s:g} min' for n, s in grids)}. "
        f"(2) Decay: an impervious plane of {UP_LENGTH:g} m under {DECAY_RAIN_MMH:g} mm/h of "
        f"rain of 1 MCU/ml drains onto a rainless impervious plane of {DECAY_LENGTH:g} m (slope "
        f"{DECAY_SLOPE:g}, n {DECAY_N:g}) whose water loses its microbes at P14 = "
        f"{DECAY_RATE_H:g} per hour; after {DECAY_MIN:g} min the flow is steady and uniform; "
        f"{', '.join(map(str, decay_nodes))} nodes, 1-min steps. (3) Budgets: three planes on "
        "sandy loam in a chain under 45 mm/h for 60 min, the top two with a manure source (P8), "
        "rain of 50 MCU/ml, exchange with the soil compartments and decay, in modes 3 then 2 "
        "and 2 then 3 (the middle plane rilled), the bottom one in mode 1. (4) Units: one "
        "plane of 30 m x 10 m under 50 mm/h for the hour of the run and for its first 30 min, "
        "once in metric and once "
        "in English units (98.4252 ft x 32.8084 ft, 1.9685 in/h, the soil's depths in inches, "
        "P1 and P12 in feet, every other microbial parameter the same number): a rain tracer "
        "on an impervious plane, a surface source with its release, and the exchange with "
        "the soil compartments in modes 3 and 2.",
        "(1) the rain's concentration: water that is all rain keeps it, whatever the grid "
        "(Cn/P11 = 1 wherever the outlet carries more than a film), and the load out is P11 "
        "times the water out; (2) the closed form of first-order decay along the steady "
        f"uniform flow, C_out/C_in = exp(-k L h/q), travel time {travel / 60:.2f} min; (3) "
        "each element's budget: what entered (released, arrived, rain) equals where it went "
        "(outlet, decayed, infiltrated, exchanged, dropped, stored), what a plane lets out is "
        "what the next one receives, and the cumulative load column ends at the outlet entry; "
        "(4) the metric run of each pair: the same field counts the same microbes, FC total "
        "and the peak Cn within 1 %.")

    fig, (a1, a2) = new_figure(1, 2, height=3.8)
    for label, t, ratio in curves:
        wet = ratio > 0
        a1.plot(t[wet], ratio[wet] - 1.0, lw=1, label=label)
    a1.set_xlabel("time (min)")
    a1.set_ylabel("Cn / P11 - 1")
    a1.set_title("rain-borne tracer", fontsize=9)
    a1.legend(fontsize=6)
    for n, r in zip(decay_nodes, decays):
        m = r.microbial[2]
        with np.errstate(invalid="ignore", divide="ignore"):
            a2.plot(m["time_min"], m["outlet_conc"] / m["inflow_conc"], lw=1, label=f"{n} nodes")
    a2.axhline(ref, color="k", ls="--", lw=1, label="exp(-k T)")
    a2.set_ylim(0.0, 1.05)
    a2.set_xlabel("time (min)")
    a2.set_ylabel("Cn / Co of the rainless plane")
    a2.set_title("first-order decay", fontsize=9)
    a2.legend(fontsize=7)
    sec.add_figure(fig, out, "microbes", "Tracer concentration at the outlet, and decay along a steady flow")
    sec.body.append("Tracer (largest deviation over the steps whose outlet carries water):\n")
    sec.body.append(table(["soil", "nodes", "step (min)", "steps with water", "|Cn/P11 - 1|",
                           "|load / (P11 x water) - 1|"], tracer_rows))
    sec.body.append("Decay along the steady uniform flow, at the end of the run:\n")
    sec.body.append(table(["nodes", "dx (m)", "Co (MCU/ml)", "Cn (MCU/ml)", "Cn/Co", "closed form",
                           "relative error"], decay_rows))
    if not math.isnan(decay_order):
        sec.body.append(f"The decay error falls with the node spacing at an observed order of "
                        f"{decay_order:.1f} between the two coarsest grids.\n")
    sec.body.append("Microbial budgets (MCU) and the residual (what entered less where it went, over "
                    "what entered):\n")
    sec.body.append(table(["case", "plane", "released", "arrived", "rain", "outlet", "decayed",
                           "infiltrated", "exchanged", "dropped", "stored", "residual"], budget_rows))
    sec.body.append("The same plane in metric and in English units (FC total in MCU, Cn in "
                    "MCU/ml in both):\n")
    sec.body.append(table(["case", "rain", "FC metric", "FC English", "relative difference", "peak Cn metric",
                           "peak Cn English", "relative difference"], pair_rows))
    sec.checks = [
        Check("tracer in the rain, every grid and soil", "Cn/P11 = 1", max(dev), size.tol("tracer")),
        Check("tracer: load out", "P11 x water out", max(load_dev), size.tol("tracer_load")),
        Check(f"decay along a steady uniform flow, {decay_nodes[-1]} nodes", "exp(-k L h/q)",
              decay_err[-1], size.tol("decay")),
        Check("microbial budget, modes 1, 2 and 3", "what entered = where it went", max(residuals),
              size.tol("microbial_budget")),
        Check("microbial budget: plane to plane and load column", "outlet of the plane above",
              max(chain_gap), size.tol("microbial_budget")),
        Check("metric and English units, FC total and peak Cn", "the metric run", pair_worst, 0.01),
    ]
    return sec
