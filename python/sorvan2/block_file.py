"""Block-structured input files (the parameter file and the rainfall file) as the
program reads them: blocks of words, each word with its separator and its place in
the file, and key lookup by the program's rules. The places let the ensemble and
the PEST templates change one value of a block and leave every other byte alone."""

from __future__ import annotations

import re
from dataclasses import dataclass

from .fields import Lines

# Only columns 1 to 200 of a line are read, after cutting it to 210.
READ_COLUMNS = 200
_WORD = re.compile(r"[A-Z0-9\-./:\\_]+")
_TOKEN = re.compile(r"[A-Z0-9\-./:\\_]+|=")
# The program upper-cases a-z only: every other byte keeps its column.
_UPPER = str.maketrans("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")

# Key lookup statuses, as the getters return them (4: the key heads a table).
FOUND, NO_KEY, NO_VALUE, TABLE_FORM = 0, 1, 2, 4


@dataclass(frozen=True)
class Word:
    sep: str      # "=" after an "=", "*" first word of its line, "," otherwise
    text: str     # upper case
    line: int     # 0-based line index in the file
    start: int    # columns [start, end) of the word in its line
    end: int


@dataclass
class Block:
    name: str
    line: int     # 0-based index of the BEGIN line
    words: list

    @property
    def text(self) -> str:
        """The block text the getters search: every word after its separator."""
        return "".join(w.sep + w.text for w in self.words)


def _read_line(src: Lines, i: int) -> str:
    return src[i][:210].translate(_UPPER)[:READ_COLUMNS]


def read_blocks(src: Lines) -> list:
    """Every block of the file, in order. Raises ParseError (file and line) for a
    line outside a block that does not start with BEGIN, a BEGIN without a name
    and a block without its END line."""
    blocks = []
    i, n = 0, len(src)
    while i < n:
        line = _read_line(src, i)
        words = _WORD.findall(line.split("!", 1)[0])
        if not words:
            i += 1
            continue
        if not words[0].startswith("BEGIN"):
            raise src.error(i, f"line {src[i]!r} outside a block does not start with BEGIN")
        rest = _WORD.findall(line[line.find(words[0]) + 5:])
        if not rest:
            raise src.error(i, "BEGIN line without a block name")
        block = Block(rest[0], i, [])
        i += 1
        while True:
            if i >= n:
                raise src.error(block.line, f"block {block.name} has no END line")
            ended = _block_line(src, i, block.words)
            i += 1
            if ended:
                break
        blocks.append(block)
    return blocks


def _block_line(src: Lines, i: int, words: list) -> bool:
    """Appends the words of block line i; True when the line is the END line."""
    line = _read_line(src, i)
    body = line.split("!", 1)[0]
    sep, first = "*", True
    for m in _TOKEN.finditer(body):
        if m.group() == "=":
            sep = "="
            continue
        # END closes the block only as the first word and followed by a blank
        # (lines are blank-filled, so the line's end counts).
        if first and m.group() == "END" and line[m.end():m.end() + 1] in (" ", ""):
            return True
        words.append(Word(sep, m.group(), i, m.start(), m.end()))
        sep, first = ",", False
    return False


def find_value(block: Block, key: str, n: int = 1):
    """The n-th value (1 or 0 for the first) of a key in key form (KEY = v1 v2),
    found the way the getters find it: the first word that begins with the key,
    is not itself a value and is not the block's last word decides. Returns
    (status, Word or None) with the statuses FOUND, NO_KEY, NO_VALUE, TABLE_FORM."""
    key, n = key.upper(), max(n, 1)
    words = block.words
    for j, w in enumerate(words[:-1]):
        if w.sep == "=" or not w.text.startswith(key):
            continue
        if words[j + 1].sep != "=":
            return TABLE_FORM, None
        for m in range(1, len(words) - j):
            ended_by = words[j + m + 1].sep if j + m + 1 < len(words) else ""
            if ended_by == "=":
                return NO_VALUE, None
            if m == n:
                return FOUND, words[j + m]
            if ended_by != ",":
                return NO_VALUE, None
        return NO_VALUE, None
    return NO_KEY, None


def replace_words(src: Lines, changes: dict, max_column=READ_COLUMNS) -> list:
    """The file's lines with the words of `changes` (anything with a line, start
    and end, such as a Word -> new text) replaced in their columns. Raises
    ParseError when a changed line would carry a word past max_column (None: no
    limit)."""
    lines = list(src.lines)
    by_line = {}
    for word, text in changes.items():
        by_line.setdefault(word.line, []).append((word, text))
    for i, items in by_line.items():
        line, shift = lines[i], 0
        for word, text in sorted(items, key=lambda item: item[0].start):
            a, b = word.start + shift, word.end + shift
            line = line[:a] + text + line[b:]
            shift += len(text) - (b - a)
            if max_column is not None and a + len(text) > max_column:
                raise src.error(i, f"with the new value {text} this line would run past "
                                   f"column {max_column}, which the program does not "
                                   "read: put the key on a line of its own in the base file")
        lines[i] = line
    return lines
