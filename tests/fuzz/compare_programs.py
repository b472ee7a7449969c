#!/usr/bin/env python3
"""Replay inputs through two builds of the program and compare every output.

Each fuzz_event input (tests/fuzz/regressions/fuzz_event, .../slow,
tests/fuzz/corpus_event) becomes its run files as tests/fuzz/fuzz_harness.h
makes them (a flag byte, the parameter file, "%%", the rainfall file and
optionally "%%microbes" and the microbial parameter file); each case of
tests/golden/cases runs as it is (console.in typed on the console). Both
programs run in fresh directories, on 1 and 4 threads, and every file they
write, the console and the exit status must be the same byte for byte.

    tests/fuzz/compare_programs.py OLD_EXE NEW_EXE [source root]
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

EVENT_SEPARATOR = b"\n%%\n"
MICROBIAL_SEPARATOR = b"\n%%microbes\n"
INPUTS = {"sor.fil", "hill.par", "rain.dat", "micro.par", "mult.fil", "console.in"}


def microbial_file():
    s = "ID mode nodes  P1 .. P16\n"
    for k in range(1, 7):
        s += f"{k} 3 11  0.5 0.1 0.5 0.1 0.2 0 0.6 1e6 0.5 100 10 0.01 0.01 0.02 0.1 0.01\n"
    return s.encode()


def run_file(flags):
    s = "hill.par\nrain.dat\nmicro.par\nmicro.out\nhill.out\nFuzzed event\n30\n5\n"
    s += "y\n" if flags & 1 else "n\n"
    s += "y\n" if flags & 8 else "n\n"
    s += "n\n"
    s += "y\n" if flags & 2 else "n\n"
    s += "10\n" if flags & 4 else "n\n"
    return s.encode()


def event_files(data):
    """The run files of one fuzz_event input, by name."""
    flags, rest = data[0], data[1:]
    cut = rest.find(EVENT_SEPARATOR)
    par = rest if cut < 0 else rest[:cut]
    rain = b"" if cut < 0 else rest[cut + len(EVENT_SEPARATOR):]
    micro = microbial_file()
    mcut = rain.find(MICROBIAL_SEPARATOR)
    if mcut >= 0:
        micro = rain[mcut + len(MICROBIAL_SEPARATOR):]
        rain = rain[:mcut]
    par = par.replace(b"/", b"_").replace(b"\\", b"_")
    return {"sor.fil": run_file(flags), "hill.par": par, "rain.dat": rain, "micro.par": micro}


def run(exe, files, threads):
    """Every file the run writes, the console and the status."""
    with tempfile.TemporaryDirectory(prefix="sorvan2-cmp-") as d:
        for name, text in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(text)
        stdin = files.get("console.in", b"")
        try:
            p = subprocess.run([exe, "--threads", str(threads)], cwd=d, input=stdin,
                               capture_output=True, timeout=600)
            out = {"(console)": p.stdout + p.stderr, "(status)": str(p.returncode).encode()}
        except subprocess.TimeoutExpired:
            out = {"(status)": b"timeout"}
        for name in sorted(os.listdir(d)):
            if name not in files and os.path.isfile(os.path.join(d, name)):
                with open(os.path.join(d, name), "rb") as f:
                    out[name] = f.read()
        return out


def cases(root):
    fuzz = os.path.join(root, "tests", "fuzz")
    for folder in ("regressions/fuzz_event", "regressions/slow", "corpus_event"):
        base = os.path.join(fuzz, folder)
        for name in sorted(os.listdir(base)):
            with open(os.path.join(base, name), "rb") as f:
                data = f.read()
            if data:
                yield f"{folder}/{name}", event_files(data)
    golden = os.path.join(root, "tests", "golden", "cases")
    for name in sorted(os.listdir(golden)):
        files = {}
        for fn in os.listdir(os.path.join(golden, name)):
            with open(os.path.join(golden, name, fn), "rb") as f:
                files[fn] = f.read()
        yield f"golden/{name}", files


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    # the runs go in directories of their own: a program named by a path relative to here is made absolute
    old, new = (os.path.abspath(p) if os.sep in p else p for p in sys.argv[1:3])
    root = sys.argv[3] if len(sys.argv) > 3 else os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    jobs = [(label, files, threads) for label, files in cases(root) for threads in (1, 4)]

    def compare(job):
        label, files, threads = job
        a, b = run(old, files, threads), run(new, files, threads)
        moved = sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))
        return (f"{'DIFFER' if moved else 'same  '} {label} on {threads} threads "
                f"({len(b)} outputs){': ' + ', '.join(moved) if moved else ''}"), bool(moved)

    differ, total = 0, len(jobs)
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for line, moved in pool.map(compare, jobs):
            differ += moved
            print(line, flush=True)
    print(f"{total - differ} of {total} runs byte-identical")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
