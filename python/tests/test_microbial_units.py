"""The units the microbial output states, as the reader and the export hand them
on: per millilitre in both unit systems, the runoff in the run's own units."""

import netCDF4
import pytest

from conftest import make_tiny_run, run_program
from sorvan2 import read_microbial_output
from sorvan2.export import export_run

CASES = [
    ("METRIC", "metric", {"cum_runoff_volume": "m^3", "cum_runoff_depth": "mm"},
     {"cum_runoff_volume": "m3", "cum_runoff_depth": "mm"}),
    ("ENGLISH", "english", {"cum_runoff_volume": "ft^3", "cum_runoff_depth": "0.001 ft"},
     {"cum_runoff_volume": "ft3", "cum_runoff_depth": "0.001 ft"}),
]


@pytest.mark.parametrize("units,system,reader_units,netcdf_units", CASES)
def test_microbial_units_follow_the_run(exe, tmp_path, units, system, reader_units, netcdf_units):
    run_dir = run_program(exe, make_tiny_run(tmp_path / system, units=units))
    frames = read_microbial_output(run_dir / "mic.out")
    for frame in frames.values():
        assert frame.attrs["unit_system"] == system
        assert frame.attrs["units"] == {"time_min": "min", "inflow_conc": "MCU/ml",
                                        "outlet_conc": "MCU/ml", "load_total": "MCU",
                                        **reader_units}
    _, nc_path = export_run(run_dir)
    with netCDF4.Dataset(nc_path) as nc:
        for name, unit in netcdf_units.items():
            assert nc[name].units == unit
        assert nc["outlet_conc"].units == "count ml-1"
        assert nc["inflow_conc"].units == "count ml-1"
