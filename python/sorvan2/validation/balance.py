"""Sections on the program's own balances: the element water balance over a
seeded sweep of plausible cascades, run-on onto a dry plane and a long run of
several storms; and one case in metric and in English units."""

from __future__ import annotations

import numpy as np

from . import infiltration as inf
from .figures import new_figure
from .inputs import Case, Gauge, Plane
from .report import Check, Section, number, table

SEED = 2024
FT, INCH = 0.3048, 25.4     # m per ft, mm per in


def balance_error(result) -> np.ndarray:
    """(Rain + Inflow - Infilt - Stored - Out) / (Rain + Inflow) of every element,
    percent, from the printed volumes (seven significant digits, finer than the
    printed Error line)."""
    el = result.output.elements
    water = el["rain_volume"] + el["inflow_volume"]
    left = water - el["infilt_volume"] - el["stored_volume"] - el["outflow_volume"]
    return (100.0 * left / water).to_numpy()


def _soil_keys(rng) -> dict:
    s = inf.published(inf.TEXTURES[rng.integers(len(inf.TEXTURES))], float(rng.uniform(0.1, 0.6)))
    keys = s.keys()
    keys["KS"] = round(s.ks * float(np.exp(rng.uniform(np.log(0.3), np.log(3.0)))), 4)
    if rng.random() < 0.3:                       # a second layer
        lo = inf.published(inf.TEXTURES[rng.integers(len(inf.TEXTURES))], 0.2).keys()
        ks2 = round(keys["KS"] * float(np.exp(rng.uniform(np.log(0.05), np.log(2.0)))), 4)
        keys = {k: (v, lo[k]) if k in ("G", "DI", "PO", "SR") else v for k, v in keys.items()}
        keys["KS"] = (keys["KS"], ks2)
        keys["THI"] = round(float(rng.uniform(50.0, 300.0)), 1)
    if rng.random() < 0.3:                       # rills, and a varying conductivity
        keys.update(RE=round(float(rng.uniform(5.0, 30.0)), 1),
                    SPA=round(float(rng.uniform(0.2, 2.0)), 2),
                    CV=round(float(rng.uniform(0.0, 0.8)), 2))
    if rng.random() < 0.25:                      # a canopy
        keys.update(IN=round(float(rng.uniform(0.5, 3.0)), 2), CA=round(float(rng.uniform(0.2, 0.8)), 2))
    return keys


def sweep_member(k: int) -> Case:
    """Member k of the sweep: 1 to 4 planes in a chain, 10-150 m long, slopes
    0.005-0.2, n 0.02-0.15, soils of the four textures with Ks scaled 0.3-3x,
    some two-layer, with rills or a canopy; a storm of 3-6 intensities up to
    120 mm/h over 30-180 min; steps of 0.25-1 min, mostly with Courant
    adjustment; the run goes on 60 min after the rain."""
    rng = np.random.default_rng([SEED, k])
    planes = []
    for j in range(1, int(rng.integers(1, 5)) + 1):
        planes.append(Plane(j, round(float(rng.uniform(10.0, 150.0)), 1),
                            round(float(rng.uniform(5.0, 50.0)), 1),
                            round(float(np.exp(rng.uniform(np.log(0.005), np.log(0.2)))), 4),
                            round(float(rng.uniform(0.02, 0.15)), 3), nodes=int(rng.integers(11, 62)),
                            up=j - 1 if j > 1 else None, pr=1, keys=_soil_keys(rng)))
    count = int(rng.integers(3, 7))
    minutes = int(rng.choice([30, 60, 90, 120, 180]))
    times = [0.0] + sorted(float(x) for x in rng.choice(np.arange(1, minutes), count - 1, replace=False))
    gauge = Gauge("G1", tuple(times + [float(minutes)]),
                  tuple(float(x) for x in rng.uniform(0.0, 120.0, count).round(1)) + (0.0,))
    return Case(f"sweep{k}", planes, [gauge], minutes + 60.0, float(rng.choice([0.25, 0.5, 1.0])),
                courant=bool(rng.random() < 0.8))


