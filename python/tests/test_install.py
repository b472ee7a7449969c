"""The package installs offline, as the README says, into a virtual environment on
top of the system interpreter's Debian packages, and puts its commands on PATH."""

import shutil
import subprocess

from conftest import PYTHON_DIR

COMMANDS = ["sorvan2-plot", "sorvan2-ensemble", "sorvan2-pest", "sorvan2-export",
            "sorvan2-validate", "sorvan2-terrain", "sorvan2-map"]


def test_offline_install_and_commands(tmp_path):
    # A copy of the sources, so the build writes nothing into the tree.
    src = tmp_path / "python"
    shutil.copytree(PYTHON_DIR, src, ignore=shutil.ignore_patterns("build", "*.egg-info",
                                                                    "__pycache__"))
    venv = tmp_path / ".venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, timeout=120)
    proc = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation",
                           "--no-deps", "--no-index", str(src)], capture_output=True,
                          text=True, timeout=300)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    for command in COMMANDS:
        proc = subprocess.run([str(venv / "bin" / command), "--help"], capture_output=True,
                              text=True, timeout=60, cwd=tmp_path)
        assert proc.returncode == 0 and proc.stdout.startswith(f"usage: {command}"), proc.stderr
    proc = subprocess.run([str(venv / "bin" / "python"), "-c",
                           "import sorvan2; print(sorvan2.__file__)"],
                          capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert str(venv) in proc.stdout  # the installed copy, not the source tree
