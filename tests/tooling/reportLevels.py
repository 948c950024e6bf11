"""What the tests of the reports forges read share: a tree of levels holding every problem code
(and the note for problems left out), in files whose names URIs and XML must carry (spaces,
non-ASCII letters, bytes that are not UTF-8, characters URIs and XML reserve), and
quellon-grid check run over it as a CI job runs it."""

import base64
import json
import os
import subprocess

# Problems kept per level in the runs: "many.grid" has more.
PROBLEM_LIMIT = 5

# Each level (a relative path, bytes) and the codes quellon-grid check finds in it.
LEVELS = [
    (b"levels/bricks.grid", b"0 0 9 0\n0 5 2 4\n3 19 2 6\n",
     ["unknown-brick", "broken-two-cell-brick", "broken-two-cell-brick"]),
    (b"levels/merge.grid", b"3 4 2 6 <<< conflict: theirs 2 4\n", ["merge-conflict"]),
    (b"levels/refused/outside.grid", b"15 0 1 0\n", ["outside-grid"]),
    (b"levels/refused/unreadable.grid", b"0 0 1 0\nx 1 1 0\n", ["unreadable-line"]),
    (b"levels/sound.grid", b"0 0 1 0\n", []),
    (b"levels/warnings.grid", b"0 0 1 0\n0 0 1 0\n2 2 0 0\n1 1 1 1 extra\n",
     ["duplicate-cell", "empty-cell-line", "ignored-text"]),
    (b"levels/empty.grid", b"", ["empty-level"]),
    (b"levels/many.grid", b"x\n" * 8, ["unreadable-line"] * 5 + ["more-problems"]),
    ("levels/my levels/tour été.grid".encode(), b"0 0 1 0\n0 0 1 0\n", ["duplicate-cell"]),
    (b"levels/odd \xff name.grid", b"0 0 1 0\n0 0 1 0\n", ["duplicate-cell"]),
    (b"levels/50% & <more>, \"#1\"?.grid", b"0 0 1 0\n0 0 1 0\n", ["duplicate-cell"]),
]
# Given after the folder: a file that is not there, one larger than the tool reads, and a level
# named by its absolute path.
MISSING = b"missing.grid"
HUGE = b"huge.grid"
HUGE_SIZE = 64 * 1024 * 1024 + 1
# Standard input holds a level with a warning.
STANDARD_INPUT = b"0 0 1 0\n0 0 1 0\n"


def make_tree(root):
    """Writes the levels below `root` (a str); the huge one sparse."""
    base = os.fsencode(root)
    for name, content, _ in LEVELS:
        path = os.path.join(base, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    with open(os.path.join(base, HUGE), "wb") as f:
        f.truncate(HUGE_SIZE)


def absolute(root):
    return os.path.join(os.fsencode(root), b"levels/empty.grid")


def arguments(root):
    """The paths check is given in the tree, as bytes: the folder, then the missing file, the
    huge one, a level by its absolute path, and standard input."""
    return [b"levels", MISSING, HUGE, absolute(root), b"-"]


def expected_codes(root):
    """Every code the run reports, by file as check names it (standard input "<stdin>")."""
    by_file = {name: codes for name, _, codes in LEVELS if codes}
    by_file[MISSING] = ["cannot-open"]
    by_file[HUGE] = ["too-large"]
    by_file[absolute(root)] = ["empty-level"]
    by_file[b"<stdin>"] = ["duplicate-cell"]
    return by_file


def check(grid_tool, root, report, *extra):
    """quellon-grid check --format REPORT over the tree; its status, output (bytes) and error
    output."""
    args = [os.fsencode(grid_tool), b"--max-problems", str(PROBLEM_LIMIT).encode(), b"check",
            b"--format", report.encode(), *[e.encode() for e in extra], *arguments(root)]
    result = subprocess.run(args, cwd=root, input=STANDARD_INPUT, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def problems(grid_tool, root, *extra):
    """The problems of the same run, as check's own JSON lists them: (file bytes, line, column,
    severity, code, message)."""
    status, out, err = check(grid_tool, root, "json", *extra)
    listed = []
    for p in json.loads(out):
        name = p["file"].encode()
        if "fileBytes" in p:
            name = base64.b64decode(p["fileBytes"])
        listed.append((name, p["line"], p["column"], p["severity"], p["code"], p["message"]))
    return listed
