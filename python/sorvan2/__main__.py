"""python3 -m sorvan2 COMMAND [ARGS]: any command of the companion tools, as
its own script would run it (python3 -m sorvan2 calibrate --help). Only the
command named is imported: the GIS packages only for terrain and map."""

import importlib
import sys

# Command -> "module:function", as the package's scripts name them.
COMMANDS = {
    "plot": "sorvan2.cli:plot_main", "ensemble": "sorvan2.cli:ensemble_main",
    "pest": "sorvan2.cli:pest_main", "export": "sorvan2.cli:export_main",
    "validate": "sorvan2.validation.cli:main", "terrain": "sorvan2.cli:terrain_main",
    "map": "sorvan2.cli:map_main", "sensitivity": "sorvan2.cli_analysis:sensitivity_main",
    "calibrate": "sorvan2.cli_analysis:calibrate_main",
    "uncertainty": "sorvan2.cli_analysis:uncertainty_main",
    "summary": "sorvan2.cli_analysis:summary_main",
}


def main(argv=None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    if not argv or argv[0] not in COMMANDS:
        given = f"unknown command {argv[0]!r}; " if argv and argv[0] not in ("-h", "--help") else ""
        print(f"usage: python3 -m sorvan2 COMMAND [ARGS]\n{given}the commands are "
              f"{', '.join(COMMANDS)} (each takes --help)",
              file=sys.stderr if given or not argv else sys.stdout)
        return 2 if given or not argv else 0
    module, function = COMMANDS[argv[0]].split(":")
    sys.argv[0] = f"sorvan2-{argv[0]}"
    return getattr(importlib.import_module(module), function)(argv[1:])


if __name__ == "__main__":
    sys.exit(main())
