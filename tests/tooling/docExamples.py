#!/usr/bin/env python3
"""Runs every example of the user documentation (README.md and the manual pages' scdoc sources)
against the built quellon-grid, the way cram and trycmd run a document: the text is the fixture,
so the test fails as soon as the text and the tool drift apart.

usage: docExamples.py --grid-tool <quellon-grid> --runtime <runtime tree> --source <source folder>
                      --readme <README.md> --manual <page.scd.in> [--manual <page.scd.in>...]
                      [--manual-pages <the build's folder of manual pages>]

What is read: every fenced code block of each document (scdoc's backslash escapes undone, as the
page shows them), the SYNOPSIS lines of each manual page, the headings of its COMMANDS section
and the example lines under PROBLEM CODES, and the code of running text: the README's code spans,
and a manual page's bold and underlined spans, those next to each other making one command line
(`*quellon-grid* _COMMAND_ *--help*`). Each block gets one kind by the rules of classify(), each
span by those of Documents.inline(); a block, or a span that is a command (it starts with a word
of PROGRAMS or a project script), that no rule fits fails the test, so a new kind needs a rule
here first. A command of running text runs once the document's blocks have run, as INLINE says
(where, with what stand-in for a placeholder such as /path/to/quellon-editor, and what shows it
did its job), or as written in the document's world; a usage line (`quellon-grid gallery DIR -o
OUT.html`) and an option (`--max-problems N`) are held against --help like a synopsis; a
project script must exist and pass `bash -n`, and SCRIPTS says why it is not run. The man
commands run on the pages the build made, and only when it made them.

- transcript (```console, or a manual block starting with `$ `): `$ COMMAND` lines, each
  followed by what it prints (standard output and standard error as one stream, as a terminal
  shows them), compared exactly. `$ echo $?` prints the status of the command before it; a
  command not followed by `$ echo $?` must end with status 0.
- commands (```sh, or a manual block of commands): each line is run; it must end with status 0,
  or N when the line ends with the comment `# status N`. Its output is not compared. A picture
  shown after the block (`![...](docs/X.png)` before the next block or heading) must be, pixel
  for pixel, the last file the block wrote (an `-o FILE`, or thumbnail's OUTPUT). A command
  that cannot run here is in SKIPPED, with the reason; an entry there that no document holds
  any more fails the test.
  In both kinds, an output naming a file the project tracks fails: run from the project's
  folder, as the README says, the example would write over it.
- synopsis (a block of `quellon-grid` lines with placeholders such as PATH... or [--strict], and
  the manual's SYNOPSIS): a usage summary, not run. Each command, option, option value name and
  positional must be the one `quellon-grid [COMMAND] --help` prints, and every command that
  `quellon-grid --help` lists must be in it.
- level (lines of four numbers): a grid file that `check --strict` and `fmt --check` must pass.
- attributes (`*.grid diff=quellon`): appended to the fixture repository's .gitattributes.
- pre-commit configuration (```yaml, or a manual block starting with `repos:`): written as
  .pre-commit-config.yaml in a git repository of levels and run offline with `pre-commit run
  --files`: a sound level and a level with warnings pass, a level with an error fails. A
  `repo: local` block is used as written, then with --strict added to its entry, which must make
  the level with warnings fail. In a remote one, `rev:` as written must be a commit or tag of
  the source repository, or a placeholder in capitals such as COMMIT; `repo:` is pointed at a
  local git repository holding the project's .pre-commit-hooks.yaml, `pre-commit autoupdate`
  must write that repository's HEAD commit as `rev:`, and its commented `# args: [--strict]`
  line, once uncommented, must make the level with warnings fail.
- form (lines with placeholders, such as `FILE:LINE: error|warning: MESSAGE [code]` or the
  `--- OLD` header of diff): every problem line, or every line `diff` prints, that the
  documents show must match a line of the form.
- show output (`line N: KIND: "TEXT"` lines): `show` of a level holding TEXT on line N must end
  with exactly these lines.
- problem example (under PROBLEM CODES): the line `check` must print for the level that
  PROBLEM_LEVELS gives for its code; the file is the one the example names.

Commands run with bash (pipefail), no input and no display, in one fixture world per document,
in the document's order (a command sees what the ones before it did). The world is a git
repository holding:
- build/quellon-grid, a link to the built tool, whose folder also comes first on the PATH: both
  `build/quellon-grid` and `quellon-grid` run the built tool, which finds the build's runtime
  tree beside its real location, as the installed one finds its own; build/packaging/man, a link
  to the build's manual pages, when there are some;
- packaging/completion/quellon-grid.bash, a copy of the project's;
- levels/castle.grid, committed as CASTLE_OLD and changed to CASTLE_NEW in the working tree (the
  change that `git diff` and `git difftool` show; the blobs' hashes are those of the README's
  `index` line); levels/castle-old.grid and old/castle.grid, CASTLE_OLD;
- tests/e2e/showcase.grid, the project's showcase level, committed with one brick less (the
  README's "change tests/e2e/showcase.grid in the editor");
- the levels of WORLD_LEVELS for the document;
and HOME is a folder beside it that holds my-art, a copy of the runtime tree (`--data ~/my-art`).
Nothing is written into the source folder.
"""

import argparse
import difflib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from designerWorld import Failure, designer_env, git_repository, run, write

CASTLE_OLD = "0 0 1 0\n0 5 2 4\n0 6 2 5\n3 2 4 7\n3 3 4 7\n14 19 8 3\n"
CASTLE_NEW = "0 0 1 0\n0 5 2 6\n0 6 2 7\n3 2 4 7\n14 19 8 3\n"
# Two errors (lines 2 and 6) and two warnings (lines 4 and 7).
TOWER = "0 0 1 0\n0 5 2 4\n3 2 4 7\n3 19 2 6\n4 2 1 1\n15 0 1 0\n4 2 1 2\n"

# Levels a document's world holds besides the common ones: README's check example is a folder of
# 32 levels, one of them with problems.
WORLD_LEVELS = {
    "README.md": {"levels/tower.grid": TOWER,
                  **{f"levels/level-{n:02}.grid": f"{n % 15} {n % 20} 1 {n % 4}\n"
                     for n in range(1, 30)}},
}

