"""The pieces of the report and its markdown: a Check is one verdict (case,
reference, measured error, tolerance), a Section holds the text, figures,
tables and checks of one topic; write_report puts them into VALIDATION.md."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from pathlib import Path

FIGURE_DIR = "validation"   # beside VALIDATION.md, so links work from its folder
DPI = 100


@dataclass
class Check:
    """error <= tolerance passes (or error >= tolerance for a lower bound).
    unit is appended to both numbers ("%", " min", ...); the error is shown
    with three significant digits."""
    case: str
    reference: str
    error: float
    tolerance: float
    unit: str = ""
    lower_bound: bool = False   # the check is error >= tolerance

    @property
    def passed(self) -> bool:
        if math.isnan(self.error):
            return False
        return self.error >= self.tolerance if self.lower_bound else self.error <= self.tolerance

    @property
    def verdict(self) -> str:
        return "pass" if self.passed else "FAIL"

    def error_text(self) -> str:
        return f"{number(self.error)}{self.unit}"

    def tolerance_text(self) -> str:
        return ("≥ " if self.lower_bound else "≤ ") + f"{number(self.tolerance)}{self.unit}"

    def line(self) -> str:
        return (f"**{self.verdict}**: {self.case}: {self.error_text()} against "
                f"{self.reference} (tolerance {self.tolerance_text()})")


def number(x: float, digits: int = 3) -> str:
    """A value with the given significant digits, plain where that reads well."""
    if isinstance(x, (int,)) and not isinstance(x, bool):
        return str(x)
    if math.isnan(x):
        return "nan"
    if x == 0:
        return "0"
    if 1e-3 <= abs(x) < 1e5:
        return f"{x:.{digits}g}"
    mant, exp = f"{x:.{digits - 1}e}".split("e")
    return f"{mant}e{int(exp)}"


def table(head: list, rows: list) -> str:
    """A markdown table; cells are strings already."""
    out = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    out += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(out) + "\n"


@dataclass
class Section:
    title: str
    case: str                 # what was run
    reference: str            # what it is compared with
    body: list = field(default_factory=list)      # markdown blocks (tables, notes), in order
    figures: list = field(default_factory=list)   # (file name, caption)
    checks: list = field(default_factory=list)

    def add_figure(self, fig, out_dir: Path, name: str, caption: str):
        """Saves a matplotlib figure as OUT/validation/NAME.png and links it."""
        folder = out_dir / FIGURE_DIR
        folder.mkdir(parents=True, exist_ok=True)
        fig.savefig(folder / f"{name}.png", dpi=DPI)
        import matplotlib.pyplot as plt
        plt.close(fig)
        self.figures.append((f"{FIGURE_DIR}/{name}.png", caption))

    def markdown(self) -> str:
        parts = [f"## {self.title}\n", f"**Case.** {self.case}\n", f"**Reference.** {self.reference}\n"]
        for path, caption in self.figures:
            parts.append(f"![{caption}]({path})\n\n*{caption}*\n")
        parts += [b if b.endswith("\n") else b + "\n" for b in self.body]
        parts.append("**Verdicts.**\n")
        parts += [f"- {c.line()}" for c in self.checks]
        return "\n".join(parts) + "\n"


def headline(sections: list) -> str:
    rows = [(c.case, c.reference, c.error_text(), c.tolerance_text(), f"**{c.verdict}**")
            for s in sections for c in s.checks]
    return table(["case", "reference", "error", "tolerance", "verdict"], rows)


def write_report(path: Path, intro: str, sections: list):
    checks = [c for s in sections for c in s.checks]
    failed = [c for c in checks if not c.passed]
    summary = (f"{len(checks) - len(failed)} of {len(checks)} verdicts pass"
               + (f"; failing: {', '.join(c.case for c in failed)}." if failed else "."))
    text = [intro, f"\n**{summary}**\n", "## Headline\n", headline(sections)]
    text += [s.markdown() for s in sections]
    path.write_text("\n".join(text))
