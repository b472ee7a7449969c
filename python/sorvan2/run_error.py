"""The error of a run that did not end normally, apart from the readers of its
outputs, so that the tools that only run the program need not load them."""

from __future__ import annotations

from pathlib import Path


class RunError(Exception):
    """A run that did not end normally: the program's message, its exit status
    (None when the files tell of the failure) and the directory it ran in."""

    def __init__(self, message, status=None, run_dir=None):
        self.message = message
        self.status = status
        self.run_dir = None if run_dir is None else Path(run_dir)
        where = f" (exit status {status})" if status is not None else ""
        super().__init__(f"{message}{where}")
