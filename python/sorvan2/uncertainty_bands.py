"""The 5-50-95 % bands of the simulated series over posterior samples (the spread
of the parameters) and, for the series a likelihood fits, the prediction band
that adds its Gaussian error; their table and their figure around the observed
series."""

from __future__ import annotations

import csv
import math

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

from .design import scaled
from .results_file import remove_if_empty
from .units import AXIS

BAND_COLUMNS = ["series", "time_min", "p5", "p50", "p95", "pred_p5", "pred_p95"]
LEVELS = (5.0, 50.0, 95.0)
PANEL_IN = (8.0, 3.2)
BAND_COLOUR = "#b2182b"
LABELS = {"outflow": "outflow ({discharge})", "outlet_conc": "outlet concentration (MCU/ml)",
          "load_total": "cumulative load (MCU)",
          "sediment": "sediment discharge ({sediment_rate})"}
# Decades of a log concentration axis below its largest value.
LOG_DECADES = 6


def _tasks(chain_file, params, picks, base, exe, timeout, series):
    d = len(params)
    keys = [(s.variable, s.element) for s in series]
    work = chain_file.with_name(chain_file.stem + "_bands")
    return [{"dir": str(work / f"sample_{k:04d}"), "base": base,
             "values": {**base.multipliers, **v}, "executable": exe,
             "timeout": timeout, "series": keys}
            for k, v in enumerate(scaled(params, picks[:, :d]))]


def _noise(terms, picks, d, rng, s, sims):
    """The simulated values with the likelihood's error added (None when no
    likelihood fits this series)."""
    k = 0
    for lk, ts, mean, _, _ in terms.terms:
        if ts is s:
            if lk.sigma is None:
                sigma = np.exp(picks[:, d + k])
            else:
                sigma = np.full(len(picks), lk.sigma)
            z = rng.standard_normal(sims.shape) * sigma[:, None]
            return lk.back(lk.space(np.clip(sims, 0, None), mean) + z, mean)
        if lk.sigma is None:
            k += 1
    return None


def draw_bands(chain_file, params, terms, picks, base, exe, timeout, series, workers):
    """Runs the picked samples, writes NAME_bands.csv and NAME_bands.png."""
    from .uncertainty import run_samples

    results = run_samples(_tasks(chain_file, params, picks, base, exe, timeout, series),
                          workers)
    remove_if_empty(chain_file.with_name(chain_file.stem + "_bands"))
    good = [k for k, r in enumerate(results) if "error" not in r]
    if not good:
        raise ValueError("no posterior sample ran: " + results[0]["error"])
    rng = np.random.default_rng(0)
    rows, panels = [], []
    for s in series:
        key = (s.variable, s.element)
        t = results[good[0]][key][0]
        sims = np.array([results[k][key][1] for k in good])
        p5, p50, p95 = np.percentile(sims, LEVELS, axis=0)
        noisy = _noise(terms, picks[good], len(params), rng, s, sims)
        pred = (np.percentile(noisy, [LEVELS[0], LEVELS[2]], axis=0) if noisy is not None
                else [np.full(len(t), math.nan)] * 2)
        for j in range(len(t)):
            rows.append([s.prefix, t[j], p5[j], p50[j], p95[j], pred[0][j], pred[1][j]])
        panels.append((s, t, p5, p50, p95, pred))
    bands_csv = chain_file.with_name(chain_file.stem + "_bands.csv")
    with open(bands_csv, "w", newline="", encoding="utf-8") as fh:
        w = csv.writer(fh, lineterminator="\n")
        w.writerow(BAND_COLUMNS)
        for r in rows:
            w.writerow([r[0], f"{r[1]:g}", *("" if math.isnan(v) else repr(float(v))
                                              for v in r[2:])])
    figure = chain_file.with_name(chain_file.stem + "_bands.png")
    bands_figure(panels, len(good), AXIS[base.unit_system]).savefig(figure)
    return bands_csv, figure


def bands_figure(panels, samples, axis_units):
    fig = Figure(figsize=(PANEL_IN[0], PANEL_IN[1] * len(panels)), dpi=100,
                 layout="constrained")
    FigureCanvasAgg(fig)
    axes = fig.subplots(len(panels), 1, squeeze=False)[:, 0]
    for ax, (s, t, p5, p50, p95, pred) in zip(axes, panels):
        label = LABELS[s.variable].format(**axis_units)
        if not np.all(np.isnan(pred[0])):
            ax.fill_between(t, pred[0], pred[1], color=BAND_COLOUR, alpha=0.12,
                            linewidth=0, label="5-95 % prediction")
        ax.fill_between(t, p5, p95, color=BAND_COLOUR, alpha=0.3, linewidth=0,
                        label="5-95 % parameters")
        ax.plot(t, p50, color=BAND_COLOUR, linewidth=1.4, label="median")
        ax.plot(s.times, s.values, "o", markersize=3.5, markerfacecolor="white",
                markeredgecolor="black", label="observed")
        if s.variable == "outlet_conc":
            top = float(np.nanmax([np.nanmax(p95), np.max(s.values, initial=0)]))
            if top > 0:
                ax.set_yscale("log")
                ax.set_ylim(top * 10.0 ** -LOG_DECADES, top * 10)
        ax.set_ylabel(label)
        ax.set_title(f"element {s.element}: {label}, {samples} posterior samples",
                     fontsize=10)
    axes[-1].set_xlabel("time (min)")
    axes[0].legend(loc="upper right", fontsize=8)
    return fig
