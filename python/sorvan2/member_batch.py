"""A batch of members on one worker. The members run one after another; the
next one's files are written and each one's outputs read and fitted while a
program runs, so that the worker's interpreter (started once, its modules
imported once) adds little beside the programs' own time. The rows come in
the batch's order. (The local pool's workers keep one reader for all their
batches: see ensemble._pool_batch.)"""

from __future__ import annotations

import shutil
import sys
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager

from .member import end_member_program, prepare_member, read_member, start_member_program

# Seconds a thread may hold the interpreter while another waits for it. The
# reader holds it most of the time; the thread that runs the programs needs it
# only for moments (to write a member's files, start its program and take its
# console output), and with the interpreter's default of 5 ms it would wait
# that long each time: about 15 ms a member, as much as the reading itself.
SWITCH_INTERVAL_S = 0.0002


def batch_tasks(batch: dict) -> list:
    """The member tasks of a batch, which holds what its members share once
    (base, workdir, executable, timeout, observed, keep) and under "members"
    the (member, values) of each."""
    shared = {k: v for k, v in batch.items() if k != "members"}
    return [{**shared, "member": k, "values": v} for k, v in batch["members"]]


def worker_failed(task: dict, exc: Exception) -> dict:
    """The row of a member that the worker could not run: a fault of the tools,
    not of the member, which the member's neighbours in its batch do not share."""
    return {"member": task["member"], **task["values"], "exit_status": None,
            "message": f"worker failed: {exc}"}


def _guarded(step, task: dict, arg) -> tuple:
    """step(arg); a fault of the tools is the member's row, with nothing to
    run or read."""
    try:
        return step(arg)
    except Exception as exc:  # noqa: BLE001 - reported as the member's, the batch goes on
        return task, worker_failed(task, exc), None, None


def ran_members(tasks, stopped=None):
    """The members of `tasks` as run_member_program gives them, in order, each
    program started once the one before it has ended, and the next member's
    files written while a program runs. After stopped() is true, the members
    not yet started are left out (the files of one written ahead removed)."""
    tasks = iter(tasks)
    task = next(tasks, None)
    prepared = task and _guarded(prepare_member, task, task)
    while task is not None:
        if stopped is not None and stopped():
            if prepared[2] is not None:
                shutil.rmtree(prepared[2], ignore_errors=True)
            return
        running = _guarded(start_member_program, task, prepared)
        ran_task, task = task, next(tasks, None)
        prepared = task and _guarded(prepare_member, task, task)
        ran = _guarded(end_member_program, ran_task, running)
        yield ran[:3] + (bool(ran[3]),)


def read_ran(ran: tuple, on_row=None) -> dict:
    """The row of a member that ran_member ran (read_member), given to on_row
    too when there is one."""
    task, row, member_dir, to_read = ran
    if member_dir is not None:
        try:
            row = read_member(task, row, member_dir, to_read)
        except Exception as exc:  # noqa: BLE001 - reported as the member's
            row = worker_failed(task, exc)
    if on_row is not None:
        on_row(row)
    return row


def run_batch(batch: dict, stopped=None, on_row=None) -> list:
    """The rows of a batch's members (as run_member gives them), each member's
    program started once the one before it has ended, and its outputs read on
    a thread of their own while the next program runs. on_row(row) is called
    as each row is ready; after stopped() is true, the members not yet started
    are left out."""
    reads = []
    with _quick_switches(), ThreadPoolExecutor(max_workers=1,
                                               thread_name_prefix="sorvan2-reader") as reader:
        for ran in ran_members(batch_tasks(batch), stopped):
            reads.append(reader.submit(read_ran, ran, on_row))
    return [r.result() for r in reads]


@contextmanager
def _quick_switches():
    """SWITCH_INTERVAL_S while the batch runs, the process's own after it."""
    before = sys.getswitchinterval()
    sys.setswitchinterval(min(before, SWITCH_INTERVAL_S))
    try:
        yield
    finally:
        sys.setswitchinterval(before)
