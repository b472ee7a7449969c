"""Hydrograph and pollutograph pictures of a run, drawn with matplotlib's Agg
canvas (no display, and no change to the caller's pyplot backend)."""

from __future__ import annotations

import math
from pathlib import Path

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure
from matplotlib.ticker import FuncFormatter, LogFormatterSciNotation

from .run import RunResults, load_run
from .units import AXIS

# Every picture is 8 x 5 inches: 800 x 500 pixels at the default resolution.
FIG_SIZE_IN = (8.0, 5.0)
DPI = 100
FORMATS = ("png", "svg", "pdf")

RAIN_COLOUR = "#4a7fc1"
FLOW_COLOUR = "#b2182b"
LOAD_COLOUR = "#1b7837"
SEDIMENT_COLOUR = "#8c510a"
CONTEXT_COLOUR = "#9e9e9e"
# Decades of a log concentration axis below its largest value.
LOG_DECADES = 6
OBSERVED_STYLE = {"marker": "o", "markersize": 4, "linestyle": "none",
                  "markerfacecolor": "white", "markeredgecolor": "black",
                  "markeredgewidth": 1.0, "label": "Observed"}


def _new_figure():
    fig = Figure(figsize=FIG_SIZE_IN, dpi=DPI)
    FigureCanvasAgg(fig)
    return fig


def _save(fig, path, dpi):
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=dpi, format=path.suffix[1:])
    return path


def _observed(observed, variable, element):
    """(times, values) of the observed series of that variable and element."""
    for s in observed or ():
        if s.variable == variable and s.element == element and len(s.times):
            return s.times, s.values
    return None


def has_sedigraph(frame) -> bool:
    """Whether a hydrograph table carries sediment: a sediment column with a
    value above 0 (a run without sediment has no column, or zeros in it)."""
    return "sediment" in frame and bool(np.nanmax(frame["sediment"].to_numpy(), initial=0) > 0)


def hydrograph_figure(frame, units, title="", element_id=None, observed=None,
                      observed_sediment=None):
    """Rainfall rate as bars hanging from the top axis, outflow below, the
    observed outflow (times, values) as points; and, when the table carries
    sediment, the sedigraph (sediment discharge against time) in a panel
    under it, the observed sediment discharge as points."""
    axis = AXIS[units["system"]]
    t = frame["time_min"].to_numpy()
    q = frame["outflow"].to_numpy()
    rain = frame["rainfall_rate"].to_numpy()
    step = float(np.min(np.diff(t))) if len(t) > 1 else 1.0

    fig = _new_figure()
    sedigraph = has_sedigraph(frame)
    ax = fig.add_subplot(2, 1, 1) if sedigraph else fig.add_subplot(1, 1, 1)
    ax.plot(t, q, color=FLOW_COLOUR, linewidth=1.8, label="Outflow")
    tops = [float(np.nanmax(q))] if len(q) else []
    if observed is not None:
        ax.plot(*observed, **OBSERVED_STYLE)
        tops.append(float(np.nanmax(observed[1])))
    q_top = max(tops) if tops and max(tops) > 0 else 1.0
    # Outflow keeps the lower part of the frame, rainfall the upper part.
    ax.set_ylim(0.0, q_top * 1.7)
    ax.set_xlim(t[0] if len(t) else 0.0, t[-1] if len(t) else 1.0)
    if sedigraph:
        ax.tick_params(labelbottom=False)
    else:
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
    what = "rainfall, outflow and sediment" if sedigraph else "rainfall and outflow"
    fig.suptitle(f"{name}: {what}" + (f"\n{title}" if title else ""), fontsize=11)
    handles = ax.get_legend_handles_labels()[0] + rax.get_legend_handles_labels()[0]
    ax.legend(handles, [h.get_label() for h in handles], loc="center right", fontsize=9)
    if sedigraph:
        _sedigraph(fig.add_subplot(2, 1, 2, sharex=ax), t, frame["sediment"].to_numpy(),
                   units, observed_sediment)
    fig.tight_layout()
    return fig


def _sedigraph(ax, t, sed, units, observed):
    """Sediment discharge at the outlet against time, the observed as points."""
    ax.plot(t, sed, color=SEDIMENT_COLOUR, linewidth=1.6, label="Sediment discharge")
    shown = sed
    if observed is not None:
        ax.plot(*observed, **OBSERVED_STYLE)
        shown = np.concatenate([sed, observed[1]])
        ax.legend(loc="upper right", fontsize=8)
    k = power_of_ten(shown)
    _scale_axis(ax, k)
    ax.set_ylim(bottom=0.0)
    ax.set_ylabel(scaled_label("Sediment", AXIS[units["system"]]["sediment_rate"], k),
                  color=SEDIMENT_COLOUR)
    ax.tick_params(axis="y", colors=SEDIMENT_COLOUR)
    ax.set_xlabel("Time (min)")
    ax.grid(True, alpha=0.3)


def power_of_ten(values) -> int:
    """The exponent that brings the largest value of an axis between 1 and 10
    (0 when that needs none)."""
    top = float(np.nanmax(np.abs(values))) if len(values) else 0.0
    if not top > 0:
        return 0
    k = int(math.floor(math.log10(top)))
    return k if abs(k) >= 4 else 0


def scaled_label(text: str, unit: str, k: int) -> str:
    """An axis label with the offset in it: "Cumulative load (10⁸ MCU)"."""
    return f"{text} ($10^{{{k}}}$ {unit})" if k else f"{text} ({unit})"


