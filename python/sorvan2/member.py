"""One run of the program in a directory of its own, as an ensemble member, a run of
the API or a PEST model run, and what is read back from it.

    python3 -m sorvan2.member --executable PROGRAM [DIR]

runs the program in DIR (default: the current directory) after removing the
output files an earlier run left there, and exits 0 when the run ended normally
and its output files read, 1 with the program's message otherwise (the model
command of a PEST case)."""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

from .case import write_member
from .fields import ParseError
from .observed import MICROBIAL_VARIABLES, fit
from .run_error import RunError
from .run_files import RUN_FILE, read_element_options, read_run_file

DEFAULT_TIMEOUT_S = 600.0
# Element threads of an ensemble member's run: the ensemble's parallelism is
# across its members, one program per worker, so each runs its planes in turn.
MEMBER_THREADS = 1
RESULT_COLUMNS = ["exit_status", "peak_flow", "peak_time_min", "outflow_volume",
                  "error_percent"]


def find_executable(given=None) -> str:
    """The program: `given`, else $SORVAN2_EXE, else sorvan2 on PATH. A relative
    path is taken from the caller's folder (the program itself runs in the run's
    own), and returned absolute. Raises ValueError when there is none."""
    exe = str(given) if given else os.environ.get("SORVAN2_EXE")
    if exe and os.sep not in exe and not Path(exe).exists():
        exe = shutil.which(exe) or exe
    exe = exe or shutil.which("sorvan2")
    if not exe:
        raise ValueError("the program was not found: give --executable PATH or set "
                         "SORVAN2_EXE")
    path = Path(exe).resolve()
    if not (path.is_file() and os.access(path, os.X_OK)):
        raise ValueError(f"{exe} is not an executable file (relative paths are taken "
                         f"from {Path.cwd()})")
    return str(path)


def console_message(text: str) -> str:
    """The program's own words after its banner, on one line."""
    lines = text.splitlines()
    for k, line in enumerate(lines):
        if line.startswith("  Version "):
            lines = lines[k + 1:]
            break
    words = [line.strip() for line in lines if line.strip()]
    return ": ".join(words) if words else "no message on the console"


def program_command(executable, threads=None) -> list:
    """The program's command line: `threads` element threads (--threads), or
    the program's own default (the cores it may use) when None."""
    command = [str(executable)]
    if threads is not None:
        command += ["--threads", str(threads)]
    return command


def run_program(executable, run_dir, timeout=DEFAULT_TIMEOUT_S, threads=None):
    """Runs the program in run_dir with no console input, on `threads` element
    threads (None: the program's default). Returns (exit status, message): the
    message is empty after a normal end. Raises subprocess.TimeoutExpired when
    it runs past the timeout (it is stopped)."""
    return finish_program(start_program(executable, run_dir, threads), timeout)


