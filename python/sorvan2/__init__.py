"""Companion tools of the SORVAN2 program: a run API, readers of its reports into
pandas DataFrames, hydrograph and pollutograph plots, calibration ensembles run on
a local process pool or a Dask cluster, calibration, uncertainty and sensitivity
analysis on the same backends, a case's inputs as tables, PEST files and a tidy
export. The program itself does the modelling; these
tools only prepare its inputs, run it and read what it writes."""

from .fields import ParseError
from .hydro_csv import read_hydrograph_csv
from .microbial import microbial_budget, read_microbial_budget, read_microbial_output
from .output_file import (OutputFile, read_element_blocks, read_event_summary,
                          read_output_file, read_output_hydrographs, read_tabular_summary)
from .api import run
from .observed import read_observed
from .params import Param, read_table
from .run import RunError, RunResults, load_run
from .case_tables import CaseTables, read_case, write_case
from .calibrate import calibrate
from .summary_table import summary

__all__ = ["run", "RunError", "Param", "read_table", "read_observed",
           "ParseError", "OutputFile", "RunResults", "load_run", "read_output_file",
           "read_element_blocks", "read_event_summary", "read_tabular_summary",
           "read_output_hydrographs", "read_hydrograph_csv", "read_microbial_output",
           "read_microbial_budget", "microbial_budget", "CaseTables", "read_case",
           "write_case", "calibrate", "summary"]
