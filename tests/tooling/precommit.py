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


class Failure(Exception):
    pass


def run(args, cwd, env, check=True):
    result = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=120)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(args)} in {cwd} ended with {result.returncode}:\n"
                      f"{result.stdout}")
    return result


def git_repository(path, env, files):
    os.makedirs(path)
    run(["git", "init", "-q", "-b", "main"], path, env)
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(path, name)), exist_ok=True)
        with open(os.path.join(path, name), "w") as f:
            f.write(text)
    run(["git", "add", "--", *files], path, env)
    run(["git", "commit", "-q", "-m", "Files"], path, env)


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
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        tool_dir = os.path.dirname(os.path.abspath(args.grid_tool))
        env = {
            "PATH": tool_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
            "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
            "GIT_CONFIG_NOSYSTEM": "1",
            "GIT_AUTHOR_NAME": "Level designer",
            "GIT_AUTHOR_EMAIL": "designer@quellon.example",
            "GIT_COMMITTER_NAME": "Level designer",
            "GIT_COMMITTER_EMAIL": "designer@quellon.example",
            "LC_ALL": "C.UTF-8",
        }
        if shutil.which("quellon-grid", path=env["PATH"]) != os.path.join(tool_dir,
                                                                          "quellon-grid"):
            raise Failure(f"the built quellon-grid is not first on the PATH: {env['PATH']}")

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
