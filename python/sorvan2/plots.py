"""Hydrograph and pollutograph pictures of a run, drawn with matplotlib's Agg
canvas (no display, and no change to the caller's pyplot backend)."""

from __future__ import annotations

from pathlib import Path

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

from .run import RunResults, load_run
from .units import AXIS

# Every picture is 800 x 500 pixels.
FIG_SIZE_IN = (8.0, 5.0)
DPI = 100

RAIN_COLOUR = "#4a7fc1"
FLOW_COLOUR = "#b2182b"
LOAD_COLOUR = "#1b7837"


def _new_figure():
    fig = Figure(figsize=FIG_SIZE_IN, dpi=DPI)
    FigureCanvasAgg(fig)
    return fig


def _save(fig, path):
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=DPI, format="png")
    return path


def hydrograph_figure(frame, units, title="", element_id=None):
    """Rainfall rate as bars hanging from the top axis, outflow below."""
    axis = AXIS[units["system"]]
    t = frame["time_min"].to_numpy()
    q = frame["outflow"].to_numpy()
    rain = frame["rainfall_rate"].to_numpy()
    step = float(np.min(np.diff(t))) if len(t) > 1 else 1.0

    fig = _new_figure()
    ax = fig.add_subplot(1, 1, 1)
    ax.plot(t, q, color=FLOW_COLOUR, linewidth=1.8, label="Outflow")
    q_top = float(np.nanmax(q)) if len(q) and np.nanmax(q) > 0 else 1.0
    # Outflow keeps the lower part of the frame, rainfall the upper part.
    ax.set_ylim(0.0, q_top * 1.7)
    ax.set_xlim(t[0] if len(t) else 0.0, t[-1] if len(t) else 1.0)
    ax.set_xlabel("Time (min)")
    ax.set_ylabel(f"Outflow ({axis['discharge']})", color=FLOW_COLOUR)
    ax.tick_params(axis="y", colors=FLOW_COLOUR)
    ax.grid(True, alpha=0.3)

    rax = ax.twinx()
    rax.bar(t, rain, width=step, align="center", color=RAIN_COLOUR, alpha=0.75,
            edgecolor="none", label="Rainfall rate")
    r_top = float(np.nanmax(rain)) if len(rain) and np.nanmax(rain) > 0 else 1.0
    rax.set_ylim(r_top * 2.5, 0.0)  # inverted: bars hang from the top axis
    rax.set_ylabel(f"Rainfall rate ({axis['rate']})", color=RAIN_COLOUR)
    rax.tick_params(axis="y", colors=RAIN_COLOUR)

    i_peak = int(np.nanargmax(q)) if len(q) else 0
    if len(q) and q[i_peak] > 0:
        ax.annotate(f"peak {q[i_peak]:.4g} {axis['discharge']} at {t[i_peak]:g} min",
                    xy=(t[i_peak], q[i_peak]), xytext=(8, 6), textcoords="offset points",
                    fontsize=9, color=FLOW_COLOUR)
    name = f"Element {element_id}" if element_id is not None else "Hydrograph"
    fig.suptitle(f"{name}: rainfall and outflow" + (f"\n{title}" if title else ""),
                 fontsize=11)
    handles = ax.get_legend_handles_labels()[0] + rax.get_legend_handles_labels()[0]
    ax.legend(handles, [h.get_label() for h in handles], loc="center right", fontsize=9)
    fig.tight_layout()
    return fig


def transport_figure(frame, title="", element_id=None):
    """Outlet concentration (top) and cumulative load carried out (bottom)."""
    t = frame["time_min"].to_numpy()
    fig = _new_figure()
    ax1 = fig.add_subplot(2, 1, 1)
    ax1.plot(t, frame["outlet_conc"].to_numpy(), color=FLOW_COLOUR, linewidth=1.6)
    ax1.set_ylabel("Outlet conc. (MCU/ml)")
    ax1.grid(True, alpha=0.3)
    ax1.tick_params(labelbottom=False)
    ax2 = fig.add_subplot(2, 1, 2, sharex=ax1)
    ax2.plot(t, frame["load_total"].to_numpy(), color=LOAD_COLOUR, linewidth=1.6)
    ax2.set_ylabel("Cumulative load (MCU)")
    ax2.set_xlabel("Time (min)")
    ax2.grid(True, alpha=0.3)
    if len(t):
        ax1.set_xlim(0.0, t[-1])
    for ax in (ax1, ax2):
        ax.set_ylim(bottom=0.0)
        ax.ticklabel_format(axis="y", style="sci", scilimits=(-3, 4))
    name = f"Element {element_id}" if element_id is not None else "Transport"
    fig.suptitle(f"{name}: microbial outlet concentration and load"
                 + (f"\n{title}" if title else ""), fontsize=11)
    fig.tight_layout()
    return fig


def plot_run(run_dir, out_dir=None) -> list:
    """Write the PNG pictures of a run: hydrograph_<id>.png for every element with
    a hydrograph table, transport_<id>.png for every element with transport.
    Returns the paths written. out_dir defaults to RUN_DIR/plots."""
    results = run_dir if isinstance(run_dir, RunResults) else load_run(run_dir)
    out = Path(out_dir) if out_dir is not None else results.run_dir / "plots"
    written = []
    for ident in sorted(results.hydrographs):
        fig = hydrograph_figure(results.hydrographs[ident], results.units,
                                results.title, ident)
        written.append(_save(fig, out / f"hydrograph_{ident}.png"))
    for ident in results.transport:
        fig = transport_figure(results.microbial[ident], results.title, ident)
        written.append(_save(fig, out / f"transport_{ident}.png"))
    return written
