"""Pictures of a run: files that exist and decode, in each format and resolution,
axes labelled in the run's units, concentrations on a log axis, the observed
series drawn, and a failed run refused."""

import struct
import subprocess

import matplotlib.image
import pandas as pd
import pytest

from conftest import PYTHON_DIR, REPO, make_tiny_run
from sorvan2 import load_run
from sorvan2.observed import read_observed_series
from sorvan2.plots import hydrograph_figure, plot_run, transport_figure
from sorvan2.units import units_of

PLOT = ["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-plot")]

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == PNG_SIGNATURE and data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def test_example_plots(example_run, tmp_path):
    paths = plot_run(example_run, tmp_path / "pics")
    assert [p.name for p in paths] == ["hydrograph_2.png", "hydrograph_3.png",
                                       "transport_1.png", "transport_2.png", "transport_3.png"]
    for p in paths:
        assert png_size(p) == (800, 500)
        assert matplotlib.image.imread(p).shape == (500, 800, 4)  # decodes whole


def test_plot_command(example_run):
    proc = subprocess.run([*PLOT, str(example_run)], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr
    written = proc.stdout.split()
    assert written[0] == str(example_run / "plots" / "hydrograph_2.png") and len(written) == 5
    assert png_size(example_run / "plots" / "transport_2.png") == (800, 500)


@pytest.mark.parametrize("fmt,dpi,signature,size", [
    ("png", 50, b"\x89PNG", (400, 250)),
    ("png", 200, b"\x89PNG", (1600, 1000)),
    ("svg", 100, b"<?xml", None),
    ("pdf", 100, b"%PDF", None),
])
def test_formats_and_resolution(example_run, tmp_path, fmt, dpi, signature, size):
    paths = plot_run(example_run, tmp_path, fmt=fmt, dpi=dpi)
    assert [p.suffix for p in paths] == [f".{fmt}"] * 5
    for p in paths:
        assert p.read_bytes().startswith(signature)
        if size:
            assert png_size(p) == size


def test_pollutograph_log_concentration_flow_and_observed(example_run):
    run = load_run(example_run)
    obs = read_observed_series(REPO / "examples" / "observed.csv", 3)
    conc, load = (next(s for s in obs if s.variable == v) for v in ("outlet_conc", "load_total"))
    flow = (run.hydrographs[2]["time_min"].to_numpy(), run.hydrographs[2]["outflow"].to_numpy())
    fig = transport_figure(run.microbial[2], "t", 2, flow, run.units,
                           ((conc.times, conc.values), (load.times, load.values)))
    fig.canvas.draw()
    ax1, fax, ax2 = fig.axes
    assert ax1.get_yscale() == "log" and ax1.get_ylabel() == "Outlet conc. (MCU/ml)"
    assert fax.get_ylabel() == "Outflow (m³/s)"  # the flow behind the concentration
    assert fax.collections[0].get_paths()[0].vertices[:, 1].max() == flow[1].max()
    # The load's power of ten stands in its label, not as a bare offset.
    assert ax2.get_ylabel() == "Cumulative load ($10^{8}$ MCU)"
    assert ax2.yaxis.get_offset_text().get_text() == ""
    observed = [ln for ax in (ax1, ax2) for ln in ax.lines if ln.get_label() == "Observed"]
    assert [ln.get_xdata().tolist() for ln in observed] == [conc.times.tolist(),
                                                           load.times.tolist()]
    linear = transport_figure(run.microbial[2], log_conc=False)
    assert linear.axes[0].get_yscale() == "linear"


def test_observed_overlay_on_the_hydrograph(example_run, tmp_path):
    obs = read_observed_series(REPO / "examples" / "observed.csv", 3)
    run = load_run(example_run)
    fig = hydrograph_figure(run.hydrographs[3], run.units, "", 3,
                            (obs[0].times, obs[0].values))
    points = [ln for ln in fig.axes[0].lines if ln.get_label() == "Observed"][0]
    assert points.get_ydata().tolist() == obs[0].values.tolist()
    assert 65.0 not in points.get_xdata()  # a gap of the observed file


@pytest.mark.parametrize("case,fragment", [
    ("empty output", "run.out: the file is empty"),
    ("stopped run", "the run stopped with \"error - Plane Element"),
    ("nothing to draw", "nothing to draw (give an element PR = 2 or 3"),
])
def test_plot_command_refuses(exe, tmp_path, case, fragment):
    if case == "empty output":
        (tmp_path / "sor.fil").write_text("p.par\n\nm.par\nm.out\nrun.out\nt\n10\n1\nn\nn\nn\n")
        (tmp_path / "run.out").write_text("")
        run_dir = tmp_path
    else:
        run_dir = make_tiny_run(tmp_path / "t", last_pr=1)
        par = run_dir / "tiny.par"
        mic = run_dir / "mic.par"
        if case == "stopped run":
            par.write_text(par.read_text().replace("MA = 0.05   UP", "MA = -0.05   UP"))
        else:
            mic.write_text(mic.read_text().replace("1 3 11", "1 1 11"))
        subprocess.run([str(exe)], cwd=run_dir, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)
    proc = subprocess.run([*PLOT, str(run_dir)], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 1 and fragment in proc.stderr, proc.stderr
    assert not (run_dir / "plots").exists()


def test_axis_labels_carry_the_units():
    frame = pd.DataFrame({"time_min": [0.0, 1.0, 2.0], "rainfall_rate": [1.0, 2.0, 0.0],
                          "outflow_rate": [0.0, 0.5, 0.2], "outflow": [0.0, 0.3, 0.1]})
    for system, flow, rate in (("english", "ft³/s", "in/h"), ("metric", "m³/s", "mm/h")):
        fig = hydrograph_figure(frame, units_of(system), "t", 4)
        ax, rax = fig.axes
        assert ax.get_ylabel() == f"Outflow ({flow})"
        assert rax.get_ylabel() == f"Rainfall rate ({rate})"
        assert ax.get_xlabel() == "Time (min)"
        low, high = rax.get_ylim()
        assert low > high == 0.0  # rainfall axis inverted: bars hang from the top