# Commands of the documents that cannot run in a test, with the reason.
SKIPPED = {
    "cmake -S . -B build -G Ninja && cmake --build build": "a whole build of the project, like "
                                                           "the one that runs this test",
    "cmake --install build --prefix ~/.local": "installs into the user's home; the package test "
                                               "installs the same files",
    "sudo apt-get install ./build-package/quellon-editor_*.deb": "installs as root: the package "
                                                                "test does, run as root",
    "sudo apt-get purge quellon-editor": "purges as root: the package test does, run as root",
    "mkdir -p ~/.config/tiled/extensions && cp levels/extensions/quellon.js "
    "~/.config/tiled/extensions/": "installs the extension in the user's home; the Tiled test "
                                   "installs it so in a home of its own",
}

# The project's scripts that the documents name or run (`bash X`, `sudo bash X`, `X ARGS`), and
# why no test runs them here. A script under bench/ is a benchmark, which no test runs either.
# Each named script must exist and pass `bash -n`.
SCRIPTS = {
    "scripts/run-editor.sh": "installs packages, builds the project and starts the editor's "
                             "window; the end-to-end test drives the editor",
    "scripts/test.sh": "runs every test of the project, this one among them",
    "scripts/package.sh": "a Release build packed as a Debian package, which the package test "
                          "(tests/e2e/package.py) makes and checks",
    "scripts/deps.sh": "installs Debian packages as root",
    "scripts/in-fresh-root.sh": "makes a Debian root as root; .ci/run checks what it leaves",
    ".ci/run": "CI itself: the whole test script in a new Debian root, as root",
}
BENCHMARK = "a benchmark: speed is measured by the benchmark programs, never by a test"
SCRIPT = re.compile(r"(?:bench|scripts)/[\w./-]+\.sh|\.ci/run")

# The programs whose code spans in running text are commands; the word alone names the program.
# Commands of git and quellon-grid with nothing to stand in for run in the document's world as
# written; a command of any other program needs an entry in INLINE or SKIPPED.
PROGRAMS = {"quellon-grid", "build/quellon-grid", "git", "pre-commit", "man", "cmake", "source",
            "bash", "sudo", "apt-get"}
RUN_AS_WRITTEN = {"quellon-grid", "build/quellon-grid", "git"}
# An option of running text, such as `--max-problems N` or `-o -`.
OPTION = re.compile(r"--?[a-zA-Z][\w-]*")
# What the placeholders of running text stand for in a test: the git repository that holds the
# project's .pre-commit-hooks.yaml.
STAND_INS = {"/path/to/quellon-editor": "@HOOKS@"}

# Commands of running text that need a place, a stand-in or a check of what they did:
#   where: "world" (the document's world, once its blocks have run; the default), "levels" (a new
#          git repository of the PRE_COMMIT_LEVELS and levels/castle.grid changed in the working
#          tree, with the document's "local" or "remote" pre-commit configuration committed when
#          `config` names one) or "hooks" (the repository holding .pre-commit-hooks.yaml);
#   pages: runs only when the build made the manual pages (scdoc installed);
#   run: what runs in place of the text, which cannot run here as written;
#   status, prints: the status it must end with (0 by default) and a pattern its output holds;
#   then: commands run after it in the same shell, each (command, status, pattern or None).
# @SOURCE@ and @HOOKS@ stand for the source folder and the hooks repository.
HEX_COMMIT = r"(?m)^[0-9a-f]{40}$"
BRICK_LINES = r"(?m)^[-+ ]row \d+, column \d+: [A-Z]"
INLINE = {
    "man -l build/packaging/man/quellon-grid.1": {
        "pages": True, "prints": r"(?m)^\s+quellon-grid - check, render, compare and show"},
    # As installed: the built pages in a man1 folder on the MANPATH.
    "man quellon-grid": {
        "pages": True,
        "run": "mkdir -p ../installed-man/man1 && ln -sf \"$PWD\"/build/packaging/man/*.1 "
               "../installed-man/man1/ && MANPATH=\"$PWD/../installed-man\" man quellon-grid",
        "prints": r"(?m)^\s+quellon-grid - check, render, compare and show"},
    # What the test script asks of the packaged pages: no warning from man.
    "man --warnings": {
        "pages": True,
        "run": "warnings=$(for page in build/packaging/man/*.1; do man --warnings -l \"$page\" "
               "2>&1 >/dev/null; done); printf '%s' \"$warnings\"; test -z \"$warnings\""},
    # Not built again here: the target is the project's and the build made its pages.
    "cmake --build build --target quellon_documents": {
        "pages": True,
        "run": "grep -q 'add_custom_target(quellon_documents ' @SOURCE@/packaging/CMakeLists.txt "
               "&& test -s build/packaging/man/quellon-grid.1 "
               "&& test -s build/packaging/man/quellon-editor.1"},
    "source packaging/completion/quellon-grid.bash": {
        "then": [("complete -p quellon-grid", 0, r"-F _quellon_grid quellon-grid"),
                 ("declare -F _quellon_grid", 0, None)]},
    "git diff": {"prints": BRICK_LINES},
    "git log -p": {"prints": BRICK_LINES},
    "git show": {"prints": BRICK_LINES},
    "git config difftool.quellon.cmd 'quellon-grid diff -L \"$MERGED\" \"$LOCAL\" \"$REMOTE\"'": {
        "where": "levels",
        "then": [("git difftool -y -t quellon -- levels/castle.grid", 0,
                  r"(?ms)^--- levels/castle\.grid\n\+\+\+ levels/castle\.grid\n"
                  r".*^row 0, column 5: changed Silver brick -> Gold brick$")]},
    # The hook's entry with the --strict of `args: [--strict]`, on a level that passes.
    "quellon-grid check --format concise --strict": {
        "run": "quellon-grid check --format concise --strict levels/castle.grid"},
    "pre-commit install": {
        "where": "levels", "config": "local",
        "then": [("test -x .git/hooks/pre-commit", 0, None),
                 ("printf '0 0 1 0\\n15 0 1 0\\n' > new.grid && git add new.grid && "
                  "git commit -q -m Level", 1, r"new\.grid:2:1: error: ")]},
    "pre-commit autoupdate": {
        "where": "levels", "config": "remote",
        "then": [("grep -q \"rev: $(git -C @HOOKS@ rev-parse HEAD)\" .pre-commit-config.yaml", 0,
                  None)]},
    "git -C /path/to/quellon-editor rev-parse HEAD": {"where": "levels", "prints": HEX_COMMIT},
    "git rev-parse HEAD": {"where": "hooks", "prints": HEX_COMMIT},
    # The repository holds broken.grid, whose error the hook reports.
    "pre-commit try-repo /path/to/quellon-editor quellon-grid-check --all-files": {
        "where": "levels", "status": 1, "prints": r"(?m)^broken\.grid:2:1: error: "},
}

