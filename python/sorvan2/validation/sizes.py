"""Grids and tolerances of every verdict, for the full report and for the
reduced size the test suite runs, side by side: (full, reduced). Each tolerance
was set from what the program gives (the measured value is in the comment,
full / reduced) with a margin that still catches a real regression."""

from __future__ import annotations

from dataclasses import dataclass

GRIDS = {
    # kinematic wave on a plane: node counts and time steps (min)
    "kw_nodes": ((6, 11, 21, 41, 81, 161), (6, 11, 21, 41)),
    "kw_steps": ((1.0, 0.5, 0.25, 0.125, 0.0625), (1.0, 0.25, 0.0625)),
    # cascades: node spacing 0.625 m (full) or 2.5 m (reduced), these steps
    "cascade_dx": (0.625, 2.5),
    "cascade_steps": ((1.0, 0.25, 0.0625), (1.0, 0.25)),
    # infiltration: time step (min); a binary fraction so that the run ends on time
    "infil_step": (1 / 32, 1 / 16),
    # two-layer soil: the step of the verdicts, and the steps of its refinement table
    "two_layer_step": (1 / 8, 1 / 4),
    "two_layer_steps": ((1.0, 0.5, 0.25, 1 / 8, 1 / 16, 1 / 32, 1 / 64), (1.0, 1 / 16)),
    # water-balance sweep: members; long run: hours
    "sweep_members": (400, 40),
    "long_run_h": ((24, 120), (24,)),
    # microbes: grids of the tracer (nodes, step), nodes of the decay case
    "tracer_grids": (((6, 1.0), (21, 1.0), (21, 0.25), (81, 0.25)), ((6, 1.0), (21, 0.25))),
    "decay_nodes": ((11, 41, 161), (11, 41)),
    # convergence: the steps (min) of the step study, the nodes of the grid study and its step
    "conv_steps": (tuple(2.0 ** -k for k in range(11)), (1.0, 1 / 4, 1 / 16)),
    "conv_nodes": ((6, 11, 21, 51, 101, 201), (6, 21, 51)),
    "conv_node_step": (1 / 8, 1 / 4),
    # its cases of known faults: whether each runs, and its steps (min) or nodes
    "conv_case_fine_step_water": (True, True),
    "conv_water_steps": ((1.0, 1 / 64, 1 / 256, 1 / 1024), (1 / 64, 1 / 256, 1 / 1024)),
    "conv_case_ponded_clay": (True, True),
    "conv_clay_steps": (tuple(2.0 ** -k for k in range(11)), (1.0, 1 / 64, 1 / 1024)),
    "conv_case_two_layer_steps": (True, True),
    "conv_two_layer_steps": ((1 / 8, 1 / 16, 1 / 32, 1 / 64), (1 / 8, 1 / 16, 1 / 32)),
    "conv_case_before_ponding": (True, True),
    "conv_ponding_steps": ((1.0, 1 / 4, 1 / 16, 1 / 64, 1 / 256, 1 / 1024), (1.0, 1 / 16, 1 / 64)),
    "conv_case_slow_flow": (True, True),
    "conv_slow_nodes": ((5, 20, 200), (5, 20, 200)),
    # sediment: (nodes, step) of the splash planes; nodes of the capacity plane; the lengths
    # (m) and node spacing (m) of the steady profile; the durations (min) and steps (min) of
    # water that does not move, and the step of its verdict; the (half, whole) node counts of
    # the cascades; the nodes of the rilled splash plane
    "sed_splash_grids": (((11, 1.0), (21, 1.0), (51, 1.0), (11, 0.25), (21, 0.25), (51, 0.25)),
                         ((11, 1.0), (21, 0.25))),
    "sed_capacity_nodes": ((21, 51, 101, 201), (51,)),
    "sed_profile_lengths": ((2.0, 5.0, 10.0, 20.0, 40.0, 60.0, 80.0, 100.0), (5.0, 20.0, 100.0)),
    "sed_profile_dx": (0.1, 0.25),
    "sed_profile_refine": (((2.0, 5.0, 10.0), (1.0, 0.5, 0.25)), None),
    "sed_still_durations": ((10.0, 30.0, 60.0, 120.0), (30.0, 60.0)),
    "sed_still_steps": ((0.125, 1.0, 10.0), (1.0, 10.0)),
    "sed_still_verdict_step": (0.125, 1.0),
    "sed_cascades": (((11, 21), (51, 101)), ((11, 21),)),
    "sed_rill_nodes": ((21, 51, 101), (21,)),
    # the sediment event: steps (min) on 21 nodes, the nodes of its grid study and their step
    "sed_event_steps": ((1.0, 0.5, 0.25, 0.125, 1 / 16, 1 / 32, 1 / 64), (1.0, 0.25, 1 / 16)),
    "sed_event_nodes": ((11, 21, 41, 81, 161), (11, 21, 41)),
    "sed_event_node_step": (1 / 16, 1 / 4),
}

