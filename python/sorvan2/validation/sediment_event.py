"""The sediment of a whole event under refinement: a plane on clay loam under
a burst of rain and a third of it after, with splash and flow erosion of a
silt and a sand, run at time steps halving from 1 min and on grids of more
nodes; the yield must approach its finest run monotonically, its changes
shrinking with the step."""

from __future__ import annotations

from . import infiltration as inf
from . import sediment_cases as sc
from .inputs import Case, Gauge, Plane
from .refinement import excursion, growth, last_change, step_name
from .report import Check, number, table
from .sediment_output import run_sediment

# 50 m x 10 m at 0.05, n 0.02: its flow carries (omega above 0.4 cm/s) from the
# first minutes of runoff; clay loam at relative saturation 0.2 ponds in the burst
EVENT_PLANE = dict(length=50.0, width=10.0, slope=0.05, manning=0.02)
EVENT_SOIL = sc.Soil((0.01, 0.2), (0.4, 0.6), splash=2.0e6, damp=2.0, cohesion=0.2)
BURST_MMH, BURST_MIN, TAIL_MIN, RUN_MIN = 60.0, 10.0, 30.0, 60.0
EVENT_NODES = 21
TERMS = ("Splash", "Flow erosion", "Deposition", "Out")


def event_case(step: float, nodes: int) -> Case:
    keys = dict(inf.published("clay loam", 0.2).keys(), **EVENT_SOIL.keys())
    plane = Plane(1, nodes=nodes, keys=keys, **EVENT_PLANE)
    gauge = Gauge("G1", (0.0, BURST_MIN, TAIL_MIN), (BURST_MMH, BURST_MMH / 3.0, 0.0))
    # Courant adjustment off: the step is the one the study names
    return Case(f"sed_event_{nodes}_{step:g}", [plane], [gauge], RUN_MIN, step, courant=False, sediment=True)


def _rows(keys, runs, name) -> list:
    terms = [[r.element().term(t) for r in runs] for t in TERMS]
    body = [[name(k)] + [f"{v[j]:.6g}" for v in terms] for j, k in enumerate(keys)]
    body.append(["last refinement (%)"] + [number(last_change(v)) for v in terms])
    return body


def event_part(runner, size) -> dict:
    steps, nodes = size.grid("sed_event_steps"), size.grid("sed_event_nodes")
    node_step = size.grid("sed_event_node_step")
    by_step = runner.run([event_case(s, EVENT_NODES) for s in steps], run_sediment)
    by_nodes = runner.run([event_case(node_step, n) for n in nodes], run_sediment)
    yields = [r.element().term("Out") for r in by_step]
    node_yields = [r.element().term("Out") for r in by_nodes]
    erosion = [r.element().term("Flow erosion") for r in by_nodes]
    deposition = [r.element().term("Deposition") for r in by_nodes]
    d = EVENT_SOIL
    text = (f"A whole event under refinement: a plane of {EVENT_PLANE['length']:g} m x "
            f"{EVENT_PLANE['width']:g} m at {EVENT_PLANE['slope']:g}, n {EVENT_PLANE['manning']:g}, on "
            f"clay loam (the published soil at relative saturation 0.2) under {BURST_MMH:g} mm/h for "
            f"{BURST_MIN:g} min and a third of it to {TAIL_MIN:g} min, run {RUN_MIN:g} min, with "
            f"{d.fractions[0]:g} of {d.sizes[0]:g} mm silt and {d.fractions[1]:g} of {d.sizes[1]:g} mm "
            f"sand, SPLASH {d.splash:g}, DAMP {d.damp:g} per mm, COHESION {d.cohesion:g}: the budget "
            f"(kg) at steps {', '.join(step_name(s) for s in steps)} min on {EVENT_NODES} nodes "
            f"(Courant adjustment off), and on {', '.join(map(str, nodes))} nodes at "
            f"{step_name(node_step)} min. The yield (Out) approaches its finest run from below, "
            "about halving its distance with the step. Splash acts on water deeper than the film's "
            "0.01 mm only, and mostly where the water is shallowest, as the cells first wet: it "
            "moves by a few per cent with the step at steps of a minute, by a few tenths of one "
            "below 0.05 min, where the cells' wetting is resolved; deposition and flow erosion "
            "follow it. On the grids, flow erosion and deposition still move together at the "
            f"finest (by {number(last_change(erosion))} and {number(last_change(deposition))} % from "
            f"{nodes[-2]} to {nodes[-1]} nodes, what more cells pick up settling again), while the "
            f"yield moves {number(last_change(node_yields))} %. The last row says how much the last "
            "refinement moved each term:\n")
    head = ["step (min)"] + [f"{t} (kg)" for t in TERMS]
    text2 = f"By grid at {step_name(node_step)} min:\n"
    head2 = ["nodes"] + [f"{t} (kg)" for t in TERMS]
    checks = [Check("sediment event, time step: the yield's monotone approach", "the finest run, within 0.1 %",
                    excursion(yields), size.tol("sed_event_monotone"), unit=" %"),
              Check("sediment event, time step: the yield's last change no larger than the one before",
                    "within 0.1 % of the finest run", growth(yields), size.tol("sed_event_settling"), unit=" %"),
              Check("sediment event, nodes: the yield's monotone approach", "the finest grid, within 0.1 %",
                    excursion(node_yields), size.tol("sed_event_monotone"), unit=" %")]
    return dict(text=text, table=table(head, _rows(steps, by_step, step_name)), text2=text2,
                table2=table(head2, _rows(nodes, by_nodes, str)), checks=checks, runs=by_step + by_nodes)