TOO_LARGE = object()
# The level each problem example of the manual is printed for: its content, None for a file that
# does not exist, TOO_LARGE for one just over the 64 MiB a level is read to.
PROBLEM_LEVELS = {
    ("cannot-open", "error"): None,
    ("too-large", "error"): TOO_LARGE,
    ("unreadable-line", "error"): "14 0 1 0\n14 1 1 0\n3 x 1 0\n",
    ("outside-grid", "error"): "14 0 1 0\n14 1 1 0\n14 2 1 0\n14 3 1 0\n14 4 1 0\n15 0 1 0\n",
    ("unknown-brick", "error"): "14 0 1 0\n0 3 1 9\n",
    ("broken-two-cell-brick", "error"): "14 0 1 0\n0 5 2 4\n",
    ("duplicate-cell", "warning"): "14 0 1 0\n14 1 1 0\n14 2 1 0\n14 3 1 0\n4 2 1 1\n14 4 1 0\n"
                                   "4 2 1 2\n",
    ("empty-cell-line", "warning"): "".join(f"14 {c} 1 0\n" for c in range(7)) + "2 7 0 0\n",
    ("empty-level", "warning"): "",
    ("ignored-text", "warning"): "14 0 1 0\n14 1 1 0\n14 2 1 0\n3 4 1 0 # a note\n",
    ("broken-two-cell-brick", "warning"): "14 0 1 0\n14 1 1 0\n14 2 1 0\n3 19 2 6\n",
    ("merge-conflict", "error"): "14 0 1 0\n14 1 1 0\n14 2 1 0\n14 3 1 0\n"
                                 "3 4 2 6 <<< conflict: theirs 2 4\n3 5 2 7 <<< conflict: theirs 2 5\n",
}
LEVEL_LIMIT = 64 * 1024 * 1024

# The levels handed to a pre-commit configuration, and whether the commit goes ahead without and
# with --strict.
PRE_COMMIT_LEVELS = [
    ("sound.grid", CASTLE_NEW, 0, 0),
    ("warned.grid", "0 0 1 0\n0 0 1 1\n", 0, 1),
    ("broken.grid", "0 0 1 0\n15 0 1 0\n", 1, 1),
    # Not a level: a `files` pattern whose dot lost its backslash would hand it to the hook.
    ("broken.oldgrid", "0 0 1 0\n15 0 1 0\n", 0, 0),
]

# What the placeholders of a form stand for; any other word is itself.
FORM_PLACEHOLDERS = {
    "FILE": r"\S+", "LINE": r"\d+", "COLUMN": r"\d+", "R": r"\d+", "C": r"\d+", "MESSAGE": r".+", "code": r"[a-z-]+",
    "OLD": r"\S+", "NEW": r"\S+", "NAME": r".+", "OLD-NAME": r".+", "NEW-NAME": r".+",
}
GRID_LINE = re.compile(r"\d+ \d+ \d+ \d+")
PROBLEM_LINE = re.compile(r"(?P<file>[^:]+)(?::(?P<line>\d+)(?::\d+)?)?: (?P<severity>error|warning): "
                          r".* \[(?P<code>[a-z-]+)\]")
SHOW_LINE = re.compile(r'line (?P<line>\d+): [^:"]+: "(?P<text>.*)"')
# A placeholder of a usage summary: PATH, OUT.png, PATH... (not a shell variable such as $LOCAL).
PLACEHOLDER = re.compile(r"(?<![$\w])[A-Z][A-Z0-9_-]+(?:\.\w+)?(?:\.\.\.)?(?!\w)|\[")
# The placeholders of a synopsis that stand for any command: only the global options are checked.
GENERIC = {"COMMAND", "OPTIONS", "ARGS"}


class Block:
    def __init__(self, document, number, language, lines, section):
        self.document = document
        self.line = number
        self.language = language
        self.lines = lines
        self.section = section
        self.picture = None

    def where(self):
        return f"{self.document}:{self.line}"

    def text(self):
        return "".join(line + "\n" for line in self.lines)


def markdown_blocks(name, text):
    blocks, heading, current = [], "", None
    for number, line in enumerate(text.splitlines(), 1):
        if current is not None:
            if line.strip() == "```":
                blocks.append(current)
                current = None
            else:
                current.lines.append(line)
        elif line.startswith("```"):
            current = Block(name, number, line[3:].strip(), [], heading)
        elif line.startswith("#"):
            heading = line.lstrip("#").strip()
        else:
            picture = re.match(r"!\[[^\]]*\]\(([^)]+\.png)\)", line.strip())
            if picture and blocks and blocks[-1].picture is None and blocks[-1].section == heading:
                blocks[-1].picture = picture.group(1)
    if current is not None:
        raise Failure(f"{current.where()}: the code block is not closed")
    return blocks


def scdoc_unescape(line):
    return re.sub(r"\\(.)", r"\1", line)


def scdoc_parts(name, text):
    """The fenced blocks, the SYNOPSIS lines and the PROBLEM CODES examples of a scdoc page."""
    blocks, synopsis, problems = [], [], []
    section, current, example = "", None, None
    for number, line in enumerate(text.splitlines(), 1):
        if current is not None:
            if line.strip() == "```":
                indent = min((len(l) - len(l.lstrip("\t")) for l in current.lines if l.strip()),
                             default=0)
                current.lines = [scdoc_unescape(l[indent:]) for l in current.lines]
                blocks.append(current)
                current = None
            else:
                current.lines.append(line)
            continue
        if line.strip() == "```":
            current = Block(name, number, "", [], section)
        elif line.startswith("# "):
            section = line[2:].strip()
        elif section == "SYNOPSIS" and line.strip():
            synopsis.append((number, scdoc_unescape(line.replace("*", "").replace("_", ""))))
        elif section == "PROBLEM CODES" and line.startswith("\t\t"):
            if example is None:
                example = (number, [])
                problems.append(example)
            example[1].append(scdoc_unescape(line.strip()))
            continue
        example = None
    if current is not None:
        raise Failure(f"{current.where()}: the code block is not closed")
    return blocks, synopsis, [(number, " ".join(words)) for number, words in problems]


