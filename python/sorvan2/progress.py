"""The progress line of long work: members done, failed and left, the time taken
and an estimate of the time to go, written at most every `interval` seconds."""

from __future__ import annotations

import sys
import time


def clock(seconds: float) -> str:
    seconds = int(round(seconds))
    h, rest = divmod(seconds, 3600)
    return f"{h}:{rest // 60:02d}:{rest % 60:02d}"


class Progress:
    def __init__(self, total: int, done: int = 0, failed: int = 0, interval: float = 10.0,
                 stream=None, prog: str = "sorvan2-ensemble"):
        self.total, self.done, self.failed = total, done, failed
        self.first_done = done          # members there before this run
        self.interval = interval
        self.stream = stream if stream is not None else sys.stderr
        self.prog = prog
        self.start = self.last = time.monotonic()
        self.printed = False

    def line(self, now: float) -> str:
        left = self.total - self.done
        elapsed = now - self.start
        ran = self.done - self.first_done
        text = (f"{self.prog}: {self.done} of {self.total} members done, {self.failed} "
                f"failed, {left} left; {clock(elapsed)} elapsed")
        if ran and left:
            text += f", about {clock(elapsed / ran * left)} to go"
        return text

    def member(self, failed: bool):
        self.done += 1
        self.failed += failed
        now = time.monotonic()
        if now - self.last >= self.interval:
            self.last = now
            self.printed = True
            print(self.line(now), file=self.stream, flush=True)

    def close(self):
        """The last line, when the work was long enough to have shown any."""
        if self.printed:
            print(self.line(time.monotonic()), file=self.stream, flush=True)
