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

    def run(self, cases: list) -> list:
        """The RunResults of every case, in the order given; the first failure
        raises its RunError."""
        self.runs += len(cases)
        with ThreadPoolExecutor(self.workers) as pool:
            return list(pool.map(lambda c: run(c, self.executable), cases))
