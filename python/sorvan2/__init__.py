"""Companion tools of the SORVAN2 program: readers of its reports into pandas
DataFrames, hydrograph and pollutograph plots, and calibration ensembles run on a
local process pool or a Dask cluster. The program itself does the modelling; these
tools only prepare its inputs, run it and read what it writes."""

from .fields import ParseError
from .hydro_csv import read_hydrograph_csv
from .microbial import read_microbial_output
from .output_file import (OutputFile, read_element_blocks, read_event_summary,
                          read_output_file, read_output_hydrographs, read_tabular_summary)
from .run import RunResults, load_run

__all__ = ["ParseError", "OutputFile", "RunResults", "load_run", "read_output_file",
           "read_element_blocks", "read_event_summary", "read_tabular_summary",
           "read_output_hydrographs", "read_hydrograph_csv", "read_microbial_output"]