TOLERANCES = {
    # |q(end of rain) / (i L) - 1| (the rate is printed to 2e-7 of i L); 1.2e-6 / 2.8e-6
    "kw_equilibrium": (1e-5, 1e-5),
    # recession error at the finest grid, Courant off, fraction of i L; 6.2e-4 / 7.2e-4
    "kw_recession": (1e-3, 1.2e-3),
    # corner error at 1-min steps, finest nodes, Courant off; 0.086 / 0.085
    "kw_corner": (0.10, 0.10),
    # largest error at 1-min steps with Courant adjustment, finest nodes; 9.2e-3 / 3.4e-2
    "kw_courant": (0.015, 0.05),
    # observed order in time of the recession error (lower bound); 0.99 / 0.94
    "kw_order_time": (0.9, 0.85),
    # observed order in space, coarsest three grids at the finest step (lower bound); 1.6 / 1.6
    "kw_order_space": (1.4, 1.4),
    # 50 m + 50 m against 100 m, Courant off, 1-min steps: whole hydrograph; 2.4e-4 / 6.6e-4
    "cascade2_max": (5e-4, 2e-3),
    # the same at equilibrium; 0 / 0
    "cascade2_equilibrium": (1e-6, 1e-6),
    # outflow volumes, relative, every step and Courant setting; 5.3e-5 / 1.3e-4
    "cascade_volume": (1e-4, 3e-4),
    # ten 10 m planes against one 100 m, Courant off, 1-min steps; 1.2e-3 / 5.7e-3
    "cascade10_max": (2.5e-3, 8e-3),
    # cumulative infiltration against the three-parameter closed form, percent; 0.04 / 0.04
    "infil_3p": (0.75, 0.75),
    # ordering against Smith-Parlange (margin above it, lower bound), percent; 0.50 / 0.50
    # (the three-parameter closed form itself lies 0.49 % above it for sand at 180 min)
    "infil_above_sp": (0.4, 0.4),
    # ordering against Green-Ampt (margin below it, lower bound), percent; 5.87 / 5.87
    "infil_below_ga": (3.0, 3.0),
    # ponding time: |t - t3p| less one step, over t3p, percent; 0.40 / 0.71
    "infil_ponding": (1.0, 1.0),
    # largest outflow before ponding over the rain rate; 0 / 0
    "infil_spurious": (1e-3, 1e-3),
    # printed stored depth against (theta_s - theta_i) x thickness, mm (printed to 0.1 mm); 0.045
    "two_layer_stored": (0.06, 0.06),
    # time the upper layer fills against the one-layer closed form, percent; 0.41 / 0.70
    "two_layer_time": (1.0, 1.0),
    # rate from 30 min after the crossing against the lower layer's closed form, percent; 0.85 / 0.63
    "two_layer_rate": (2.5, 2.5),
    # smallest rate after the crossing over the lower layer's conductivity (lower bound); 2.77
    "two_layer_bound": (1.0, 1.0),
    # element balance error of the sweep, percent: median, 95th percentile, worst
    # (measured 7.0e-5 / 1.1e-3 / 0.042 over 400 members; the small size over 40)
    "balance_median": (1e-3, 1e-3),
    "balance_p95": (0.01, 0.02),
    "balance_worst": (0.1, 0.1),
    # run-on onto a dry permeable plane, percent; 8.3e-5 / 8.3e-5
    "balance_runon": (1e-3, 1e-3),
    # long runs of a storm every 12 h, worst plane, percent; 0.038 (120 h) / 6.7e-5 (24 h)
    "balance_long": (0.1, 0.1),
    # rain-borne tracer: largest |Cn / P11 - 1| where the outlet carries water; 6.1e-5 / 2.7e-5
    "tracer": (2e-4, 2e-4),
    # microbial load out over P11 x water out, relative; 6.3e-6 / 2.8e-6
    "tracer_load": (1e-4, 1e-4),
    # decay along steady uniform flow at the finest grid, relative; 5.9e-5 / 1.1e-4
    "decay": (3e-4, 5e-4),
    # whole-event microbial budget residual over what entered, relative; 2.8e-6 / 2.8e-6
    "microbial_budget": (2e-5, 2e-5),
    # metric against English: rain volume, and every other volume and peak, relative;
    # 1.8e-7 and 2.1e-4 at both sizes
    "units_rain": (1e-6, 1e-6),
    "units_volumes": (5e-4, 5e-4),
    # convergence: how far a quantity leaves its monotone approach beyond the 0.1 % band,
    # percent
    "conv_monotone": (0.0, 0.0),
    # ... and by how much its last refinement moved it more than the one before, percent
    "conv_settling": (0.0, 0.0),
    # its cases of known faults, percent but the last: |Error| at fine steps; Out against
    # 1/64 min; Infilt of the clay against its closed form; lower layer and filling
    # against 1/8 min; Out of slow flow against its hydrograph, and against the closed
    # form at 20 and more nodes and at fewer; outflow before ponding over the rain
    "conv_water_error": (0.05, 0.05),
    "conv_water_out": (0.1, 0.1),
    "conv_clay": (1.5, 1.5),
    "conv_layers": (1.0, 1.0),
    "conv_slow_hydro": (0.1, 0.1),
    "conv_slow_fine": (1.0, 1.0),
    "conv_slow_coarse": (2.0, 2.0),
    "conv_ponding": (1e-3, 1e-3),
    # sediment, relative: splash-only outlet concentration against e_s/(v + r), every grid,
    # step and soil; 5.0e-5 / 4.7e-5
    "sed_splash": (0.01, 0.01),
    # the sediment discharge of a class that does not settle against the splash over the
    # plane (the model's own r/(v + r) is 6.4e-4); 6.5e-4 / 6.4e-4
    "sed_splash_yield": (0.01, 0.01),
    # splash only on a rilled plane: the outlet concentration against the integration with
    # the rills' pointwise wetted share, every class, DAMP and grid (21 nodes the worst);
    # 4.4e-3 / 4.4e-3
    "sed_rill": (0.01, 0.01),
    # the capacity-limited outlet concentration against the capacity there (201 / 51
    # nodes); 1.8e-3 / 4.8e-3
    "sed_capacity": (0.01, 0.01),
    # the steady profile against its integration (0.1 / 0.25 m cells); 3.3e-3 / 5.5e-3
    "sed_profile": (0.02, 0.02),
    # the still water's Splash against its integral at every step; 3.3e-8 / 3.3e-8
    "sed_still_splash": (1e-5, 1e-5),
    # its Stored against the integration (1/8 / 1-min steps); 2.3e-3 / 1.4e-2
    "sed_still": (0.01, 0.03),
    # sediment budgets beyond their printed digits, over the largest term; 0 / 0
    "sed_balance": (1e-6, 1e-6),
    # 50 m + 50 m against 100 m, yield; 4.2e-4 / 4.2e-4
    "sed_cascade": (0.01, 0.01),
    # one class against three identical ones, and metric against English, yield; 6.3e-7 and 1.1e-5
    "sed_classes": (1e-4, 1e-4),
    # the sediment event's yield: excursion from a monotone approach, and growth of its
    # last change, percent; 0 / 0
    "sed_event_monotone": (0.0, 0.0),
    "sed_event_settling": (0.0, 0.0),
    "sed_units": (1e-4, 1e-4),
    # settling velocity against the measured one (the formula's own worst, 14.4 %); the
    # program's printed velocity against the formula in double precision, 1.2e-5
    "sed_settling": (0.15, 0.15),
    "sed_settling_program": (1e-4, 1e-4),
}


@dataclass(frozen=True)
class Size:
    """Which column of GRIDS and TOLERANCES a report runs with."""
    reduced: bool

    @property
    def name(self) -> str:
        return "reduced" if self.reduced else "full"

    def grid(self, key):
        return GRIDS[key][1 if self.reduced else 0]

    def tol(self, key) -> float:
        return TOLERANCES[key][1 if self.reduced else 0]