def runon_cases() -> list:
    """An impervious plane under 80 mm/h for 30 min drains onto a dry plane of
    sand or loam that gets no rain (its gauge is dry), at 1 and 0.25 min."""
    gauges = [Gauge("WET", (0.0, 30.0), (80.0, 0.0)), Gauge("DRY", (0.0, 30.0), (0.0, 0.0), x=1.0)]
    cases = []
    for name in ("sand", "loam"):
        soil = inf.published(name, 0.2).keys()
        for step in (1.0, 0.25):
            planes = [Plane(1, 60.0, 10.0, 0.05, 0.04, nodes=31, pr=1, keys={"RA": 1}),
                      Plane(2, 60.0, 10.0, 0.05, 0.04, nodes=31, up=1, pr=1, keys=dict(soil, RA=2))]
            cases.append(Case(f"runon_{name}_{step:g}", planes, gauges, 120.0, step))
    return cases


def long_case(hours: float) -> Case:
    """Three planes (silt loam, a rilled two-layer sandy loam, silt loam) under a
    storm every 12 hours for the whole run, 1-min steps."""
    times, rates = [], []
    for k, start in enumerate(np.arange(0.0, hours * 60.0 - 1.0, 720.0)):
        times += [start, start + 60.0, start + 150.0]
        rates += [25.0 + 10.0 * (k % 3), 55.0 - 10.0 * (k % 2), 0.0]
    silt = inf.published("silt loam", 0.3).keys()
    sandy = inf.published("sandy loam", 0.3)
    two = {"KS": (sandy.ks, 2.0), "G": (sandy.g, 166.8), "DI": (sandy.lam, 0.211),
           "PO": (sandy.porosity, 0.501), "SR": (sandy.sr, 0.03), "SA": 0.3, "THI": 150.0,
           "RE": 15.0, "SPA": 0.5}
    planes = [Plane(1, 80.0, 20.0, 0.04, 0.05, nodes=41, pr=1, keys=silt),
              Plane(2, 80.0, 20.0, 0.04, 0.05, nodes=41, pr=1, up=1, keys=two),
              Plane(3, 80.0, 20.0, 0.04, 0.05, nodes=41, pr=1, up=2, keys=silt)]
    return Case("long_run", planes, [Gauge("G1", tuple(times), tuple(rates))], hours * 60.0, 1.0)


