#!/usr/bin/env python3
"""Runs two builds of quellon-grid over one table of invocations and lists what differs.

    tools/compareBuilds.py OLD-PROGRAM NEW-PROGRAM [--data RUNTIME-TREE] [--only SUBSTRING]

Each invocation runs in a fresh copy of one fixture tree (levels with every problem code, names
that are not UTF-8, folders, Tiled maps), once per program, with the same runtime tree. Its
standard output, standard error, exit status and every file it leaves in the tree are compared
byte for byte; each difference is printed with the first lines that differ. The exit status is 0
when nothing differs, 1 otherwise.
"""

import argparse
import difflib
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

# Levels, one per file; names as in the tree.
LEVELS = {
    "good.grid": b"0 0 1 0\n0 5 2 4\n0 6 2 5\n3 3 5 1\n",
    "messy.grid": b"3 3 1 0\n0 0 1 1\n",
    "warned.grid": b"0 0 1 0\n0 0 1 1\n2 7 0 0\n",
    "unknown.grid": b"0 0 9 0\n1 1 1 9\n",
    "broken.grid": b"0 3 2 6\n4 19 2 4\n5 0 2 5\n",
    "refused.grid": b"0 0 1 0\nbad\n0 0 -1 0\n+x 1 1 1\n99999999999999999999999 0 1 0\n",
    "outside.grid": b"15 0 1 0\n0 25 1 0\n15 25 1 0\n",
    "annotated.grid": b"0 0 1 0 a note\n",
    "cr.grid": b"14 0 1 0\r3 4 1 0\r",
    "bom.grid": b"\xef\xbb\xbf0 0 1 0\n",
    "empty.grid": b"",
    "blank.grid": b"\n\n",
    "tabs.grid": b"0\t0\t1\t0\n1 1 1 1\t\tx\n",
    "binary.grid": b"\x00\x01\x02\xff\xfe\n\x1b[31m red\n",
    "spaced name.grid": b"1 1 1 1\n",
    "caf\u00e9.grid": b"2 2 3 0\n",
    "folder/a.grid": b"0 0 1 0\n",
    "folder/b.grid": b"0 0 9 9\nx\n",
    "folder/deeper/c.grid": b"7 7 4 0\n",
    "full.grid": b"".join(b"%d %d 1 %d\n" % (r, c, (r + c) % 4) for r in range(15) for c in range(20)),
}
# A name that is not UTF-8.
RAW_NAME = b"latin\xe9.grid"

TMJ = None  # made by converting good.grid with the old program


def many_problems():
    return b"".join(b"x%d\n" % i for i in range(200))


def make_tree(root):
    for name, data in LEVELS.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with open(os.path.join(os.fsencode(root), RAW_NAME), "wb") as f:
        f.write(b"0 0 9 0\n")
    with open(os.path.join(root, "many.grid"), "wb") as f:
        f.write(many_problems())
    os.makedirs(os.path.join(root, "out"), exist_ok=True)
    os.makedirs(os.path.join(root, "tiled"), exist_ok=True)


ALL = ["good.grid", "messy.grid", "warned.grid", "unknown.grid", "broken.grid", "refused.grid",
       "outside.grid", "annotated.grid", "cr.grid", "bom.grid", "empty.grid", "blank.grid",
       "tabs.grid", "binary.grid", "spaced name.grid", "caf\u00e9.grid", "many.grid", "folder",
       "missing.grid", "full.grid"]

# (label, arguments, standard input or None). Paths are relative to the tree.
INVOCATIONS = [
    ("help", ["--help"], None),
    ("help all", ["--help-all"], None),
    ("version", ["--version"], None),
    ("no command", [], None),
    ("unknown command", ["frobnicate"], None),
    ("unknown option", ["check", "--frob", "good.grid"], None),
    ("bad format", ["check", "--format", "xml", "good.grid"], None),
    ("bad max-problems", ["--max-problems", "abc", "check", "good.grid"], None),
]
for command in ["check", "render", "info", "fmt", "diff", "show", "bricks", "thumbnail", "gallery",
                "convert", "tiled-setup"]:
    INVOCATIONS.append((command + " help", [command, "--help"], None))
    INVOCATIONS.append((command + " bare", [command], None))
