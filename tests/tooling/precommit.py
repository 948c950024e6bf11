#!/usr/bin/env python3
"""Runs the repository's pre-commit hook quellon-grid-check the way a repository of levels uses
it: pre-commit try-repo on a copy of the hook file in a git repository of its own, from a
repository of levels, offline, with the built quellon-grid first on the PATH. The hook passes no
--data: quellon-grid finds the build's runtime tree beside itself.

usage: precommit.py --hooks <.pre-commit-hooks.yaml> --grid-tool <quellon-grid>
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from designerWorld import Failure, designer_env, git_repository, run

GOOD = "0 0 1 0\n0 5 2 4\n0 6 2 5\n14 19 8 3\n"
BAD = "0 0 1 0\n15 0 1 0\n"

# The files handed to the hook, the status pre-commit must end with and a piece of its output.
CASES = [
    (["good.grid"], 0, "Passed"),
    (["bad.grid"], 1, "bad.grid:2: error: "),
    (["good.grid", "levels/deep/bad.grid"], 1, "levels/deep/bad.grid:2: error: "),
    # Only level files go to the hook.
    (["notes.txt"], 0, "(no files to check)Skipped"),
]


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
            if result.returncode != status or output not in result.stdout:
                print(f"FAIL: files {files}: status {result.returncode}, expected {status} "
                      f"and output holding {output!r}:\n{result.stdout}")
                failures += 1
            else:
                print(f"files {files}: status {status}, output holds {output!r}")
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