def balance_section(runner, size, out) -> Section:
    members = size.grid("sweep_members")
    hours_list = size.grid("long_run_h")
    hours = hours_list[-1]
    sweep = runner.run([sweep_member(k) for k in range(members)])
    errors = np.concatenate([np.abs(balance_error(r)) for r in sweep])
    planes = len(errors)
    runon = runner.run(runon_cases())
    longs = runner.run([long_case(h) for h in hours_list])
    med, p95, worst = (float(np.median(errors)), float(np.percentile(errors, 95)),
                       float(errors.max()))
    runon_err = max(float(np.abs(balance_error(r)).max()) for r in runon)
    long_errs = [float(np.abs(balance_error(r)).max()) for r in longs]
    long_err = max(long_errs)

    sec = Section(
        "Water balance",
        f"a sweep of {members} cascades drawn with seed {SEED} ({planes} planes): 1 to 4 planes "
        "in a chain, 10-150 m long and 5-50 m wide, slopes 0.005-0.2, Manning n 0.02-0.15, "
        "soils of the four textures of the infiltration section (Ks scaled 0.3-3 times, "
        "initial saturation 0.1-0.6), three in ten with a second layer, three in ten with "
        "rills and a varying conductivity, one in four with a canopy; storms of 3-6 "
        "intensities up to 120 mm/h over 30-180 min, steps of 0.25, 0.5 or 1 min, four in five "
        "with the Courant adjustment, each run going on 60 min after the rain. Then run-on: "
        "an impervious plane under 80 mm/h for 30 min drains onto a dry plane of sand or loam "
        "that gets no rain (1- and 0.25-min steps); and a long run: three planes under a storm "
        f"every 12 hours for {' and '.join(f'{h:g}' for h in hours_list)} hours in 1-min steps.",
        "every plane's own balance: (Rain + Inflow - Infilt - Stored - Out) / (Rain + Inflow), "
        "computed from the printed volumes (seven significant digits) rather than read from "
        "the Error line (two decimals of a percent).")
    fig, ax = new_figure(height=3.5)
    tiny = 1e-7
    ax.hist(np.log10(np.maximum(errors, tiny)), bins=40, color="C0")
    ax.axvline(np.log10(max(med, tiny)), color="k", ls="--", lw=1, label="median")
    ax.axvline(np.log10(max(p95, tiny)), color="C1", ls="--", lw=1, label="95th percentile")
    ax.set_xlabel(f"log10 |balance error| (%), exact zeros at {np.log10(tiny):g}")
    ax.set_ylabel("planes")
    ax.legend(fontsize=8)
    sec.add_figure(fig, out, "water_balance", f"Element balance errors of the sweep ({planes} planes)")
    rows = [["sweep", f"{planes} planes", number(med), number(p95), number(worst)]]
    for case, r in zip(runon_cases(), runon):
        e = np.abs(balance_error(r))
        _, soil, step = case.name.split("_")
        rows.append([f"run-on, {soil}, {step}-min steps", "2 planes", "", "", number(float(e.max()))])
    for h, le in zip(hours_list, long_errs):
        rows.append([f"long run, {h:g} h", "3 planes", "", "", number(le)])
    sec.body.append("Balance error (%):\n")
    sec.body.append(table(["case", "elements", "median", "95th percentile", "worst"], rows))
    worst_k = int(np.argmax([np.abs(balance_error(r)).max() for r in sweep]))
    wcase = sweep_member(worst_k)
    wplane = wcase.planes[int(np.argmax(np.abs(balance_error(sweep[worst_k]))))]
    sec.body.append(
        f"The worst plane of the sweep (member {worst_k}, plane {wplane.id}: "
        f"{'run-on from the plane above, ' if wplane.up else ''}"
        f"{', '.join(f'{k} = {v}' for k, v in wplane.keys.items() if k in ('KS', 'RE', 'SPA', 'CV', 'THI'))}; "
        f"{wcase.step_min:g}-min steps) is out of balance by {number(worst)} % of its water; "
        "the larger errors gather on planes with run-on onto permeable soils.\n")
    sec.checks = [
        Check(f"water balance, sweep of {members} cascades: median", "exact balance", med,
              size.tol("balance_median"), unit=" %"),
        Check(f"water balance, sweep of {members} cascades: 95th percentile", "exact balance", p95,
              size.tol("balance_p95"), unit=" %"),
        Check(f"water balance, sweep of {members} cascades: worst", "exact balance", worst,
              size.tol("balance_worst"), unit=" %"),
        Check("water balance, run-on onto a dry plane", "exact balance", runon_err,
              size.tol("balance_runon"), unit=" %"),
        Check(f"water balance, long run of {hours:g} h", "exact balance", long_err,
              size.tol("balance_long"), unit=" %"),
    ]
    return sec


# ---------------------------------------------------------------- units

# Keys whose values are depths (mm or in, also per hour) or lengths (m or ft).
DEPTH_KEYS, LENGTH_KEYS = ("KS", "G", "IN", "RE", "THI"), ("SPA",)
COMPARED = ["rain_volume", "inflow_volume", "infilt_volume", "outflow_volume", "peak_flow"]


