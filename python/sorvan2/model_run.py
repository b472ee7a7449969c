"""The model command of a PEST case, as a module of its own:

    python3 -m sorvan2.model_run --executable PROGRAM [DIR]

is `python3 -m sorvan2.member` (see there). The package imports member itself,
so running member as the main module would import it twice; this module is
imported by nothing."""

import sys

from .member import main

if __name__ == "__main__":
    sys.exit(main())
