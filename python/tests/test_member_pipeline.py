"""A worker's members in a row: the next member's files are written while a
program runs, and a stop removes those of the member that was not started."""

from sorvan2 import member
from sorvan2.member_batch import run_batch

from test_ensemble_batches import ORDER, batch, same  # noqa: F401 - the fixture


def test_the_next_members_files_are_written_while_a_program_runs(batch, monkeypatch):
    plain = run_batch(batch)
    events, members = [], {}  # members: program -> its member
    write, start, finish = member.write_member, member.start_program, member.finish_program

    def write_member(member_dir, base, values):
        events.append(("write", int(member_dir.name[-4:])))
        return write(member_dir, base, values)

    def start_program(executable, run_dir, threads=None):
        events.append(("start", int(run_dir.name[-4:])))
        started = start(executable, run_dir, threads)
        members[started[1]] = events[-1][1]
        return started

    def finish_program(started, timeout):
        events.append(("end", members[started[1]]))
        return finish(started, timeout)

    monkeypatch.setattr(member, "write_member", write_member)
    monkeypatch.setattr(member, "start_program", start_program)
    monkeypatch.setattr(member, "finish_program", finish_program)
    rows = run_batch(batch)
    assert same(rows) == same(plain)
    expected = [("write", ORDER[0])]
    for k, ident in enumerate(ORDER):
        expected.append(("start", ident))
        if k + 1 < len(ORDER):
            expected.append(("write", ORDER[k + 1]))
        expected.append(("end", ident))
    assert events == expected


def test_a_stop_removes_the_files_written_ahead(batch, tmp_path):
    answers = iter([False, True])  # asked before each member starts
    rows = run_batch({**batch, "keep": True}, stopped=lambda: next(answers))
    assert [r["member"] for r in rows] == ORDER[:1]
    left = sorted(d.name for d in (tmp_path / "members").iterdir())
    assert left == [f"member_{ORDER[0]:04d}"]