for fmt in ["text", "concise", "json"]:
    INVOCATIONS.append(("check all " + fmt, ["check", "--format", fmt] + ALL, None))
    INVOCATIONS.append(("check stdin " + fmt, ["check", "--format", fmt, "-"],
                        LEVELS["refused.grid"]))
    INVOCATIONS.append(("check raw name " + fmt, ["check", "--format", fmt, RAW_NAME], None))
    INVOCATIONS.append(("check limit 1 " + fmt, ["--max-problems", "1", "check", "--format", fmt]
                        + ALL, None))
    INVOCATIONS.append(("check limit 0 " + fmt, ["--max-problems", "0", "check", "--format", fmt,
                                                 "many.grid", "refused.grid"], None))
INVOCATIONS += [
    ("check strict", ["check", "--strict", "warned.grid", "good.grid"], None),
    ("check quiet", ["check", "-q", "warned.grid", "refused.grid"], None),
    ("check colour", ["--color", "always", "check", "refused.grid", "warned.grid", "unknown.grid"],
     None),
    ("check good", ["check", "good.grid", "full.grid"], None),
    ("check folder", ["check", "folder"], None),
    ("check missing tree", ["--data", "/nonexistent", "check", "good.grid"], None),
    ("info text", ["info"] + ALL, None),
    ("info json", ["info", "--format", "json"] + ALL, None),
    ("info colour", ["--color", "always", "info", "unknown.grid", "refused.grid"], None),
    ("show each", None, None),  # expanded below
    ("bricks", ["bricks"], None),
    ("bricks json", ["bricks", "--format", "json"], None),
    ("diff text", ["diff", "good.grid", "messy.grid"], None),
    ("diff same", ["diff", "good.grid", "good.grid"], None),
    ("diff json", ["diff", "--format", "json", "good.grid", "broken.grid"], None),
    ("diff labels", ["diff", "-L", "a", "-L", "b", "good.grid", "full.grid"], None),
    ("diff null", ["diff", "/dev/null", "good.grid"], None),
    ("diff errors", ["diff", "refused.grid", "good.grid"], None),
    ("diff picture", ["diff", "-o", "out/d.png", "good.grid", "full.grid"], None),
    ("render", ["render", "good.grid", "-o", "out/r.png"], None),
    ("render errors", ["render", "unknown.grid", "-o", "out/u.png"], None),
    ("render refused", ["render", "refused.grid", "-o", "out/x.png"], None),
    ("render stdout", ["render", "good.grid", "-o", "-"], None),
    ("thumbnail 64", ["thumbnail", "-s", "64", "full.grid", "out/t.png"], None),
    ("thumbnail 128 stdin", ["thumbnail", "-s", "128", "-", "-"], LEVELS["full.grid"]),
    ("thumbnail bad size", ["thumbnail", "-s", "0", "full.grid", "out/t.png"], None),
    ("gallery", ["gallery", "-o", "out/g.html"] + [a for a in ALL if a != "missing.grid"], None),
    ("gallery only problems", ["gallery", "--only-problems", "-o", "out/g.html", "folder",
                               "warned.grid"], None),
    ("gallery stdin refused", ["gallery", "-o", "out/g.html", "-"], None),
    ("fmt check", ["fmt", "--check"] + ALL, None),
    ("fmt diff", ["fmt", "--diff"] + ALL, None),
    ("fmt rewrite", ["fmt"] + ALL, None),
    ("fmt stdin", ["fmt", "-"], LEVELS["messy.grid"]),
    ("convert tmj", ["convert", "good.grid", "tiled/good.tmj"], None),
    ("convert tmx", ["convert", "full.grid", "tiled/full.tmx"], None),
    ("convert refused", ["convert", "unknown.grid", "tiled/u.tmj"], None),
    ("convert stdout", ["convert", "--to", "tmj", "good.grid", "-"], None),
    ("convert round trip", None, None),  # expanded below
    ("convert no format", ["convert", "good.grid", "-"], None),
    ("tiled-setup", ["tiled-setup", "tiled"], None),
    ("complete bash", ["--generate", "complete-bash"], None),
    ("complete zsh", ["--generate", "complete-zsh"], None),
]


