#!/usr/bin/env python3
"""The layers of the code: every include that crosses folders, by direction.

The order of the layers and what each may use come from the table under
"## Layers" in docs/ROADMAP.md. Prints one line per pair of folders with the
number of includes and their direction (down: allowed, up: not), then the
includes that go up. Exits 1 when there is one.

    tests/layers/check_layers.py [source root]
"""
import os
import re
import sys
from collections import Counter


def layers(roadmap):
    """Folder -> the folders it may use, in the table's order (bottom first)."""
    order, uses = [], {}
    in_table = False
    with open(roadmap, encoding="utf-8") as f:
        for line in f:
            if line.startswith("| layer | holds | may use |"):
                in_table = True
                continue
            if not in_table:
                continue
            if not line.startswith("|"):
                break
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) != 3 or set(cells[0]) <= {"-"}:
                continue
            name, may = cells[0], cells[2]
            order.append(name)
            if may == "nothing":
                uses[name] = set()
            elif may.startswith("everything"):
                uses[name] = set(order[:-1]) if "above" not in may else set(order[:-1])
            else:
                uses[name] = {w.strip() for w in may.split(",")}
    return order, uses


def includes(root, folders):
    pattern = re.compile(r'^\s*#\s*include\s+"([^/"]+)/([^"]+)"')
    for folder in folders:
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = pattern.match(line)
                        if m and m.group(1) in folders and m.group(1) != folder:
                            yield folder, m.group(1), os.path.relpath(path, root), number, line.strip()


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    order, uses = layers(os.path.join(root, "docs", "ROADMAP.md"))
    if not order:
        print("docs/ROADMAP.md has no table of layers under '## Layers'")
        return 1
    pairs, up = Counter(), []
    for folder, target, path, number, text in includes(root, order):
        direction = "down" if target in uses[folder] else "up"
        pairs[(folder, target, direction)] += 1
        if direction == "up":
            up.append(f"{path}:{number}: {text}  ({folder} may not use {target})")
    for (folder, target, direction), n in sorted(pairs.items(), key=lambda p: (order.index(p[0][0]), p[0][1])):
        print(f"{folder:9s} -> {target:9s} {n:3d} {direction}")
    print(f"{sum(n for (_, _, d), n in pairs.items() if d == 'down')} includes down, {len(up)} up")
    for line in up:
        print("  " + line)
    return 1 if up else 0


if __name__ == "__main__":
    sys.exit(main())
