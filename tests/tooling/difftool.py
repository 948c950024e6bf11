#!/usr/bin/env python3
"""Runs git difftool with quellon-grid diff as its tool, set up as a level designer sets it up:

    git config difftool.quellon.cmd 'quellon-grid diff -L "$MERGED" "$LOCAL" "$REMOTE"'

git hands the tool the versions of a level as temporary files (and /dev/null for a level added
or deleted); the tool's output and messages must name the level by its path in the repository,
never by one of those. The temporary files go below a folder of the test's own (TMPDIR), so that
any trace of them in the output is found.

usage: difftool.py --grid-tool <quellon-grid>
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from designerWorld import Failure, designer_env, git_repository, run, write

TOOL = 'quellon-grid diff -L "$MERGED" "$LOCAL" "$REMOTE"'

# The levels of the first commit, then what the second commit makes of them.
FIRST = {
    "levels/castle.grid": "0 0 1 0\n2 3 2 6\n2 4 2 7\n",
    "levels/my tower.grid": "5 5 3 0\n",
    "levels/gone.grid": "1 1 1 1\n",
    "levels/fixed.grid": "0 0 9 0\n",
}
SECOND = {
    "levels/castle.grid": "0 0 1 0\n2 3 2 4\n2 4 2 5\n",
    "levels/my tower.grid": "5 5 4 7\n",
    "levels/new.grid": "7 7 8 0\n",
    "levels/fixed.grid": "0 0 1 0\n",
}

# What git difftool is run with (after the commits), and lines its output must hold, in order.
# Standard error comes in the output too: a level's errors are named by its path as well.
CASES = [
    ("the working tree against the index", ["difftool"], [
        "--- levels/castle.grid",
        "+++ levels/castle.grid",
        "row 2, column 3: changed Silver brick -> Gold brick",
    ]),
    ("two commits, both sides temporary files", ["difftool", "HEAD~1", "HEAD", "--",
                                                 "levels/castle.grid", "levels/my tower.grid"], [
        "--- levels/castle.grid",
        "+++ levels/castle.grid",
        "row 2, column 3: changed Gold brick -> Silver brick",
        "--- levels/my tower.grid",
        "+++ levels/my tower.grid",
        "row 5, column 5: changed Bonus coin brick -> One up",
    ]),
    ("a level added: /dev/null before it", ["difftool", "HEAD~1", "HEAD", "--",
                                            "levels/new.grid"], [
        "--- levels/new.grid",
        "+++ levels/new.grid",
        "row 7, column 7: added Skull brick",
    ]),
    ("a level deleted: /dev/null after it", ["difftool", "HEAD~1", "HEAD", "--",
                                             "levels/gone.grid"], [
        "--- levels/gone.grid",
        "+++ levels/gone.grid",
        "row 1, column 1: removed Green brick",
    ]),
    ("the old version with an error", ["difftool", "HEAD~1", "HEAD", "--", "levels/fixed.grid"], [
        "levels/fixed.grid:1:",
        "[unknown-brick]",
    ]),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grid-tool", required=True)
    args = parser.parse_args()
    if shutil.which("git") is None:
        print("FAIL: git is not installed (Debian package git)")
        return 1

    tmp = tempfile.mkdtemp(prefix="quellon-difftool-")
    try:
        blobs = os.path.join(tmp, "blobs")
        os.makedirs(blobs)
        env = designer_env(tmp, args.grid_tool, TMPDIR=blobs)
        repo = os.path.join(tmp, "levels")
        git_repository(repo, env, FIRST)
        run(["git", "config", "difftool.quellon.cmd", TOOL], repo, env)
        run(["git", "config", "diff.tool", "quellon"], repo, env)
        run(["git", "config", "difftool.prompt", "false"], repo, env)
        run(["git", "rm", "-q", "--", "levels/gone.grid"], repo, env)
        for name, text in SECOND.items():
            write(os.path.join(repo, name), text)
        run(["git", "add", "--", *SECOND], repo, env)
        run(["git", "commit", "-q", "-m", "Second"], repo, env)
        # An unstaged change for the working tree's case: the castle back to gold.
        write(os.path.join(repo, "levels/castle.grid"), FIRST["levels/castle.grid"])

        failures = 0
        for name, git_args, lines in CASES:
            result = run(["git", *git_args], repo, env, check=False)
            output = result.stdout
            problems = []
            if result.returncode != 0:
                problems.append(f"status {result.returncode}")
            at = 0
            for line in lines:
                found = output.find(line, at)
                if found < 0:
                    problems.append(f"no {line!r} (in order)")
                else:
                    at = found + len(line)
            for trace in (blobs, "git-blob", "/dev/null", "/tmp/"):
                if trace in output:
                    problems.append(f"a temporary name {trace!r} in the output")
            if problems:
                print(f"FAIL: {name}: {'; '.join(problems)}:\n{output}")
                failures += 1
            else:
                print(f"{name}: the level named by its path")
        if failures:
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
