"""The validation report: every case of it run with the program through the run
API, every reference computed here (closed forms of the kinematic wave and of
ponded and rain-fed infiltration, refined grids, the program's own balances),
and the report written as markdown with PNG figures (sorvan2-validate)."""
