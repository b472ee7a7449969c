"""A worker's batch of members: the rows of its members as each alone gives them,
in the batch's order, while each member's outputs are read beside the next
one's run; a member that breaks the worker fails alone; a stop leaves out the
members not started; the Dask client serves every call; and importing the
package loads neither pandas nor the plotting stack."""

import json
import subprocess
import sys

import pytest

from conftest import PYTHON_DIR, make_tiny_run
from sorvan2 import ensemble, member
from sorvan2.case import prepare_base
from sorvan2.design import sample
from sorvan2.ensemble import run_ensemble
from sorvan2.member import run_member
from sorvan2.member_batch import batch_tasks, run_batch
from sorvan2.observed import read_observed_series
from sorvan2.params import multiplier_param

# ks within the program's range; rough below 0 in some members, which the
# program refuses, so that good and failed members share a batch.
PARAMS = [multiplier_param("ks", 0.5, 1.5), multiplier_param("rough", -0.5, 1.5)]
ORDER = [5, 2, 7, 1, 8, 3]  # not sorted: a batch keeps the order it is given


@pytest.fixture
def batch(exe, tmp_path):
    """A batch of six members of the tiny run, fitted to its own outflow and
    its first plane's load, some failing."""
    base_dir = make_tiny_run(tmp_path / "base")
    obs = tmp_path / "obs.csv"
    obs.write_text("time_min,outflow,load_total@1\n0,0,0\n10,0.0004,1e6\n20,0.0002,2e6\n")
    base = prepare_base(base_dir, PARAMS)
    values = sample(PARAMS, 8, 11, "lhs")
    members = [(k, {**base.multipliers, **values[k - 1]}) for k in ORDER]
    return {"base": base, "workdir": str(tmp_path / "members"), "executable": str(exe),
            "timeout": 60.0, "observed": read_observed_series(obs, 2), "keep": False,
            "members": members}


def same(rows):
    """Rows as text, NaN and all, to compare."""
    return json.dumps(rows)


def test_a_batch_gives_each_members_row_in_its_order(batch, tmp_path):
    alone = [run_member({**t, "workdir": str(tmp_path / "alone")}) for t in batch_tasks(batch)]
    given = []
    rows = run_batch(batch, on_row=given.append)
    assert same(rows) == same(alone) == same(given)
    assert [r["member"] for r in rows] == ORDER
    failed = {r["member"] for r in rows if r["message"]}
    assert failed and failed != set(ORDER), failed  # good and failed members side by side
    assert {r["message"][:26] for r in rows if r["message"]} == {"error - Plane Element: rou"}
    kept = {int(d.name[-4:]) for d in (tmp_path / "members").iterdir()}
    assert kept == failed  # a failed member's directory is kept, the others are removed


def test_a_member_that_breaks_the_worker_fails_alone(batch, monkeypatch):
    """A fault of the tools in one member (here: its files cannot be written, and
    another's results cannot be read, both for reasons no member can give)
    becomes that member's message; its neighbours keep their rows."""
    good = {r["member"]: r for r in run_batch(batch)}
    write, results = member.write_member, member.last_element_results

    def write_member(member_dir, base, values):
        if member_dir.name == "member_0007":
            raise RuntimeError("no file handles left")
        return write(member_dir, base, values)

    def last_element_results(run, observed):
        if run.run_dir.name == "member_0001":
            raise KeyError("peak_flow")
        return results(run, observed)

    monkeypatch.setattr(member, "write_member", write_member)
    monkeypatch.setattr(member, "last_element_results", last_element_results)
    rows = {r["member"]: r for r in run_batch(batch)}
    assert list(rows) == ORDER
    assert rows[7]["message"] == "worker failed: no file handles left"
    assert rows[1]["message"] == "worker failed: 'peak_flow'"
    assert rows[7]["exit_status"] is None and rows[1]["exit_status"] is None
    assert rows[7]["ks"] == good[7]["ks"]  # the member's values stay in its row
    assert same([rows[k] for k in ORDER if k not in (1, 7)]) == \
        same([good[k] for k in ORDER if k not in (1, 7)])


def test_a_stop_leaves_out_the_members_not_started(batch):
    answers = iter([False, False, True])  # asked before each member starts
    rows = run_batch(batch, stopped=lambda: next(answers))
    assert [r["member"] for r in rows] == ORDER[:2]


def test_the_dask_client_serves_every_call(exe, tmp_path):
    from distributed import LocalCluster

    base = make_tiny_run(tmp_path / "base")
    one = run_ensemble(base, PARAMS, 6, 3, tmp_path / "pool.csv", exe, workers=2)
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster:
        try:
            address = cluster.scheduler_address
            first = run_ensemble(base, PARAMS, 6, 3, tmp_path / "a.csv", exe, scheduler=address)
            client = ensemble._client(address)
            second = run_ensemble(base, PARAMS, 6, 3, tmp_path / "b.csv", exe, scheduler=address)
            assert ensemble._client(address) is client and client.status == "running"
        finally:
            ensemble._close_clients()
    assert first.path.read_bytes() == second.path.read_bytes() == one.path.read_bytes()


IMPORTS = """
import sys
sys.path.insert(0, {path!r})
import sorvan2, sorvan2.cli, sorvan2.ensemble, sorvan2.member_batch
print(sorted(m for m in ("pandas", "matplotlib", "distributed") if m in sys.modules))
import sorvan2.run, sorvan2.calibrate
print(sorvan2.run.__module__, sorvan2.calibrate.__module__,
      all(callable(getattr(sorvan2, name)) for name in sorvan2.__all__))
"""


def test_importing_the_package_loads_neither_pandas_nor_matplotlib():
    """An ensemble's parent process starts without them; every name of the
    package is still there when it is used, and the modules named run and
    calibrate leave the package's functions of those names in place."""
    proc = subprocess.run([sys.executable, "-c", IMPORTS.format(path=str(PYTHON_DIR))],
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.splitlines() == ["[]", "sorvan2.api sorvan2.calibrate True"]


def test_a_worker_that_dies_leaves_every_member_a_row(exe, tmp_path):
    """The program of member 3 kills the pool's worker that runs it: the
    ensemble still ends, with a row for every member (the rows of the members
    read before it, "worker failed" for the rest) and no member twice."""
    program = tmp_path / "killing-sorvan2"
    program.write_text('#!/bin/sh\n[ "$(basename "$PWD")" = member_0003 ] && kill -9 $PPID\n'
                       f'exec "{exe}" "$@"\n')
    program.chmod(0o755)
    base = make_tiny_run(tmp_path / "base")
    result = run_ensemble(base, PARAMS[:1], 6, 3, tmp_path / "e.csv", program, workers=2,
                          chunk=1)
    rows = {int(r["member"]): r for r in result.rows}
    assert sorted(rows) == [1, 2, 3, 4, 5, 6]
    assert rows[3]["message"].startswith("worker failed: ")
    assert all(r["message"] == "" or r["message"].startswith("worker failed: ")
               for r in rows.values())
