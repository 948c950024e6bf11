#!/usr/bin/env python3
"""Runs the repository's pre-commit hook quellon-grid-check the way a repository of levels uses
it: pre-commit try-repo on a copy of the hook file in a git repository of its own, from a
repository of levels, offline, with the built quellon-grid first on the PATH. The hook passes no
--data: quellon-grid finds the build's runtime tree beside itself. A commit of many levels gets
one summary line, however pre-commit would batch the files.

usage: precommit.py --hooks <.pre-commit-hooks.yaml> --grid-tool <quellon-grid>
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from designerWorld import Failure, designer_env, git_repository, run, write

GOOD = "0 0 1 0\n0 5 2 4\n0 6 2 5\n14 19 8 3\n"
BAD = "0 0 1 0\n15 0 1 0\n"

# The files handed to the hook, the status pre-commit must end with and a pattern its output
# must hold (a problem's line may give its column after the line number).
CASES = [
    (["good.grid"], 0, r"Passed"),
    (["bad.grid"], 1, r"(?m)^bad\.grid:2:(\d+:)? error: "),
    (["good.grid", "levels/deep/bad.grid"], 1, r"(?m)^levels/deep/bad\.grid:2:(\d+:)? error: "),
    # Only level files go to the hook.
    (["notes.txt"], 0, r"\(no files to check\)Skipped"),
]

# A line of a level quoted under its problem, as the text form shows it: the hook's concise
# form gives each problem one line.
QUOTED = re.compile(r"(?m)^ *\d* \| ")

# check's summary line: "no problems in 3 files", "2 errors and 1 warning in 2 of 3 files".
SUMMARY = re.compile(r"^(no problems|\d+ errors?( and \d+ warnings?)?|\d+ warnings?) in "
                     r"(\d+ of )?\d+ files?$", re.M)

# A commit of many levels with long names: more files than pre-commit puts in one batch when it
# runs batches side by side (it makes as many as the machine has processors), yet names short
# enough together for one command line (pre-commit's bound is 128 KiB), which only one run of
# the hook can sum up. Every tenth level has an error.
MANY = 200
LONG = "a level whose name is long enough to fill the command line of the hook quickly"


def many_levels():
    return {f"commit/{i:03d} {LONG}.grid": BAD if i % 10 == 0 else GOOD for i in range(MANY)}


def summaries(hook_repo, levels, env):
    """The summary lines of the hook over the staged levels, as a commit runs it."""
    result = run(["pre-commit", "try-repo", hook_repo, "quellon-grid-check"], levels, env,
                 check=False)
    if result.returncode != 1:
        raise Failure(f"the staged levels: status {result.returncode}, expected 1:\n"
                      f"{result.stdout}")
    return [m.group(0) for m in SUMMARY.finditer(result.stdout)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hooks", required=True)
    parser.add_argument("--grid-tool", required=True)
    args = parser.parse_args()
    if shutil.which("pre-commit") is None:
        print("FAIL: pre-commit is not installed (Debian package pre-commit)")
        return 1

    tmp = tempfile.mkdtemp(prefix="quellon-precommit-")
    try:
        env = designer_env(tmp, args.grid_tool)

        with open(args.hooks) as f:
            hooks = f.read()
        hook_repo = os.path.join(tmp, "hooks")
        git_repository(hook_repo, env, {".pre-commit-hooks.yaml": hooks})
        levels = os.path.join(tmp, "levels")
        git_repository(levels, env, {"good.grid": GOOD, "bad.grid": BAD,
                                     "levels/deep/bad.grid": BAD, "notes.txt": "not a level\n"})

        failures = 0
        for files, status, output in CASES:
            result = run(["pre-commit", "try-repo", hook_repo, "quellon-grid-check", "--files",
                          *files], levels, env, check=False)
            if (result.returncode != status or not re.search(output, result.stdout) or
                    QUOTED.search(result.stdout)):
                print(f"FAIL: files {files}: status {result.returncode}, expected {status} "
                      f"and output matching {output!r}, one line per problem:\n"
                      f"{result.stdout}")
                failures += 1
            else:
                print(f"files {files}: status {status}, output matches {output!r}")

        many = many_levels()
        for name, text in many.items():
            write(os.path.join(levels, name), text)
        run(["git", "add", "--", *many], levels, env)
        expected = f"{MANY // 10} errors in {MANY // 10} of {MANY} files"
        found = summaries(hook_repo, levels, env)
        if found != [expected]:
            print(f"FAIL: {MANY} staged levels: summaries {found}, expected [{expected!r}]")
            failures += 1
        else:
            print(f"{MANY} staged levels: one summary, {expected!r}")
        # The same hook allowed to run in parallel batches sums up each batch: the case above
        # shows the fault it is there for, on a machine with more than one processor.
        if (os.cpu_count() or 1) > 1:
            parallel = os.path.join(tmp, "parallel hooks")
            git_repository(parallel, env, {".pre-commit-hooks.yaml": re.sub(
                r"(?m)^\s*require_serial:.*\n", "", hooks)})
            batched = summaries(parallel, levels, env)
            if len(batched) < 2:
                print(f"FAIL: the hook without require_serial gave {batched}: {MANY} levels no "
                      f"longer make pre-commit batch them")
                failures += 1
            else:
                print(f"without require_serial: {len(batched)} summaries")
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
