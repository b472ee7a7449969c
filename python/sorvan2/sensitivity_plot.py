"""The bar chart of Sobol indices: for every analysed output the first- and
total-order index of each parameter with its confidence interval."""

from __future__ import annotations

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

FIRST_COLOUR = "#4a7fc1"
TOTAL_COLOUR = "#b2182b"
PANEL_HEIGHT_IN = 2.4
# The axis shows indices from 0 to 1 with a margin; an estimate or interval
# beyond it (a sample too small for that output) runs off the panel.
AXIS_RANGE = (-0.25, 1.25)


def _bars(ax, x, value, ci, offset, colour, label):
    low = np.clip(value - ci[:, 0], 0, None)
    high = np.clip(ci[:, 1] - value, 0, None)
    ax.bar(x + offset, value, width=0.38, color=colour, label=label,
           yerr=np.vstack([low, high]), capsize=3, error_kw={"elinewidth": 1})


def indices_figure(names, indices: dict):
    """One panel per output (rows), parameters along the x axis."""
    fig = Figure(figsize=(max(6.0, 1.1 * len(names) + 2),
                          PANEL_HEIGHT_IN * len(indices)), dpi=100, layout="constrained")
    FigureCanvasAgg(fig)
    x = np.arange(len(names))
    axes = fig.subplots(len(indices), 1, squeeze=False)[:, 0]
    for ax, (column, ind) in zip(axes, indices.items()):
        _bars(ax, x, ind.first, ind.first_ci, -0.2, FIRST_COLOUR, "first order $S_i$")
        _bars(ax, x, ind.total, ind.total_ci, 0.2, TOTAL_COLOUR, "total order $S_{Ti}$")
        ax.axhline(0, color="black", linewidth=0.6)
        ax.set_xticks(x, names)
        ax.set_ylabel("index")
        ax.set_title(f"{column} ({ind.base_points} base points, 95 % intervals)",
                     fontsize=10)
        ax.set_ylim(*AXIS_RANGE)
    axes[0].legend(loc="upper right", fontsize=8, ncol=2)
    return fig
