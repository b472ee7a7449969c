"""Section on convergence under refinement: four planes under rain (impervious,
one-layer clay loam, sand, two layers) run at time steps from 1 min down to
1/1024 min and on grids of 6 to 201 nodes, each of seven quantities held to a
monotone approach to its limit as the step shrinks; then the cases of known
faults, each against its closed form or its own finer run (convergence_cases)."""

from __future__ import annotations

import math
from dataclasses import dataclass, field

import numpy as np

from . import convergence_cases as cc
from . import infiltration as inf
from .figures import new_figure
from .inputs import Case, Gauge, Plane
from .microbes import params
from .refinement import BAND, excursion, growth, last_change, step_name
from .report import Check, Section, number, table

# The kinematic-wave plane of the flow sections, 100 m x 1 m, slope 0.01, n 0.05,
# carrying a rain-borne tracer of 1000 MCU/ml (mode 3, nothing else), under a
# storm of a burst (10 min) and a third of it for 20 min more, run 60 min.
STUDY_PLANE = dict(length=100.0, width=1.0, slope=0.01, manning=0.05)
TRACER = 1000.0
BURST_MIN, TAIL_MIN, RUN_MIN = 10.0, 30.0, 60.0
STUDY_NODES = 21          # the grid of the step study
STUDY_COURANT = False     # so that the step is the step the study names
PRINTED_MIN = 0.01        # the resolution of the printed time of the peak, min
PRINTED_MM = 0.01         # the resolution of the printed depth into the lower layer, mm
SATURATION = 0.2          # initial relative saturation of the soils


@dataclass(frozen=True)
class Study:
    name: str
    keys: dict = field(hash=False)
    burst_mmh: float      # rain of the burst; a third of it after
    surface: str = ""     # the published soil at the surface, whose ponding has a closed form

    def ponding_closed_form(self) -> float:
        """Minutes to ponding under the burst, three-parameter closed form."""
        s = inf.published(self.surface, SATURATION)
        return 60.0 * inf.ponding_time(inf.THREE_PARAMETER, s.ks, s.b, self.burst_mmh)

    def gauge(self) -> Gauge:
        return Gauge("G1", (0.0, BURST_MIN, TAIL_MIN), (self.burst_mmh, self.burst_mmh / 3.0, 0.0))


STUDIES = (Study("impervious", {}, 60.0),
           Study("clay loam", inf.published("clay loam", SATURATION).keys(), 60.0, "clay loam"),
           Study("sand", inf.published("sand", SATURATION).keys(), 600.0, "sand"),
           Study("two layers", cc.two_layer_keys("sandy loam", "clay loam", SATURATION, 20.0), 90.0,
                 "sandy loam"))


def time_resolution(step: float) -> float:
    """How finely a time of a run can be told: the step it is read on, and at
    least the 0.01 min the peak line prints."""
    return max(step, PRINTED_MIN)


def printed_depth(step: float) -> float:
    """The depth into the lower layer is printed to 0.01 mm."""
    return PRINTED_MM


# (key, label, how finely a run at a step tells it (None: to its digits), the studies it applies to)
QUANTITIES = (
    ("out", "Out (cu m)", None, None),
    ("peak", "peak (mm/h)", None, None),
    ("tpeak", "time to peak (min)", time_resolution, None),
    ("infilt", "Infilt (mm)", None, ("clay loam", "sand", "two layers")),
    ("lower", "into the lower layer (mm)", printed_depth, ("two layers",)),
    ("ponding", "ponding (min)", time_resolution, ("clay loam", "sand", "two layers")),
    ("load", "microbial load (MCU)", None, None),
)


def study_case(study: Study, step: float, nodes: int) -> Case:
    plane = Plane(1, nodes=nodes, keys=study.keys, mic=(3, params(P11=TRACER)), **STUDY_PLANE)
    return Case(f"conv_{study.name.replace(' ', '_')}_{nodes}_{step:g}", [plane], [study.gauge()],
                RUN_MIN, step, courant=STUDY_COURANT)


