"""Members run on a backend that stays up between calls: a search or a sampler
hands it a population at a time, and its local processes (or its Dask client)
serve every population, so that each call pays for the runs and not for
starting workers again."""

from __future__ import annotations

import multiprocessing
import signal
from concurrent.futures import ProcessPoolExecutor, as_completed

from .ensemble import _batches, _client, _dask_rows, _failed_rows, pool_start_method, usable_cpus
from .member_batch import run_batch


def _ignore_interrupt():
    # Ctrl-C is the command's to handle: it stops the pool.
    signal.signal(signal.SIGINT, signal.SIG_IGN)


class MemberRunner:
    """Rows of members [(member, values), ...] sharing `shared` (base, workdir,
    executable, timeout, observed, keep), on `workers` local processes or on a
    Dask scheduler (an address, a scheduler file or a Client)."""

    def __init__(self, shared: dict, workers=None, scheduler=None, chunk=None):
        self.shared, self.chunk = shared, chunk
        self.client = self.pool = None
        if scheduler is not None:
            self.client = _client(scheduler)  # left open for the next runner
        else:
            self.workers = workers or usable_cpus()
            ctx = multiprocessing.get_context(pool_start_method())
            self.pool = ProcessPoolExecutor(max_workers=self.workers, mp_context=ctx,
                                            initializer=_ignore_interrupt)

    def rows(self, members):
        """The members' rows, as their batches finish."""
        if self.client is not None:
            yield from _dask_rows(self.shared, members, self.client, self.chunk)
            return
        batches = _batches(self.shared, members, self.workers, self.chunk)
        futures = {self.pool.submit(run_batch, b): b for b in batches}
        for fut in as_completed(futures):
            try:
                rows = fut.result()
            except Exception as exc:  # a worker process that died
                rows = _failed_rows(futures[fut], f"worker failed: {exc}")
            yield from rows

    def close(self):
        if self.pool is not None:
            self.pool.shutdown(wait=True, cancel_futures=True)

    def stop(self):
        """After Ctrl-C: nothing more starts, running members are ended."""
        if self.pool is not None:
            self.pool.shutdown(wait=False, cancel_futures=True)
            for process in list((self.pool._processes or {}).values()):
                process.terminate()
            self.pool = None
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, kind, exc, tb):
        # A failure or Ctrl-C leaves nothing running; a good end waits for none.
        if kind is not None:
            self.stop()
        else:
            self.close()