def transport_flow(results, element_id):
    """The element's outflow for the pollutograph: its hydrograph table, or else
    the mean of each time step from the cumulative runoff of its microbial rows
    (cubic length units over the step's seconds)."""
    frame = results.hydrographs.get(element_id)
    if frame is not None:
        return frame["time_min"].to_numpy(), frame["outflow"].to_numpy()
    mic = results.microbial[element_id]
    t = np.concatenate([[0.0], mic["time_min"].to_numpy()])
    v = np.concatenate([[0.0], mic["cum_runoff_volume"].to_numpy()])
    return t[1:], np.diff(v) / (np.diff(t) * 60.0)


def transport_figure(frame, title="", element_id=None, flow=None, units=None,
                     observed=(None, None), log_conc=True):
    """Outlet concentration (top, log scale by default, the outflow behind it
    for context) and cumulative load carried out (bottom); observed
    concentration and load (times, values) as points."""
    t = frame["time_min"].to_numpy()
    conc = frame["outlet_conc"].to_numpy()
    fig = _new_figure()
    ax1 = fig.add_subplot(2, 1, 1)
    if flow is not None:
        fax = ax1.twinx()
        fax.fill_between(flow[0], flow[1], color=CONTEXT_COLOUR, alpha=0.35, linewidth=0,
                         label="Outflow")
        axis = AXIS[(units or {"system": "metric"})["system"]]
        fax.set_ylabel(f"Outflow ({axis['discharge']})", color="#616161")
        fax.tick_params(axis="y", colors="#616161")
        fax.set_ylim(bottom=0.0)
        ax1.set_zorder(fax.get_zorder() + 1)  # the concentration drawn over the flow
        ax1.patch.set_visible(False)
    ax1.plot(t, conc, color=FLOW_COLOUR, linewidth=1.6, label="Outlet concentration")
    shown = np.concatenate([conc, observed[0][1] if observed[0] is not None else []])
    if observed[0] is not None:
        ax1.plot(*observed[0], **OBSERVED_STYLE)
    if log_conc and np.any(shown > 0):
        ax1.set_yscale("log")
        # The first wet moments give concentrations of no interest far below the rest.
        top = float(np.nanmax(shown))
        ax1.set_ylim(max(float(np.nanmin(shown[shown > 0])), top / 10 ** LOG_DECADES) / 2,
                     top * 2)
        # Label some of the 2..9 ticks too when the axis spans under two decades.
        ax1.yaxis.set_minor_formatter(LogFormatterSciNotation(labelOnlyBase=False,
                                                              minor_thresholds=(2, 0.5)))
        ax1.set_ylabel("Outlet conc. (MCU/ml)")
    else:
        k = power_of_ten(shown)
        ax1.set_ylim(bottom=0.0)
        _scale_axis(ax1, k)
        ax1.set_ylabel(scaled_label("Outlet conc.", "MCU/ml", k))
    ax1.grid(True, alpha=0.3)
    ax1.tick_params(labelbottom=False)

    ax2 = fig.add_subplot(2, 1, 2, sharex=ax1)
    load = frame["load_total"].to_numpy()
    ax2.plot(t, load, color=LOAD_COLOUR, linewidth=1.6, label="Cumulative load")
    shown = np.concatenate([load, observed[1][1] if observed[1] is not None else []])
    if observed[1] is not None:
        ax2.plot(*observed[1], **OBSERVED_STYLE)
    k = power_of_ten(shown)
    _scale_axis(ax2, k)
    ax2.set_ylim(bottom=0.0)
    ax2.set_ylabel(scaled_label("Cumulative load", "MCU", k))
    ax2.set_xlabel("Time (min)")
    ax2.grid(True, alpha=0.3)
    if len(t):
        ax1.set_xlim(0.0, t[-1])
    if any(o is not None for o in observed) or flow is not None:
        handles = [h for ax in fig.axes for h in ax.get_legend_handles_labels()[0]]
        by_label = {h.get_label(): h for h in handles}
        ax2.legend(by_label.values(), by_label.keys(), loc="lower right", fontsize=8)
    name = f"Element {element_id}" if element_id is not None else "Transport"
    fig.suptitle(f"{name}: microbial outlet concentration and load"
                 + (f"\n{title}" if title else ""), fontsize=11)
    fig.tight_layout()
    return fig


def _scale_axis(ax, k):
    """Tick labels of the values divided by 10^k (the label carries 10^k)."""
    ax.yaxis.set_major_formatter(FuncFormatter(lambda y, _pos: f"{y / 10 ** k:g}"))


def plot_run(run_dir, out_dir=None, fmt="png", dpi=DPI, observed=None,
             log_conc=True) -> list:
    """Write the pictures of a run: hydrograph_<id>.<fmt> for every element with
    a hydrograph table (with its sedigraph under it when it carries sediment),
    transport_<id>.<fmt> for every element with transport.
    observed: the observed series (observed.read_observed_series) to draw as points.
    Returns the paths written. out_dir defaults to RUN_DIR/plots. Raises
    RunError for a run that did not end normally."""
    if fmt not in FORMATS:
        raise ValueError(f"format {fmt!r} is not one of {', '.join(FORMATS)}")
    results = run_dir if isinstance(run_dir, RunResults) else load_run(run_dir)
    out = Path(out_dir) if out_dir is not None else results.run_dir / "plots"
    written = []
    for ident in sorted(results.hydrographs):
        fig = hydrograph_figure(results.hydrographs[ident], results.units, results.title,
                                ident, _observed(observed, "outflow", ident),
                                _observed(observed, "sediment", ident))
        written.append(_save(fig, out / f"hydrograph_{ident}.{fmt}", dpi))
    for ident in results.transport:
        fig = transport_figure(results.microbial[ident], results.title, ident,
                               transport_flow(results, ident), results.units,
                               (_observed(observed, "outlet_conc", ident),
                                _observed(observed, "load_total", ident)), log_conc)
        written.append(_save(fig, out / f"transport_{ident}.{fmt}", dpi))
    return written
