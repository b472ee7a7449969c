"""Runs the cases of a section with the program, several at once (each run is
a process of its own in a folder of its own)."""

from __future__ import annotations

from concurrent.futures import ThreadPoolExecutor

from ..member import find_executable
from .inputs import run


class Runner:
    def __init__(self, executable=None, workers: int = 4):
        self.executable = find_executable(executable)
        self.workers = max(1, workers)
        self.runs = 0

    def run(self, cases: list, run_case=run) -> list:
        """What run_case(case, executable) returns for every case (RunResults by
        default), in the order given; the first failure raises its RunError."""
        self.runs += len(cases)
        with ThreadPoolExecutor(self.workers) as pool:
            return list(pool.map(lambda c: run_case(c, self.executable), cases))