def units_metric() -> Case:
    """The bundled example's kind of hillslope: a canopy and a varying
    conductivity on the top plane, rills and two layers in the middle."""
    silt = inf.published("silt loam", 0.3).keys()
    sandy = inf.published("sandy loam", 0.25)
    two = {"KS": (sandy.ks, 2.0), "G": (sandy.g, 166.8), "DI": (sandy.lam, 0.211),
           "PO": (sandy.porosity, 0.501), "SR": (sandy.sr, 0.03), "SA": 0.25, "THI": 150.0,
           "RE": 20.0, "SPA": 0.5}
    planes = [Plane(1, 40.0, 25.0, 0.08, 0.08, nodes=21, pr=1, keys=dict(silt, IN=2.0, CA=0.6, CV=0.4)),
              Plane(2, 60.0, 25.0, 0.10, 0.05, nodes=31, pr=1, up=1, keys=two),
              Plane(3, 50.0, 25.0, 0.06, 0.04, nodes=26, pr=1, up=2, keys=silt)]
    gauge = Gauge("G1", (0.0, 20.0, 50.0, 80.0, 120.0), (18.0, 48.0, 20.0, 6.0, 0.0))
    return Case("units_metric", planes, [gauge], 180.0, 0.5, temperature=18.0, clen=150.0)


def to_english(case: Case) -> Case:
    def convert(key, v):
        f = 1.0 / INCH if key in DEPTH_KEYS else 1.0 / FT if key in LENGTH_KEYS else 1.0
        return tuple(x * f for x in v) if isinstance(v, tuple) else v * f

    planes = [Plane(p.id, p.length / FT, p.width / FT, p.slope, p.manning, p.nodes, p.up,
                    {k: convert(k, v) for k, v in p.keys.items()}, p.pr, p.mic) for p in case.planes]
    gauges = [Gauge(g.name, g.times, tuple(i / INCH for i in g.intensities), g.x / FT, g.y / FT, g.sat)
              for g in case.gauges]
    return Case("units_english", planes, gauges, case.duration_min, case.step_min, case.courant,
                "ENGLISH", case.temperature * 1.8 + 32.0, case.clen / FT)


def units_section(runner, size, out) -> Section:
    metric = units_metric()
    m, e = runner.run([metric, to_english(metric)])
    a = m.output.elements[COMPARED].to_numpy(dtype=float)
    b = e.output.elements[COMPARED].to_numpy(dtype=float) * FT ** 3
    with np.errstate(invalid="ignore", divide="ignore"):
        rel = np.where(a != 0.0, np.abs(b / a - 1.0), np.abs(b - a))
    rows = []
    for k, (ra, rb, rr) in enumerate(zip(a, b, rel), start=1):
        for name, x, y, d in zip(COMPARED, ra, rb, rr):
            if name == "inflow_volume" and k == 1:
                continue
            rows.append([str(k), name.replace("_", " ") + (" (m^3/s)" if name == "peak_flow" else " (m^3)"),
                         f"{x:.6g}", f"{y:.6g}", number(float(d))])
    rain_err = float(rel[:, 0].max())
    other = float(np.nanmax(rel[:, 1:]))
    sec = Section(
        "Unit systems",
        "a three-plane hillslope like the bundled example (a canopy and a varying conductivity "
        "on the top plane, rills and two layers in the middle, silt loam and sandy loam of "
        "Rawls et al.) under a 2-hour storm in 0.5-min steps, written once in metric units and "
        "once in English units (lengths in ft, depths and rates in in, temperature in F).",
        "the metric run: the English run's volumes times 0.3048^3 should be the metric ones.")
    sec.body.append(table(["plane", "quantity", "metric", "English, in m^3", "relative difference"], rows))
    sec.body.append(
        "The rain volumes agree to single precision; the flow and soil volumes differ by up to "
        f"{number(other)}: the English run's Manning law takes 1.49 for 1/0.3048^(1/3) = "
        "1.4859, and single-precision rounding differs between the two.\n")
    sec.checks = [
        Check("unit systems: rain volume", "metric run", rain_err, size.tol("units_rain")),
        Check("unit systems: inflow, infiltration, outflow, peak", "metric run", other,
              size.tol("units_volumes")),
    ]
    return sec