def markdown_spans(text):
    """The code spans of a Markdown document's running text, whitespace made single spaces, each
    with its line number."""
    lines, fenced = [], False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
            lines.append("")
        else:
            lines.append("" if fenced else line)
    running = "\n".join(lines)
    return [(running.count("\n", 0, m.start()) + 1, " ".join(m.group(1).split()))
            for m in re.finditer(r"`([^`]+)`", running)]


SCDOC_SPAN = r"(?:\*[^*\n]+\*|(?<!\w)_[^_\n]+_(?!\w))"


def scdoc_spans(text):
    """The command lines of a scdoc page's running text: bold and underlined spans next to each
    other (`*quellon-grid* _COMMAND_ *--help*` is one), each with its line number; and the
    headings of its COMMANDS section as usage lines of quellon-grid. Code blocks, the SYNOPSIS and
    the PROBLEM CODES examples are read by scdoc_parts()."""
    lines, usage, section, fenced = [], [], "", False
    for number, line in enumerate(text.splitlines(), 1):
        kept = ""
        if line.strip() == "```":
            fenced = not fenced
        elif fenced or line.startswith("#") or section == "SYNOPSIS":
            pass
        elif section == "PROBLEM CODES" and line.startswith("\t\t"):
            pass
        elif section == "COMMANDS" and line.strip() and not line.startswith("\t"):
            usage.append((number, "quellon-grid " + scdoc_unescape(
                line.replace("*", "").replace("_", ""))))
        else:
            kept = line
        if line.startswith("# "):
            section = line[2:].strip()
        lines.append(kept.replace("\\_", "\x01").replace("\\*", "\x02"))
    running = "\n".join(lines)
    spans = []
    for m in re.finditer(rf"{SCDOC_SPAN}(?:[ \t]*\n?[ \t]*{SCDOC_SPAN})*", running):
        words = " ".join(part[1:-1] for part in re.findall(SCDOC_SPAN, m.group(0)))
        words = scdoc_unescape(words.replace("\x01", "_").replace("\x02", "*"))
        spans.append((running.count("\n", 0, m.start()) + 1, " ".join(words.split())))
    return spans, usage


def script_of(command):
    """The project script a command runs, or None."""
    words = command.split()
    while words and words[0] in ("sudo", "bash"):
        words = words[1:]
    return words[0] if words and SCRIPT.fullmatch(words[0]) else None


def command_of(line):
    """The command of a line of a commands block, without its trailing comment."""
    return re.sub(r"\s+#.*$", "", line).strip()


def classify(block):
    lines = [line for line in block.lines if line.strip()]
    if block.language == "console" or (block.language == "" and lines and
                                         lines[0].startswith("$ ")):
        return "transcript"
    if block.language == "yaml" or (lines and lines[0] == "repos:"):
        return "pre-commit"
    if block.language not in ("", "sh"):
        return None
    if lines and all(GRID_LINE.fullmatch(line) for line in lines):
        return "level"
    if lines and all(re.fullmatch(r"\S+( [\w.-]+(=\S+)?)+", line) for line in lines) and \
            lines[0].startswith("*."):
        return "attributes"
    if lines and all(SHOW_LINE.fullmatch(line) for line in lines):
        return "show output"
    if any("[code]" in line for line in lines) or (lines and lines[0] == "--- OLD"):
        return "form"
    commands = [command_of(line) for line in lines if not line.lstrip().startswith("#")]
    if commands and all(c.startswith("quellon-grid ") for c in commands) and \
            any(PLACEHOLDER.search(c[len("quellon-grid"):]) for c in commands):
        return "synopsis"
    if block.language == "sh" or block.section in ("GIT", "EXAMPLES"):
        return "commands"
    return None


def shell(command, cwd, env):
    return run(["bash", "-o", "pipefail", "-c", command], cwd, env, check=False)


