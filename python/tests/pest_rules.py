"""PEST's documented rules for its files, as far as the tests use them, written
apart from the package so that a test can play PEST's part: fill a template
with parameter values, read a model output file by an instruction file, and
split a control file into its sections."""

import re


def pest_number(value: float, width: int) -> str:
    """The value in a field of the given width, as PEST writes it: the notation
    (decimal or exponent) that keeps more significant digits, right-justified."""
    def digits(text):
        mantissa = text.split("E")[0].lstrip("-").replace(".", "").lstrip("0")
        return len(mantissa)

    candidates = []
    for d in range(width, -1, -1):
        for text in (f"{value:.{d}f}", f"{value:.{d}E}"):
            if len(text) <= width:
                candidates.append(text)
    decimal = [t for t in candidates if "E" not in t]
    exponent = [t for t in candidates if "E" in t]
    best_d = max(decimal, key=digits) if decimal else None
    best_e = max(exponent, key=digits) if exponent else None
    if best_d is None or (best_e is not None and digits(best_e) > digits(best_d)):
        return best_e.rjust(width)
    return best_d.rjust(width)


def fill_template(text: str, values: dict) -> str:
    """The model input file of a template: the first line "ptf X" names the
    marker; each field from one X to the next on a line, the parameter's name
    between them, takes the value in the field's full width."""
    lines = text.splitlines(keepends=True)
    head = lines[0].split()
    assert head[0] == "ptf" and len(head[1]) == 1
    marker = head[1]
    pattern = re.compile(re.escape(marker) + r"([^" + re.escape(marker) + r"]*)" + re.escape(marker))
    out = []
    for line in lines[1:]:
        out.append(pattern.sub(lambda m: pest_number(values[m.group(1).strip()],
                                                     len(m.group(0))), line))
    return "".join(out)


def read_instructions(text: str, output: str) -> dict:
    """Observation name -> value read from a model output file: "pif X" names the
    marker; per instruction line, a primary marker X...X searches the lines
    after the current one for its text, lN moves N lines down, [name]a:b reads
    columns a to b of the current line."""
    lines = text.splitlines()
    head = lines[0].split()
    assert head[0] == "pif" and len(head[1]) == 1
    marker = head[1]
    out_lines = output.splitlines()
    current, values = -1, {}
    for line in lines[1:]:
        rest = line.strip()
        if rest.startswith(marker):
            target = rest[1:rest.index(marker, 1)]
            rest = rest[rest.index(marker, 1) + 1:].strip()
            current = next(k for k in range(current + 1, len(out_lines))
                           if target in out_lines[k])
        for item in rest.split():
            if item.startswith("l"):
                current += int(item[1:])
            else:
                m = re.fullmatch(r"\[(\w+)\](\d+):(\d+)", item)
                assert m, item
                a, b = int(m.group(2)), int(m.group(3))
                values[m.group(1)] = float(out_lines[current][a - 1:b])
    return values


def control_sections(text: str) -> dict:
    """Section title (without "* ") -> its lines; "pcf" must come first."""
    lines = text.splitlines()
    assert lines[0] == "pcf"
    sections, name = {}, None
    for line in lines[1:]:
        if line.startswith("* "):
            name = line[2:]
            sections[name] = []
        else:
            sections[name].append(line)
    return sections