def measure(result, step: float) -> dict:
    """The seven quantities of a run (nan where a study has none)."""
    el = result.output.elements.iloc[0]
    h = result.hydrographs[1]
    q = h["outflow_rate"].to_numpy()
    runoff = np.nonzero(q > 0.0)[0]
    k = int(runoff[0]) - 1 if len(runoff) else -1
    return dict(out=float(el["outflow_volume"]), peak=float(el["peak_rate"]),
                tpeak=float(el["peak_time_min"]), infilt=float(el["infilt_depth"]),
                lower=float(el["lower_depth"]),
                ponding=(k + 0.5) * step if k >= 0 else math.nan,
                load=float(result.microbial_budget.loc[1, "outlet"]))


def applies(quantity, study: Study) -> bool:
    return quantity[3] is None or study.name in quantity[3]


def resolutions(quantity, steps) -> list:
    """How finely the runs at these steps tell a quantity (0: to its digits)."""
    return [quantity[2](s) if quantity[2] else 0.0 for s in steps]


def refinement_check(study: Study, label: str, series: dict, steps: list, size) -> Check:
    """The verdict on the monotone approach of every quantity of a study."""
    worst, worst_q = 0.0, ""
    for qt in QUANTITIES:
        if applies(qt, study):
            e = excursion(series[qt[0]], resolutions(qt, steps))
            if not e <= worst:
                worst, worst_q = e, qt[1]
    case = f"convergence, {study.name}, {label}: monotone approach" + (f" (worst: {worst_q})" if worst_q else "")
    return Check(case, "the finest run, within 0.1 %", worst, size.tol("conv_monotone"), unit=" %")


def settling_check(study: Study, series: dict, steps: list, size) -> Check:
    """The verdict that every quantity's changes shrink as the step does, to
    the finest step (a result that drifts with the number of steps would
    still approach the finest run monotonically)."""
    worst, worst_q = 0.0, ""
    for qt in QUANTITIES:
        if applies(qt, study):
            g = growth(series[qt[0]], resolutions(qt, steps)[-3])   # a time read on the coarsest of the three
            if not g <= worst:
                worst, worst_q = g, qt[1]
    case = f"convergence, {study.name}, time step: the last refinement's change no larger than the one before" + (
        f" (worst: {worst_q})" if worst_q else "")
    return Check(case, "within 0.1 % of the finest run", worst, size.tol("conv_settling"), unit=" %")


def study_table(study: Study, first: str, keys: list, rows: dict, steps: list, name=str) -> str:
    """The quantities of a study by step or grid (run at these steps), and how
    much the last refinement moved each (percent, beyond its resolution)."""
    qs = [qt for qt in QUANTITIES if applies(qt, study)]
    body = [[name(k)] + [f"{rows[k][qt[0]]:.6g}" for qt in qs] for k in keys]
    body.append(["last refinement (%)"] + [
        number(last_change([rows[k][qt[0]] for k in keys], resolutions(qt, steps)[-1])) for qt in qs])
    return table([first] + [qt[1] for qt in qs], body)


def plot_study(sec: Section, out, name: str, studies, keys, rows, xlabel: str, x_of, tick, caption: str,
               refine_left: bool = False):
    """Each quantity's departure from its finest value (%), one panel a study."""
    fig, axes = new_figure(2, 2, height=6.4, sharex=True)
    for ax, st in zip(axes.flat, studies):
        xs = [x_of(k) for k in keys]
        for j, qt in enumerate(QUANTITIES):
            if not applies(qt, st):
                continue
            v = np.array([rows[st.name][k][qt[0]] for k in keys])
            ax.plot(xs, 100.0 * (v / v[-1] - 1.0), marker="os^dvx+"[j], ms=4, lw=1.1,
                    color=f"C{j}", label=qt[1])
        ax.axhspan(-100 * BAND, 100 * BAND, color="0.85", zorder=0)
        ax.set_xscale("log", base=2)
        ax.set_xticks(xs[::2] if len(xs) > 6 else xs, [tick(k) for k in keys][::2 if len(xs) > 6 else 1])
        ax.minorticks_off()
        ax.set_yscale("symlog", linthresh=0.01)
        ax.set_title(st.name, fontsize=9)
        ax.set_ylabel("difference from finest (%)", fontsize=8)
    for ax in axes[-1]:
        ax.set_xlabel(xlabel, fontsize=8)
    if refine_left:
        axes.flat[0].invert_xaxis()   # the axes share x: finer to the right on all of them
    axes.flat[-1].legend(fontsize=7, loc="best")   # the last study has every quantity
    sec.add_figure(fig, out, name, caption)


