"""Pictures of a run: files that exist, are valid PNGs of 800 x 500 pixels, and
axes labelled in the run's units."""

import struct
import subprocess

import matplotlib.image
import pandas as pd

from conftest import PYTHON_DIR
from sorvan2.plots import hydrograph_figure, plot_run
from sorvan2.units import units_of

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == PNG_SIGNATURE and data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def test_example_plots(example_run, tmp_path):
    paths = plot_run(example_run, tmp_path / "pics")
    assert [p.name for p in paths] == ["hydrograph_2.png", "hydrograph_3.png",
                                       "transport_1.png", "transport_2.png"]
    for p in paths:
        assert png_size(p) == (800, 500)
        assert matplotlib.image.imread(p).shape == (500, 800, 4)  # decodes whole


def test_plot_command(example_run):
    proc = subprocess.run(["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-plot"),
                           str(example_run)], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    written = proc.stdout.split()
    assert written[0] == str(example_run / "plots" / "hydrograph_2.png") and len(written) == 4
    assert png_size(example_run / "plots" / "transport_2.png") == (800, 500)


def test_plot_command_reports_unreadable_output(tmp_path):
    (tmp_path / "sor.fil").write_text("p.par\n\nm.par\nm.out\nrun.out\nt\n10\n1\nn\nn\nn\n")
    (tmp_path / "run.out").write_text("")
    proc = subprocess.run(["/usr/bin/python3", str(PYTHON_DIR / "bin" / "sorvan2-plot"),
                           str(tmp_path)],
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 1
    assert f"{tmp_path / 'run.out'}: the file is empty" in proc.stderr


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
