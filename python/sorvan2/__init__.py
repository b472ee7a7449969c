"""Companion tools of the SORVAN2 program: a run API, readers of its reports into
pandas DataFrames, hydrograph and pollutograph plots, calibration ensembles run on
a local process pool or a Dask cluster, calibration, uncertainty and sensitivity
analysis on the same backends, a case's inputs as tables, PEST files and a tidy
export. The program itself does the modelling; these
tools only prepare its inputs, run it and read what it writes.

Each name below is imported from its module when it is first used, so that
`import sorvan2` loads neither pandas nor matplotlib: a tool that only runs the
program (an ensemble's parent process) starts in a fraction of a second."""

import importlib
import sys
import types

# Name -> the module of the package that holds it.
_HOMES = {
    "ParseError": "fields", "read_hydrograph_csv": "hydro_csv",
    "microbial_budget": "microbial", "read_microbial_budget": "microbial",
    "read_microbial_output": "microbial", "OutputFile": "output_file",
    "read_element_blocks": "output_file", "read_event_summary": "output_file",
    "read_output_file": "output_file", "read_output_hydrographs": "output_file",
    "read_tabular_summary": "output_file", "run": "api", "read_observed": "observed",
    "Param": "params", "read_table": "params", "RunError": "run_error",
    "RunResults": "run", "load_run": "run", "CaseTables": "case_tables",
    "read_case": "case_tables", "write_case": "case_tables", "calibrate": "calibrate",
    "summary": "summary_table",
}

__all__ = ["run", "RunError", "Param", "read_table", "read_observed",
           "ParseError", "OutputFile", "RunResults", "load_run", "read_output_file",
           "read_element_blocks", "read_event_summary", "read_tabular_summary",
           "read_output_hydrographs", "read_hydrograph_csv", "read_microbial_output",
           "read_microbial_budget", "microbial_budget", "CaseTables", "read_case",
           "write_case", "calibrate", "summary"]


def __getattr__(name):
    home = _HOMES.get(name)
    if home is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = getattr(importlib.import_module(f"{__name__}.{home}"), name)
    globals()[name] = value  # found at once the next time
    return value


def __dir__():
    return sorted({*globals(), *__all__})


class _Package(types.ModuleType):
    """The package, whose names `run` and `calibrate` stay the functions of the
    run API and of calibration when the modules of the same names (sorvan2.run,
    the run directory's readers; sorvan2.calibrate) are imported: the import
    would bind the module to the name."""

    def __setattr__(self, name, value):
        if name in _HOMES and isinstance(value, types.ModuleType):
            return
        super().__setattr__(name, value)


sys.modules[__name__].__class__ = _Package