def run_studies(runner, size):
    steps, nodes = size.grid("conv_steps"), size.grid("conv_nodes")
    node_step = size.grid("conv_node_step")
    grid = [(st, s, STUDY_NODES) for st in STUDIES for s in steps]
    grid += [(st, node_step, n) for st in STUDIES for n in nodes]
    results = runner.run([study_case(st, s, n) for st, s, n in grid])
    by_step = {st.name: {} for st in STUDIES}
    by_nodes = {st.name: {} for st in STUDIES}
    for (st, s, n), r in zip(grid, results):
        m = measure(r, s)
        if n == STUDY_NODES and s in steps:
            by_step[st.name][s] = m
        if s == node_step and n in nodes:
            by_nodes[st.name][n] = m
    return steps, nodes, node_step, by_step, by_nodes


def convergence_section(runner, size, out) -> Section:
    steps, nodes, node_step, by_step, by_nodes = run_studies(runner, size)
    sec = Section(
        "Convergence under refinement",
        f"the plane of the kinematic-wave section ({STUDY_PLANE['length']:g} m x "
        f"{STUDY_PLANE['width']:g} m, slope {STUDY_PLANE['slope']:g}, n {STUDY_PLANE['manning']:g}) "
        "impervious, on clay loam, on sand (the published soils of the infiltration section at "
        "relative saturation 0.2) and on 20 mm of sandy loam over clay loam, each under a burst "
        f"of rain for {BURST_MIN:g} min and a third of it to {TAIL_MIN:g} min (60 mm/h, 600 mm/h "
        f"on sand, 90 mm/h on the two layers), run {RUN_MIN:g} min, with a tracer of "
        f"{TRACER:g} MCU/ml in the rain (transport mode 3): at time steps "
        f"{', '.join(step_name(s) for s in steps)} min on {STUDY_NODES} nodes, and on "
        f"{', '.join(map(str, nodes))} nodes at {step_name(node_step)} min, Courant adjustment "
        "off so that the step is the one named. Ponding is the middle of the first step at whose "
        "end the outlet carries water; the microbial load is what the "
        "outlet carried (MCU).",
        "each quantity's own finest run: as the step shrinks every quantity must move "
        "monotonically toward it, or lie within 0.1 % of it (times within the step they are "
        "read on and the 0.01 min the peak time is printed to, the depth into the lower layer "
        "within the 0.01 mm it is printed to). The last "
        "row of each table says how much the last refinement moved each quantity. The grids "
        "have no verdict of their own: at a fixed step the errors of time and space meet, and "
        "a peak need not approach its limit from one side as the nodes grow. The closed forms "
        "follow in the cases below.")
    node_steps = [node_step] * len(nodes)
    for st in STUDIES:
        series = {qt[0]: [by_step[st.name][s][qt[0]] for s in steps] for qt in QUANTITIES}
        sec.checks.append(refinement_check(st, "time step", series, steps, size))
        sec.checks.append(settling_check(st, series, steps, size))
    plot_study(sec, out, "convergence_steps", STUDIES, steps, by_step, "time step (min)", lambda s: s, step_name,
               f"Each quantity against its value at {step_name(steps[-1])} min ({STUDY_NODES} nodes); "
               "grey: within 0.1 %", refine_left=True)
    plot_study(sec, out, "convergence_nodes", STUDIES, nodes, by_nodes, "nodes", lambda n: n, str,
               f"Each quantity against its value on {nodes[-1]} nodes ({step_name(node_step)} min)")
    for st in STUDIES:
        sec.body.append(f"{st.name}, by time step ({STUDY_NODES} nodes):\n")
        sec.body.append(study_table(st, "step (min)", steps, {s: by_step[st.name][s] for s in steps},
                                    steps, step_name))
        if st.surface:
            tp, finest = st.ponding_closed_form(), by_step[st.name][steps[-1]]["ponding"]
            sec.body.append(f"The three-parameter closed form ponds the {st.surface} under the burst at "
                            f"{tp:.4g} min, the run at {step_name(steps[-1])} min at {finest:.4g} min "
                            f"({100 * (finest / tp - 1):+.1f} %, read to the middle of its step).\n")
        sec.body.append(f"{st.name}, by nodes ({step_name(node_step)} min):\n")
        sec.body.append(study_table(st, "nodes", nodes, {n: by_nodes[st.name][n] for n in nodes}, node_steps))
    cc.add_cases(sec, runner, size)
    return sec
