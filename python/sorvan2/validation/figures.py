"""Figures of the report: matplotlib without a display, small PNGs."""

from __future__ import annotations

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

WIDTH_IN = 8.0


def new_figure(rows: int = 1, cols: int = 1, height: float = 4.0, **kw):
    """A figure of rows x cols axes, 8 inches wide (800 pixels at 100 dpi)."""
    fig, axes = plt.subplots(rows, cols, figsize=(WIDTH_IN, height), **kw)
    fig.set_layout_engine("constrained")
    for ax in (axes.flat if hasattr(axes, "flat") else [axes]):
        ax.grid(True, lw=0.4, alpha=0.5)
        ax.tick_params(labelsize=8)
    return fig, axes
