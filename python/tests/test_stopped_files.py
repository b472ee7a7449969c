"""Files of a run that a stop signal ended: whole blocks and the stop line read;
a file cut inside a block (a run killed, a disk that filled) raises."""

import shutil
import signal
import subprocess
import time

import pytest

from sorvan2 import ParseError, read_microbial_output, read_output_file

STOP = " error - run stopped by SIGTERM: the output files hold what the run wrote before it"


def lines_of(path):
    return path.read_text(encoding="latin-1").split("\n")[:-1]


def write(tmp_path, name, lines):
    path = tmp_path / name
    path.write_text("".join(line + "\n" for line in lines), encoding="latin-1")
    return path


def stopped(lines, cut):
    """The first `cut` lines and the stop record the program writes after them."""
    return lines[:cut] + ["", "", STOP]


def test_whole_blocks_and_the_stop_line_read(example_run, tmp_path):
    out = lines_of(example_run / "hillslope.out")
    second = out.index(" Plane Element    2  ") - 1  # the blank line that opens its block
    got = read_output_file(write(tmp_path, "h.out", stopped(out, second)))
    assert got.elements["element_id"].tolist() == [1]
    assert got.fatal_error == STOP.strip() and got.summary is None

    mic = lines_of(example_run / "microbes.out")
    second = mic.index("Plane Element  2") - 1
    frames = read_microbial_output(write(tmp_path, "m.out", stopped(mic, second)))
    assert list(frames) == [1] and frames[1].attrs["budget"] is not None


@pytest.mark.parametrize("where, message", [
    ("inside the hydrograph table", "file ends inside a hydrograph table"),
    ("between the label and the contributing area", "ends before its contributing area"),
])
def test_an_output_file_cut_inside_a_block_raises(example_run, tmp_path, where, message):
    out = lines_of(example_run / "hillslope.out")
    label = out.index(" Plane Element    2  ")
    cut = out.index("  Elapsed Time      Rainfall      Outflow      Outflow", label) + 40 \
        if where == "inside the hydrograph table" else label + 2
    for lines in (stopped(out, cut), out[:cut]):
        with pytest.raises(ParseError, match=message):
            read_output_file(write(tmp_path, "cut.out", lines))


def test_a_microbial_file_cut_inside_an_element_raises(example_run, tmp_path):
    mic = lines_of(example_run / "microbes.out")
    cut = mic.index("Plane Element  2") + 50
    for lines in (stopped(mic, cut), mic[:cut]):
        with pytest.raises(ParseError, match="element 2 ends without its budget"):
            read_microbial_output(write(tmp_path, "cut.out", lines))


@pytest.mark.parametrize("threads", ["1", "4"])
def test_a_run_stopped_while_it_runs_leaves_files_the_readers_take(exe, example_run, tmp_path, threads):
    """SIGTERM once the first plane's block is written, while the second runs,
    on one thread and on four: both reports read, each ending on whole elements."""
    run_dir = tmp_path / "run"
    shutil.copytree(example_run, run_dir)
    # A long run of the example: 20,000 minutes in steps of 0.2 minutes.
    sor = lines_of(run_dir / "sor.fil")
    sor[6], sor[7] = "20000", "0.2"
    write(run_dir, "sor.fil", sor)
    for name in ("hillslope.out", "microbes.out"):
        (run_dir / name).unlink()
    proc = subprocess.Popen([str(exe), "--threads", threads], cwd=run_dir, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    hill, mic = run_dir / "hillslope.out", run_dir / "microbes.out"
    while proc.poll() is None and not (hill.exists() and "  Error: " in hill.read_text("latin-1")):
        time.sleep(0.005)
    proc.send_signal(signal.SIGTERM)
    console, _ = proc.communicate(timeout=120)
    assert proc.returncode == 143, console.decode("latin-1")
    out = read_output_file(run_dir / "hillslope.out")
    assert out.fatal_error == STOP.strip() and out.elements["element_id"].tolist() == [1]
    frames = read_microbial_output(mic)
    assert list(frames) == [1] and frames[1].attrs["budget"] is not None
    assert lines_of(mic)[-3:] == ["", "", STOP]