def png_pixels(path):
    """Width, height and RGBA rows of an 8-bit, non-interlaced RGB or RGBA PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG file")
    position, compressed, header = 8, b"", None
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
    if header is None or header[2] != 8 or header[3] not in (2, 6) or header[6] != 0:
        raise Failure(f"{path}: only 8-bit, non-interlaced RGB or RGBA pictures are compared")
    width, height, _, colour = header[:4]
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(compressed), width * step
    previous, rows = bytearray(stride), []
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride) if kind else ():
            left = row[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            else:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))
                row[x] = (row[x] + near[2]) & 255
        previous = row
        rows.append(bytes(row) if step == 4 else
                    b"".join(bytes(row[x:x + 3]) + b"\xff" for x in range(0, stride, 3)))
    return width, height, rows


def outputs_of(command):
    """The files a command writes, in order: each `-o FILE`, and the OUTPUT that a quellon-grid
    thumbnail command names last."""
    outputs = re.findall(r"(?:^|\s)-o\s+(\S+)", command)
    words = command.split("#")[0].split()
    if len(words) > 2 and words[0] in ("quellon-grid", "build/quellon-grid") and \
            "thumbnail" in words[1:]:
        outputs.append(words[-1])
    return outputs


def same_picture(made, shown):
    with open(made, "rb") as a, open(shown, "rb") as b:
        if a.read() == b.read():
            return None
    made_width, made_height, made_rows = png_pixels(made)
    width, height, rows = png_pixels(shown)
    if (made_width, made_height) != (width, height):
        return f"{made_width} x {made_height} pixels, the picture shown {width} x {height}"
    for y, (row, shown_row) in enumerate(zip(made_rows, rows)):
        if row != shown_row:
            x = next(i for i in range(0, len(row), 4) if row[i:i + 4] != shown_row[i:i + 4]) // 4
            return f"the pixel at ({x}, {y}) differs from the picture shown"
    return None


def parse_help(text):
    """The options (name: value name or None), positionals ((name, repeated)) and subcommands of
    a --help text."""
    options, positionals, subcommands, section = {}, [], [], None
    for line in text.splitlines():
        if not line.startswith(" "):
            section = line[:-1] if line.endswith(":") else None
            continue
        if section is None or not line.strip():
            continue
        head = re.split(r"\s{2,}", line.strip())[0]
        if section == "Options":
            names, _, value = head.partition(" ")
            value = value.removesuffix(" REQUIRED").removesuffix("REQUIRED")
            for name in names.split(","):
                options[name] = value or None
        elif section == "Positionals":
            words = head.split()
            positionals.append((words[0], "..." in words))
        elif section == "Subcommands":
            subcommands.append(head.split()[0])
    return options, positionals, subcommands


class Documents:
    def __init__(self, args, tmp):
        self.args = args
        self.tmp = tmp
        self.tool = os.path.abspath(args.grid_tool)
        self.failures = []
        self.skipped_seen = set()
        self.problem_lines = []
        self.diff_lines = []
        self.forms = []
        self.problem_levels_seen = set()
        self.helps = {}
        self.synopsis_commands = {}
        self.configs = {}
        self.worlds = {}
        self.hooks = None
        self.inline_seen = set()
        self.scripts_seen = set()
        self.pages = os.path.abspath(args.manual_pages) if args.manual_pages else None
        self.env = designer_env(tmp, self.tool, MANWIDTH="80")
        self.home = self.env["HOME"]
        shutil.copytree(os.path.abspath(args.runtime), os.path.join(self.home, "my-art"),
                        symlinks=False)
        self.counter = 0

    def fail(self, where, message):
        print(f"FAIL: {where}: {message}")
        self.failures.append(where)

    def scratch(self, name):
        self.counter += 1
        path = os.path.join(self.tmp, f"{self.counter:03}-{name}")
        os.makedirs(path)
        return path

    def world(self, document):
        root = self.scratch("world-" + re.sub(r"\W", "-", document))
        with open(os.path.join(self.args.source, "tests", "e2e", "showcase.grid")) as f:
            showcase = f.read()
        lines = showcase.splitlines(keepends=True)
        # One brick less: a line of a one-cell brick, so that the older version is sound too.
        dropped = max(i for i, line in enumerate(lines) if line.split()[2] != "2")
        git_repository(root, self.env, {
            "levels/castle.grid": CASTLE_OLD,
            "levels/castle-old.grid": CASTLE_OLD,
            "old/castle.grid": CASTLE_OLD,
            "tests/e2e/showcase.grid": "".join(lines[:dropped] + lines[dropped + 1:]),
        })
        write(os.path.join(root, "levels/castle.grid"), CASTLE_NEW)
        write(os.path.join(root, "tests/e2e/showcase.grid"), showcase)
        for name, text in WORLD_LEVELS.get(document, {}).items():
            write(os.path.join(root, name), text)
        os.makedirs(os.path.join(root, "build"))
        os.symlink(self.tool, os.path.join(root, "build", "quellon-grid"))
        if self.pages:
            os.makedirs(os.path.join(root, "build", "packaging"))
            os.symlink(self.pages, os.path.join(root, "build", "packaging", "man"))
        completion = os.path.join("packaging", "completion", "quellon-grid.bash")
        os.makedirs(os.path.dirname(os.path.join(root, completion)))
        shutil.copyfile(os.path.join(self.args.source, completion), os.path.join(root, completion))
        self.worlds[document] = root
        return root

    def hooks_repository(self):
        """A git repository holding the project's .pre-commit-hooks.yaml, as a clone would."""
        if self.hooks is None:
            self.hooks = self.scratch("pre-commit-hooks")
            with open(os.path.join(self.args.source, ".pre-commit-hooks.yaml")) as f:
                git_repository(self.hooks, self.env, {".pre-commit-hooks.yaml": f.read()})
        return self.hooks

    def levels_repository(self, config):
        """A git repository of levels: the PRE_COMMIT_LEVELS, and levels/castle.grid changed in
        the working tree; with a pre-commit configuration committed when one is given."""
        levels = self.scratch("levels")
        files = {name: text for name, text, _, _ in PRE_COMMIT_LEVELS}
        git_repository(levels, self.env, {**files, "levels/castle.grid": CASTLE_OLD})
        write(os.path.join(levels, "levels/castle.grid"), CASTLE_NEW)
        if config is not None:
            write(os.path.join(levels, ".pre-commit-config.yaml"), self.stand_in(config))
            run(["git", "add", ".pre-commit-config.yaml"], levels, self.env)
            run(["git", "commit", "-q", "-m", "Checks"], levels, self.env)
        return levels

    def stand_in(self, text):
        for placeholder, stand_in in STAND_INS.items():
            text = text.replace(placeholder, stand_in)
        return text.replace("@HOOKS@", self.hooks_repository()).replace("@SOURCE@",
                                                                        self.args.source)

    def help_of(self, command):
        if command not in self.helps:
            args = ([command] if command else []) + ["--help"]
            result = run([self.tool, *args], self.tmp, self.env, check=False)
            if result.returncode != 0:
                raise Failure(f"quellon-grid {' '.join(args)} ended with {result.returncode}")
            self.helps[command] = parse_help(result.stdout)
        return self.helps[command]

    def not_tracked(self, where, command):
        """An example run from the project's folder must not write over a file the project
        tracks (one it makes, such as showcase.png, is no fault)."""
        for output in outputs_of(command):
            tracked = run(["git", "-C", self.args.source, "ls-files", "--", output], self.tmp,
                          self.env, check=False)
            if tracked.returncode == 0 and tracked.stdout.strip():
                self.fail(where, f"{command!r} writes over the project's {output}")

    def script(self, where, command):
        """A command that runs one of the project's scripts, or names it: the script must exist
        and be valid bash. None is run; a command that runs one must say why in SCRIPTS."""
        script = script_of(command)
        self.scripts_seen.add(script)
        path = os.path.join(self.args.source, script)
        if not os.path.isfile(path):
            self.fail(where, f"{command!r}: the project has no {script}")
            return
        syntax = run(["bash", "-n", path], self.tmp, self.env, check=False)
        if syntax.returncode != 0:
            self.fail(where, f"bash -n {script} ended with {syntax.returncode}:\n{syntax.stdout}")
        reason = BENCHMARK if script.startswith("bench/") else SCRIPTS.get(script)
        if reason:
            print(f"{where}: not run: {command}: {reason}")
        elif command != script:
            self.fail(where, f"{command!r} runs {script}, for which SCRIPTS gives no reason")

    def option_span(self, where, span):
        """An option of running text, with the value it is written with, if any: an option of
        quellon-grid or one of its commands, and a value as --help names or lists it."""
        words = span.split()
        values = {}
        for command in [None] + self.help_of(None)[2]:
            for option, value in self.help_of(command)[0].items():
                values.setdefault(option, set()).add(value)
        if words[0] not in values:
            self.fail(where, f"quellon-grid has no option {words[0]} ({span!r})")
        elif len(words) > 1:
            value, known = words[1], values[words[0]]
            if re.fullmatch(r"[A-Z][\w.-]*", value):
                if value not in known:
                    self.fail(where, f"{words[0]} takes {sorted(map(str, known))} in --help, "
                              f"{value!r} here")
            elif value != "-" and not any(v and value in v.split("|") for v in known):
                self.fail(where, f"{words[0]} takes {sorted(map(str, known))} in --help, not "
                          f"{value!r}")

    def cmake_define(self, where, span):
        name = re.match(r"-D(\w+)=", span)
        with open(os.path.join(self.args.source, "CMakeLists.txt")) as f:
            if not name or not re.search(rf"\b{name.group(1)}\b", f.read()):
                self.fail(where, f"{span!r} sets nothing the project's CMakeLists.txt reads")

    def inline(self, where, document, span):
        """A code span of running text, by the first rule that fits: a command of INLINE; one
        that runs or names a project script; one of SKIPPED; a cmake -D setting, whose variable
        the project reads; an option of quellon-grid; not a command (its first word is not in
        PROGRAMS, or is the whole span); a usage line of quellon-grid (a placeholder, or only a
        command and options), held against --help; a command run in the world as written. Any
        other command fails."""
        # A hook's command and its arguments in a pre-commit configuration, and a command of
        # quellon-grid named without the program (`fmt --check`).
        hook_args = re.fullmatch(r"args: \[(.*)\]", span)
        if hook_args:
            with open(os.path.join(self.args.source, ".pre-commit-hooks.yaml")) as f:
                entry = re.search(r"^\s*entry:\s*(.+?)\s*$", f.read(), re.M)
            span = f"{entry.group(1) if entry else 'no-entry'} {hook_args.group(1)}"
        span = re.sub(r"^entry: ", "", span)
        if len(span.split()) > 1 and span.split()[0] in self.help_of(None)[2]:
            span = "quellon-grid " + span
        words = span.split()
        first = words[0]
        if span in INLINE:
            self.inline_seen.add(span)
            self.inline_run(where, document, span, INLINE[span])
        elif SCRIPT.fullmatch(first) or (first in ("bash", "sudo") and script_of(span)):
            self.script(where, span)
        elif span in SKIPPED:
            self.skipped_seen.add(span)
            print(f"{where}: not run: {span}: {SKIPPED[span]}")
        elif re.fullmatch(r"-D\w+=\S*", span):
            print(f"{where}: cmake setting: {span}")
            self.cmake_define(where, span)
        elif OPTION.fullmatch(first):
            print(f"{where}: option: {span}")
            self.option_span(where, span)
        elif first not in PROGRAMS or len(words) == 1:
            pass  # not a command, or the name of a program
        elif first.endswith("quellon-grid") and (
                PLACEHOLDER.search(span[len(first):]) or
                all(w.startswith("-") or w in self.help_of(None)[2] for w in words[1:])):
            print(f"{where}: usage: {span}")
            self.synopsis(where, [(int(where.rsplit(":", 1)[1]), "quellon-grid " +
                                   " ".join(words[1:]))], inline=True)
        elif first in RUN_AS_WRITTEN:
            self.inline_run(where, document, span, {})
        else:
            self.fail(where, f"a command in running text that no rule covers (INLINE, SCRIPTS, "
                      f"SKIPPED): {span!r}")

    def inline_run(self, where, document, span, entry):
        if entry.get("pages") and not self.pages:
            print(f"{where}: not run: {span}: the build made no manual pages (no scdoc)")
            return
        place = entry.get("where", "world")
        if place == "world":
            cwd = self.worlds[document]
        elif place == "hooks":
            cwd = self.hooks_repository()
        else:
            config = None
            if entry.get("config"):
                config = self.configs.get((document, entry["config"]))
                if config is None:
                    self.fail(where, f"{span!r}: {document} has no {entry['config']} pre-commit "
                              "configuration to run it with")
                    return
            cwd = self.levels_repository(config)
        steps = [(entry.get("run", span), entry.get("status", 0), entry.get("prints"))]
        steps += entry.get("then", [])
        self.not_tracked(where, span)
        script = "".join(f"{self.stand_in(command)}\nprintf '\\n@status %s\\n' $?\n"
                         for command, _, _ in steps)
        result = shell(script, cwd, self.env)
        parts = re.split(r"\n@status (\d+)\n", result.stdout)
        print(f"{where}: ran: {span}")
        for index, (command, status, prints) in enumerate(steps):
            if 2 * index + 1 >= len(parts):
                self.fail(where, f"{command!r} for {span!r} did not finish:\n{result.stdout}")
                return
            output, ended = parts[2 * index], int(parts[2 * index + 1])
            if ended != status or (prints and not re.search(prints, output)):
                shown = command if command == span else f"{command!r} (for {span!r})"
                self.fail(where, f"{shown} in {place} ended with {ended}, not {status}" +
                          (f", or its output lacks {prints!r}" if prints else "") +
                          f":\n{output}")

    # The kinds of block.

    def transcript(self, block, world):
        expected, actual, status, command = [], [], None, None
        steps = []
        for line in block.lines:
            if line.startswith("$ "):
                steps.append((line[2:], []))
            elif steps:
                steps[-1][1].append(line)
            else:
                self.fail(block.where(), f"output before the first command: {line!r}")
                return
        for index, (command, output) in enumerate(steps):
            expected.append("$ " + command)
            expected.extend(output)
            actual.append("$ " + command)
            if command == "echo $?":
                actual.append(str(status))
                status = None
                continue
            if status not in (None, 0):
                self.fail(block.where(), f"{steps[index - 1][0]!r} ended with {status} "
                          "and no `$ echo $?` shows it")
            self.not_tracked(block.where(), command)
            result = shell(command, world, self.env)
            status = result.returncode
            actual.extend(result.stdout.splitlines())
            if re.match(r"(build/)?quellon-grid diff ", command) and "--format" not in command:
                self.diff_lines.extend((block.where(), line) for line in output)
            self.problem_lines.extend((block.where(), line) for line in output
                                      if PROBLEM_LINE.fullmatch(line))
        if status not in (None, 0):
            self.fail(block.where(), f"{steps[-1][0]!r} ended with {status} "
                      "and no `$ echo $?` shows it")
        if actual != expected:
            self.fail(block.where(), "the transcript differs from what the commands print:\n" +
                      "\n".join(difflib.unified_diff(expected, actual, "document", "tool",
                                                     lineterm="")))

    def commands(self, block, world):
        outputs = []
        for line in block.lines:
            command = command_of(line)
            if not command:
                continue
            if command in SKIPPED:
                self.skipped_seen.add(command)
                print(f"{block.where()}: not run: {command}: {SKIPPED[command]}")
                continue
            if script_of(command):
                self.script(block.where(), command)
                continue
            stated = re.search(r"#.*\bstatus (\d+)\b", line)
            want = int(stated.group(1)) if stated else 0
            self.not_tracked(block.where(), command)
            result = shell(command, world, self.env)
            if result.returncode != want:
                self.fail(block.where(), f"{command!r} ended with {result.returncode}, the "
                          f"text says {want}:\n{result.stdout}")
            outputs.extend(outputs_of(command))
        if block.picture:
            shown = os.path.join(self.args.source, block.picture)
            if not outputs:
                self.fail(block.where(), f"the picture {block.picture} follows a block that "
                          "writes no picture")
            else:
                made = os.path.join(world, outputs[-1])
                difference = same_picture(made, shown) if os.path.exists(made) else \
                    f"{outputs[-1]} was not written"
                if difference:
                    self.fail(block.where(), f"{outputs[-1]}: {difference} ({block.picture})")

    def synopsis(self, where, lines, inline=False):
        """Holds usage lines against --help. An inline one (running text) may name a command and
        options only; its positionals, when it has some, must be all of them."""
        document = where.split(":")[0]
        for number, line in lines:
            here = f"{document}:{number}"
            tokens = re.findall(r"\[[^\]]*\]|\S+", command_of(line))
            if not tokens or tokens[0] != "quellon-grid":
                if tokens and len(tokens) == 1:
                    continue  # a program without options: nothing to hold against a --help
                self.fail(here, f"a synopsis line that is not of quellon-grid: {line!r}")
                continue
            command, positionals, generic = None, [], False
            options = []
            i = 1
            while i < len(tokens):
                token = tokens[i]
                i += 1
                if token.startswith("["):
                    words = token[1:-1].split()
                    if words and words[0] in GENERIC:
                        generic = True
                    elif words:
                        options.append((words[0], words[1] if len(words) > 1 else None))
                elif token in GENERIC:
                    generic = True
                elif token == "|":
                    continue
                elif token.startswith("-"):
                    known = self.help_of(command)[0]
                    takes = known.get(token)
                    if takes and i < len(tokens):
                        options.append((token, tokens[i]))
                        i += 1
                    else:
                        options.append((token, None))
                elif command is None and not positionals and re.fullmatch(r"[a-z]+(-[a-z]+)*", token):
                    command = token
                    known = self.help_of(None)[2]
                    if command not in known:
                        self.fail(here, f"quellon-grid has no command {command!r}: {known}")
                        break
                    if not inline:
                        self.synopsis_commands.setdefault(document, set()).add(command)
                else:
                    positionals.append((token.rstrip("."), token.endswith("...")))
            else:
                known_options, known_positionals, _ = self.help_of(command)
                name = f"quellon-grid {command} --help" if command else "quellon-grid --help"
                for option, value in options:
                    if option not in known_options:
                        self.fail(here, f"{name} has no option {option}")
                    elif known_options[option] != value:
                        self.fail(here, f"{option} takes {known_options[option]!r} in {name}, "
                                  f"{value!r} here")
                if not generic and positionals != known_positionals and \
                        not (inline and not positionals):
                    self.fail(here, f"arguments {positionals}, {name} has {known_positionals}")

    def level(self, block):
        folder = self.scratch("level")
        write(os.path.join(folder, "example.grid"), block.text())
        for args in (["check", "--strict", "example.grid"], ["fmt", "--check", "example.grid"]):
            result = run([self.tool, *args], folder, self.env, check=False)
            if result.returncode != 0:
                self.fail(block.where(), f"quellon-grid {' '.join(args)} of the level ended "
                          f"with {result.returncode}:\n{result.stdout}")

    def show_output(self, block):
        folder = self.scratch("show")
        wanted = {int(m.group("line")): m.group("text")
                  for m in (SHOW_LINE.fullmatch(line) for line in block.lines if line.strip())}
        level = "".join((wanted[n] if n in wanted else f"14 {n} 1 0") + "\n"
                        for n in range(1, max(wanted) + 1))
        write(os.path.join(folder, "example.grid"), level)
        result = run([self.tool, "show", "example.grid"], folder, self.env, check=False)
        shown = [line for line in block.lines if line.strip()]
        if result.returncode != 0 or result.stdout.splitlines()[-len(shown):] != shown:
            self.fail(block.where(), f"show of\n{level}ended with {result.returncode} and "
                      f"printed\n{result.stdout}")

    def problem_example(self, where, example):
        match = PROBLEM_LINE.fullmatch(example)
        if not match:
            self.fail(where, f"not a problem line: {example!r}")
            return
        key = (match.group("code"), match.group("severity"))
        self.problem_lines.append((where, example))
        if key not in PROBLEM_LEVELS:
            self.fail(where, f"no level in PROBLEM_LEVELS for {key}")
            return
        self.problem_levels_seen.add(key)
        folder = self.scratch("problem")
        path = os.path.join(folder, match.group("file"))
        content = PROBLEM_LEVELS[key]
        if content is TOO_LARGE:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.truncate(LEVEL_LIMIT + 1)
        elif content is not None:
            write(path, content)
        result = run([self.tool, "--max-problems", "0", "check", match.group("file")], folder,
                     self.env, check=False)
        if example not in result.stdout.splitlines():
            self.fail(where, f"check does not print {example!r}; it prints\n{result.stdout}")

    def pre_commit(self, block):
        config = block.text()
        remote = not re.search(r"^\s*- repo: local\s*$", config, re.M)
        self.configs[(block.document, "remote" if remote else "local")] = config
        levels = self.scratch("pre-commit-levels")
        git_repository(levels, self.env, {name: text for name, text, _, _ in PRE_COMMIT_LEVELS})
        config_path = os.path.join(levels, ".pre-commit-config.yaml")
        variants = []
        if re.search(r"^\s*- repo: local\s*$", config, re.M):
            variants.append(("as written", config, False))
            strict = re.sub(r"^(\s*entry:\s*quellon-grid check(?: --format concise)?)\s*$",
                            r"\1 --strict", config,
                            flags=re.M)
            if strict != config:
                variants.append(("with --strict added to its entry", strict, True))
        else:
            hooks = self.hooks_repository()
            head = run(["git", "rev-parse", "HEAD"], hooks, self.env).stdout.strip()
            config, count = re.subn(r"^(\s*- repo:\s*)\S+", lambda m: m.group(1) + hooks,
                                    config, count=1, flags=re.M)
            if not count:
                self.fail(block.where(), "no repo: line")
                return
            write(config_path, config)
            result = run(["pre-commit", "autoupdate"], levels, self.env, check=False)
            with open(config_path) as f:
                config = f.read()
            written = re.search(r"^\s*rev:\s*(\S+)", block.text(), re.M)
            if written and not re.fullmatch(r"[A-Z][A-Z_]*", written.group(1)):
                known = run(["git", "-C", self.args.source, "rev-parse", "--verify", "--quiet",
                             written.group(1) + "^{commit}"], self.tmp, self.env, check=False)
                if known.returncode != 0:
                    self.fail(block.where(), f"rev: {written.group(1)} is not a commit or tag of "
                              "this repository, nor a placeholder such as COMMIT")
            rev = re.search(r"^\s*rev:\s*(\S+)", config, re.M)
            if result.returncode != 0 or not rev or rev.group(1) != head:
                self.fail(block.where(), f"pre-commit autoupdate ended with "
                          f"{result.returncode} and left\n{config}instead of rev: {head}\n"
                          f"{result.stdout}")
                return
            variants.append(("with rev filled in by pre-commit autoupdate", config, False))
            strict = re.sub(r"^(\s*)#\s*(args:\s*\[--strict\])", r"\1\2", config, flags=re.M)
            if strict != config:
                variants.append(("with its args line uncommented", strict, True))
        for description, text, strict in variants:
            write(config_path, text)
            for name, _, status, strict_status in PRE_COMMIT_LEVELS:
                want = strict_status if strict else status
                result = run(["pre-commit", "run", "--files", name], levels, self.env,
                             check=False)
                if result.returncode != want or (want and f"{name}:" not in result.stdout):
                    self.fail(block.where(), f"pre-commit run --files {name} {description} "
                              f"ended with {result.returncode}, not {want}:\n{result.stdout}")

    def form(self, block):
        patterns = []
        for line in block.lines:
            if not line.strip():
                continue
            pattern = ""
            for part in re.split(r"([\w-]+(?:\|[\w-]+)*)", line):
                if "|" in part:
                    pattern += "(?:" + "|".join(map(re.escape, part.split("|"))) + ")"
                else:
                    pattern += FORM_PLACEHOLDERS.get(part, re.escape(part))
            patterns.append(re.compile(pattern))
        examples = self.problem_lines if "[code]" in block.text() else self.diff_lines
        self.forms.append((block, patterns, examples))

    def check_forms(self):
        for block, patterns, examples in self.forms:
            if not examples:
                self.fail(block.where(), "no example in the documents to hold the form against")
            for where, line in examples:
                if not any(p.fullmatch(line) for p in patterns):
                    self.fail(where, f"{line!r} is not of the form at {block.where()}")

    def attributes(self, block, world):
        with open(os.path.join(world, ".gitattributes"), "a") as f:
            f.write(block.text())

    def document(self, path, blocks, synopsis=(), problems=(), spans=()):
        name = os.path.basename(path)
        world = self.world(name)
        if synopsis:
            self.synopsis(f"{name}:0", synopsis)
        for number, example in problems:
            self.problem_example(f"{name}:{number}", example)
        for block in blocks:
            kind = classify(block)
            print(f"{block.where()}: {kind}")
            if kind == "transcript":
                self.transcript(block, world)
            elif kind == "commands":
                self.commands(block, world)
            elif kind == "synopsis":
                self.synopsis(name, [(block.line + i + 1, line)
                                     for i, line in enumerate(block.lines) if line.strip()])
            elif kind == "level":
                self.level(block)
            elif kind == "attributes":
                self.attributes(block, world)
            elif kind == "pre-commit":
                self.pre_commit(block)
            elif kind == "form":
                self.form(block)
            elif kind == "show output":
                self.show_output(block)
            else:
                self.fail(block.where(), "no rule says how to treat this block:\n" +
                          block.text())
        # After the blocks, so that the world has the git set-up the text describes around them.
        for number, span in spans:
            self.inline(f"{name}:{number}", name, span)

    def finish(self):
        self.check_forms()
        for command in SKIPPED:
            if command not in self.skipped_seen:
                self.fail("SKIPPED", f"no document holds {command!r} any more")
        for script in SCRIPTS:
            if script not in self.scripts_seen:
                self.fail("SCRIPTS", f"no document names {script} any more")
        for span in INLINE:
            if span not in self.inline_seen:
                self.fail("INLINE", f"no document holds {span!r} any more")
        for key in PROBLEM_LEVELS:
            if key not in self.problem_levels_seen:
                self.fail("PROBLEM_LEVELS", f"no manual example for {key}")
        commands = set(self.help_of(None)[2])
        for document, named in self.synopsis_commands.items():
            if commands - named:
                self.fail(document, f"the synopsis leaves out {sorted(commands - named)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grid-tool", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--manual", action="append", default=[])
    parser.add_argument("--manual-pages", help="the folder of the built manual pages, when the "
                        "build makes them")
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    if shutil.which("pre-commit") is None:
        print("FAIL: pre-commit is not installed (Debian package pre-commit)")
        return 1

    tmp = tempfile.mkdtemp(prefix="quellon-doc-examples-")
    try:
        documents = Documents(args, tmp)
        with open(args.readme) as f:
            text = f.read()
        documents.document(args.readme, markdown_blocks(os.path.basename(args.readme), text),
                           spans=markdown_spans(text))
        for manual in args.manual:
            with open(manual) as f:
                text = f.read()
            blocks, synopsis, problems = scdoc_parts(os.path.basename(manual), text)
            spans, usage = scdoc_spans(text)
            documents.document(manual, blocks, synopsis + usage, problems, spans)
        documents.finish()
        if documents.failures:
            return 1
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