def expand():
    out = []
    for label, args, stdin in INVOCATIONS:
        if label == "show each":
            for name in ALL:
                out.append(("show " + name, ["show", name], None))
        elif label == "convert round trip":
            out.append(("convert back", ["convert", "tiled/good.tmj", "out/back.grid"], None))
        else:
            out.append((label, args, stdin))
    return out


def snapshot(root):
    files = {}
    for folder, _, names in os.walk(os.fsencode(root)):
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, os.fsencode(root))
            if os.path.islink(path):
                files[rel] = b"link:" + os.readlink(path)
            else:
                with open(path, "rb") as f:
                    files[rel] = hashlib.sha256(f.read()).hexdigest().encode()
    return files


def run(program, data, label, args, stdin, base):
    work = tempfile.mkdtemp(prefix="compare-")
    root = os.path.join(work, "tree")
    shutil.copytree(base, root, symlinks=True)
    if label == "convert back":
        subprocess.run([program, "--data", data, "convert", "good.grid", "tiled/good.tmj"],
                       cwd=root, capture_output=True)
    before = snapshot(root)
    command = [program] + (["--data", data] if args and args[0] not in ("--data",) else []) + args
    env = dict(os.environ, NO_COLOR="", LC_ALL="C.UTF-8", COLUMNS="100")
    env.pop("CLICOLOR_FORCE", None)
    result = subprocess.run(command, cwd=root, input=stdin, capture_output=True, env=env,
                            timeout=120)
    after = snapshot(root)
    written = {k: v for k, v in after.items() if before.get(k) != v}
    removed = sorted(k for k in before if k not in after)
    shutil.rmtree(work)
    return result.returncode, result.stdout, result.stderr, written, removed


def show_difference(what, old, new):
    old_lines = old.decode("utf-8", "backslashreplace").splitlines()
    new_lines = new.decode("utf-8", "backslashreplace").splitlines()
    diff = list(difflib.unified_diff(old_lines, new_lines, "old", "new", n=1, lineterm=""))
    print("  %s differs:" % what)
    for line in diff[2:40]:
        print("    " + line)
    if len(diff) > 40:
        print("    ... (%d more lines)" % (len(diff) - 40))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--data", help="runtime tree for both (default: beside NEW)")
    parser.add_argument("--only", default="")
    options = parser.parse_args()
    old = os.path.abspath(options.old)
    new = os.path.abspath(options.new)
    data = os.path.abspath(options.data or os.path.join(os.path.dirname(new), "runtime"))
    base = tempfile.mkdtemp(prefix="compare-base-")
    make_tree(base)
    differing = 0
    invocations = [i for i in expand() if options.only in i[0]]
    for label, args, stdin in invocations:
        a = run(old, data, label, args, stdin, base)
        b = run(new, data, label, args, stdin, base)
        if a == b:
            continue
        differing += 1
        print("%s: %s" % (label, " ".join(os.fsdecode(x) for x in args)))
        if a[0] != b[0]:
            print("  status %d -> %d" % (a[0], b[0]))
        for index, what in ((1, "stdout"), (2, "stderr")):
            if a[index] != b[index]:
                show_difference(what, a[index], b[index])
        if a[3] != b[3] or a[4] != b[4]:
            names = sorted(set(a[3]) | set(b[3]))
            for name in names:
                if a[3].get(name) != b[3].get(name):
                    print("  file %s differs" % os.fsdecode(name))
            if a[4] != b[4]:
                print("  removed files differ")
    shutil.rmtree(base)
    print("%d of %d invocations differ" % (differing, len(invocations)))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