def start_program(executable, run_dir, threads=None):
    """The program started in run_dir (see run_program), with the time it
    started, for finish_program."""
    return time.monotonic(), subprocess.Popen(
        program_command(executable, threads), cwd=run_dir, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def finish_program(started, timeout=DEFAULT_TIMEOUT_S):
    """The (exit status, message) of a program that start_program started,
    once it ends; stopped and subprocess.TimeoutExpired raised when it runs
    past `timeout` seconds from its start."""
    t0, proc = started
    with proc:
        try:
            out, _ = proc.communicate(timeout=max(0.0, timeout - (time.monotonic() - t0)))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise
        except BaseException:  # Ctrl-C: no program is left running
            proc.kill()
            raise
    if proc.returncode < 0:
        return proc.returncode, f"ended by signal {-proc.returncode}"
    if proc.returncode != 0:
        return proc.returncode, console_message(out.decode("latin-1", "replace"))
    return 0, ""


def output_names(run_dir: Path) -> list:
    """The files a run in run_dir writes: output file, microbial output file and
    the print-option-3 files."""
    run = read_run_file(run_dir / RUN_FILE)
    names = [run.out_file.strip(), run.mic_out_file.strip()]
    for opt in read_element_options(run_dir / run.par_file):
        if opt.print_option == 3 and opt.opt3_file:
            names.append(opt.opt3_file)
    return [n for n in names if n]


def last_element_results(run, observed):
    """Peak flow and time, outflow volume and error percent of the last element,
    and the fit of the observed series; plus a note when a value cannot be had."""
    out = {}
    if not run.element_options:
        return out, "the parameter file has no element"
    last = run.element_options[-1]
    blocks = run.output.element_rows
    if last.print_option == 0 or not blocks or blocks[-1]["element_id"] != last.element_id:
        return out, (f"the last element (ID {last.element_id}) writes no block in the "
                     "output file (print option 0)")
    row = blocks[-1]
    out.update(peak_flow=float(row["peak_flow"]), peak_time_min=float(row["peak_time_min"]),
               outflow_volume=float(row["outflow_volume"]),
               error_percent=float(row["error_percent"]))
    if observed:
        try:
            out.update(fit(run, observed))
        except ValueError as exc:
            return out, str(exc)
    return out, ""


def _short(exc, member_dir: Path) -> str:
    return str(exc).replace(str(member_dir) + "/", "")


def run_member(task: dict) -> dict:
    """Prepare the member's directory, run the program there and read its results.
    Never raises: every failure becomes the member's message."""
    return read_member(*run_member_program(task))


def run_member_program(task: dict) -> tuple:
    """The first half of run_member: the member's directory written and the
    program run there. Returns (task, row, directory, whether the outputs are
    to be read); a failure so far is the row's message."""
    return end_member_program(start_member_program(prepare_member(task)))


def prepare_member(task: dict) -> tuple:
    """The member's directory written: (task, row, directory, whether its
    program is to run); a failure is the row's message."""
    row = {"member": task["member"], **task["values"], "exit_status": None}
    member_dir = Path(task["workdir"]) / f"member_{task['member']:04d}"
    try:
        if member_dir.exists():
            shutil.rmtree(member_dir)  # no output of an earlier ensemble may be read
        write_member(member_dir, task["base"], task["values"])
    except (OSError, ValueError) as exc:
        row["message"] = "member files not written: " + _short(exc, member_dir)
        return task, row, member_dir, False
    return task, row, member_dir, True


def start_member_program(prepared: tuple) -> tuple:
    """The program of a prepared member started: (task, row, directory, the
    started program or None); a failure to start is the row's message."""
    task, row, member_dir, to_run = prepared
    started = None
    if to_run:
        try:
            started = start_program(task["executable"], member_dir, MEMBER_THREADS)
        except (OSError, ValueError) as exc:
            row["message"] = f"{type(exc).__name__}: " + _short(exc, member_dir)
    return task, row, member_dir, started


def end_member_program(running: tuple) -> tuple:
    """The member whose program start_member_program started, once the
    program has ended: as run_member_program gives it."""
    task, row, member_dir, started = running
    if started is None:
        return task, row, member_dir, False
    try:
        row["exit_status"], row["message"] = finish_program(started, task["timeout"])
    except subprocess.TimeoutExpired:
        row["message"] = f"did not finish within {task['timeout']:g} s and was stopped"
    except (OSError, ValueError) as exc:
        row["message"] = f"{type(exc).__name__}: " + _short(exc, member_dir)
    return task, row, member_dir, row["exit_status"] == 0


def read_member(task: dict, row: dict, member_dir: Path, ran: bool) -> dict:
    """The second half of run_member: the results of a program that ended
    normally read and fitted into the row, and the directory of a member that
    ran well removed (unless kept)."""
    ok = False
    try:
        if ran:
            from .run import load_run  # read without pandas

            values, row["message"] = last_element_results(
                load_run(member_dir, microbial=any(s.variable in MICROBIAL_VARIABLES
                                                   for s in task["observed"])),
                task["observed"])
            row.update(values)
            ok = not row["message"]
    except (ParseError, RunError) as exc:
        row["message"] = "output not readable: " + _short(exc, member_dir)
    except (OSError, ValueError) as exc:
        row["message"] = f"{type(exc).__name__}: " + _short(exc, member_dir)
    finally:
        if ok and not task["keep"]:
            shutil.rmtree(member_dir, ignore_errors=True)
    return row


def failed(row: dict) -> bool:
    status = row.get("exit_status")
    return status in (None, "") or str(status) != "0" or bool(row.get("message"))


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(prog="python3 -m sorvan2.member",
                                 description=__doc__.split("\n\n")[1].strip())
    ap.add_argument("run_dir", nargs="?", default=".", help="directory of the run")
    ap.add_argument("--executable", required=True, help="the sorvan2 program")
    ap.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT_S,
                    help=f"seconds the run may take (default {DEFAULT_TIMEOUT_S:g})")
    ap.add_argument("--templates", action="append", default=[], metavar="TPL",
                    help="a parameter-file template whose fields PEST filled: their "
                         "values are rewritten as plain decimals first")
    args = ap.parse_args(argv)
    run_dir = Path(args.run_dir).resolve()
    from .pest import plain_fields
    from .run import load_run

    try:
        for tpl in args.templates:
            plain_fields(run_dir / tpl, run_dir / Path(tpl).stem)
        for name in output_names(run_dir):
            (run_dir / name).unlink(missing_ok=True)
        status, message = run_program(find_executable(args.executable), run_dir, args.timeout)
        if status != 0:
            raise RunError(message, status, run_dir)
        load_run(run_dir)
    except subprocess.TimeoutExpired:
        print(f"sorvan2 member: the run in {run_dir} did not finish within "
              f"{args.timeout:g} s and was stopped", file=sys.stderr)
        return 1
    except (RunError, ParseError, ValueError, OSError) as exc:
        print(f"sorvan2 member: {exc}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
