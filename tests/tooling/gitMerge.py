#!/usr/bin/env python3
"""Runs git's merges of levels with quellon-grid merge as the merge driver, set up as the README
says:

    .gitattributes:  *.grid merge=quellon
    git config merge.quellon.name 'Quellon levels, cell by cell'
    git config merge.quellon.driver 'quellon-grid merge %O %A %B --path %P'

Two designers edit one level on two branches; git merge, git rebase and git cherry-pick join
them, and git revert and git stash pop merge through the driver too. Edits of neighbouring cells, on which git's own line merge stops, merge cleanly; the same
cell changed two ways is a conflict that git reports (the path unmerged) while the file stays a
level that quellon-grid check and show read as the editor does, check naming each conflicting
cell (merge-conflict); a shift of the whole level on one branch carries the other's edits along;
levels added on both branches merge, a level deleted on one branch and edited on the other is
git's own conflict; a version that is no level leaves git its conflict.

usage: gitMerge.py --grid-tool <quellon-grid>
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from designerWorld import Failure, designer_env, run, write

ATTRIBUTES = "*.grid merge=quellon\n"
DRIVER_NAME = "Quellon levels, cell by cell"
DRIVER = "quellon-grid merge %O %A %B --path %P"
LEVEL = "levels/castle.grid"
ROWS, COLUMNS = 15, 20


def level_text(cells):
    """The saved form of a level given as {(row, column): (category, sub-category)}."""
    return "".join(f"{r} {c} {cat} {sub}\n" for (r, c), (cat, sub) in sorted(cells.items())
                   if cat != 0)


def edited(cells, **changes):
    """The cells with changes given as r3c4=(1, 0); (0, 0) empties the cell."""
    result = dict(cells)
    for key, brick in changes.items():
        row, column = (int(n) for n in re.fullmatch(r"r(\d+)c(\d+)", key).groups())
        result[(row, column)] = brick
    return {cell: brick for cell, brick in result.items() if brick[0] != 0}


def shifted(cells, rows):
    """The level after the editor's shift down (rows > 0) or up by that many rows: rows pushed
    off the edge are lost."""
    return {(r + rows, c): brick for (r, c), brick in cells.items() if 0 <= r + rows < ROWS}


# The common level: bricks in most rows, a silver brick (2:4, 2:5) in row 0 and a gold brick
# (2:6, 2:7) in row 9.
BASE = {
    (0, 0): (1, 0), (0, 5): (2, 4), (0, 6): (2, 5), (2, 2): (3, 0), (3, 2): (4, 7),
    (3, 3): (4, 7), (3, 4): (1, 1), (3, 5): (1, 2), (5, 10): (5, 0), (7, 7): (6, 1),
    (9, 11): (2, 6), (9, 12): (2, 7), (11, 1): (7, 1), (12, 15): (8, 0), (14, 19): (8, 3),
}


class Repository:
    """A repository of levels with the driver configured, the base level committed on main and
    a branch `theirs` made from it."""

    def __init__(self, path, env, base_files, driver=True):
        self.path, self.env = path, env
        os.makedirs(path)
        self.git("init", "-q", "-b", "main")
        if driver:
            write(os.path.join(path, ".gitattributes"), ATTRIBUTES)
            self.git("config", "merge.quellon.name", DRIVER_NAME)
            self.git("config", "merge.quellon.driver", DRIVER)
        for name, text in base_files.items():
            write(os.path.join(path, name), text)
        self.git("add", "-A")
        self.git("commit", "-q", "-m", "Base")
        self.git("branch", "theirs")

    def git(self, *args, check=True):
        return run(["git", *args], self.path, self.env, check=check)

    def commit(self, branch, files, message):
        """Commits on `branch` the files given as {name: text, or None to delete}."""
        self.git("switch", "-q", branch)
        for name, text in files.items():
            if text is None:
                self.git("rm", "-q", "--", name)
            else:
                write(os.path.join(self.path, name), text)
                self.git("add", "--", name)
        self.git("commit", "-q", "-m", message)

    def read(self, name=LEVEL):
        with open(os.path.join(self.path, name)) as f:
            return f.read()

    def unmerged(self):
        return self.git("diff", "--name-only", "--diff-filter=U").stdout.split()


def expect(problems, condition, what):
    if not condition:
        problems.append(what)


def two_branches(tmp, env, name, ours, theirs, base=BASE, driver=True):
    """A repository where main has `ours` and theirs has `theirs` of the level."""
    repo = Repository(os.path.join(tmp, name), env, {LEVEL: level_text(base)}, driver)
    repo.commit("theirs", {LEVEL: level_text(theirs)}, "Theirs")
    repo.commit("main", {LEVEL: level_text(ours)}, "Ours")
    return repo


def clean_join(tmp, env, name, ours, theirs, merged, base=BASE):
    """git merge, git rebase and git cherry-pick of theirs onto ours, each a new repository:
    clean, the level as expected. The problems found."""
    problems = []
    ways = {
        "merge": ["merge", "-q", "--no-edit", "theirs"],
        "rebase": ["rebase", "-q", "main", "theirs"],
        "cherry-pick": ["cherry-pick", "theirs"],
    }
    for way, args in ways.items():
        repo = two_branches(tmp, env, f"{name}-{way}", ours, theirs, base)
        result = repo.git(*args, check=False)
        expect(problems, result.returncode == 0,
               f"git {way} ended with {result.returncode}:\n{result.stdout}")
        expect(problems, repo.unmerged() == [], f"git {way} left {repo.unmerged()} unmerged")
        expect(problems, repo.read() == level_text(merged),
               f"git {way} made:\n{repo.read()}instead of:\n{level_text(merged)}")
    return problems


def conflicted(tmp, env, name, ours, theirs, conflicts, shown, base=BASE):
    """git merge of theirs into ours: a conflict git reports, the file a level that show and
    check read, check naming each of `conflicts` ((row, column) pairs) as merge-conflict and
    the level showing `shown`. The problems found."""
    problems = []
    repo = two_branches(tmp, env, name, ours, theirs, base)
    result = repo.git("merge", "--no-edit", "theirs", check=False)
    expect(problems, result.returncode == 1,
           f"git merge ended with {result.returncode}, not 1 for a conflict:\n{result.stdout}")
    expect(problems, f"CONFLICT (content): Merge conflict in {LEVEL}" in result.stdout,
           f"git merge does not report the conflict:\n{result.stdout}")
    expect(problems, repo.unmerged() == [LEVEL], f"unmerged paths: {repo.unmerged()}")
    for row, column in conflicts:
        expect(problems, f"{LEVEL}: conflict at row {row}, column {column}: " in result.stdout,
               f"the driver does not list row {row}, column {column}:\n{result.stdout}")
    status = repo.git("status", "--porcelain", check=False).stdout
    expect(problems, f"UU {LEVEL}" in status, f"git status does not show it unmerged:\n{status}")
    show = run(["quellon-grid", "show", LEVEL], repo.path, env, check=False)
    expected_show = run(["quellon-grid", "show", "-"], repo.path, env, check=False,
                        stdin=_text_input(tmp, level_text(shown)))
    expect(problems, show.returncode == 0 and show.stdout == expected_show.stdout,
           f"show reads the merged level as:\n{show.stdout}instead of:\n{expected_show.stdout}")
    check = run(["quellon-grid", "check", "--format", "concise", LEVEL], repo.path, env,
                check=False)
    expect(problems, check.returncode == 1, f"check ended with {check.returncode}")
    named = re.findall(r"(?m)^levels/castle\.grid:\d+:\d+: error: .*\[merge-conflict\]$",
                       check.stdout)
    expect(problems, len(named) == len(conflicts),
           f"check names {len(named)} merge-conflict lines, not {len(conflicts)}:\n"
           f"{check.stdout}")
    for row, column in conflicts:
        expect(problems, any(f"row {row}, column {column}" in line for line in named),
               f"check does not name row {row}, column {column}:\n{check.stdout}")
    other = [line for line in check.stdout.splitlines()
             if ": error: " in line and "[merge-conflict]" not in line]
    expect(problems, other == [], f"check finds other errors: {other}")
    return problems


def _text_input(tmp, text):
    path = os.path.join(tmp, "input.grid")
    write(path, text)
    return open(path)


def line_merge_stops(tmp, env):
    """git's own merge of lines, without the driver, stops on the neighbouring edits."""
    repo = two_branches(tmp, env, "no-driver", edited(BASE, r3c4=(1, 3)),
                        edited(BASE, r3c5=(8, 3)), driver=False)
    result = repo.git("merge", "--no-edit", "theirs", check=False)
    problems = []
    expect(problems, result.returncode == 1 and repo.unmerged() == [LEVEL],
           f"git's line merge did not stop on neighbouring cells:\n{result.stdout}")
    expect(problems, "<<<<<<<" in repo.read(), "no conflict markers in git's own merge")
    return problems


def revert_and_stash(tmp, env):
    """git revert of an older commit and git stash pop onto a newer one merge through the driver
    as well: each brings back or carries an edit beside another one."""
    problems = []
    repo = Repository(os.path.join(tmp, "revert"), env, {LEVEL: level_text(BASE)})
    repo.commit("main", {LEVEL: level_text(edited(BASE, r3c4=(1, 3)))}, "Gray brick")
    repo.commit("main", {LEVEL: level_text(edited(BASE, r3c4=(1, 3), r3c5=(8, 3)))}, "Lava")
    result = repo.git("revert", "--no-edit", "HEAD~1", check=False)
    expect(problems, result.returncode == 0 and repo.read() == level_text(edited(BASE, r3c5=(8, 3))),
           f"git revert made:\n{repo.read()}{result.stdout}")
    repo = Repository(os.path.join(tmp, "stash"), env, {LEVEL: level_text(BASE)})
    repo.commit("theirs", {LEVEL: level_text(edited(BASE, r3c5=(8, 3)))}, "Lava")
    repo.git("switch", "-q", "main")
    write(os.path.join(repo.path, LEVEL), level_text(edited(BASE, r3c4=(1, 3))))
    repo.git("stash", "-q")
    repo.git("merge", "-q", "--ff-only", "theirs")
    result = repo.git("stash", "pop", check=False)
    expect(problems, result.returncode == 0 and repo.unmerged() == [] and
           repo.read() == level_text(edited(BASE, r3c4=(1, 3), r3c5=(8, 3))),
           f"git stash pop made:\n{repo.read()}{result.stdout}")
    return problems


def added_and_deleted(tmp, env):
    problems = []
    # Added on both branches: git hands the driver an empty base.
    repo = Repository(os.path.join(tmp, "added"), env, {"levels/keep.grid": "0 0 1 0\n"})
    repo.commit("theirs", {LEVEL: level_text({(4, 4): (1, 0), (4, 5): (1, 1)})}, "Theirs adds")
    repo.commit("main", {LEVEL: level_text({(4, 4): (1, 0), (6, 6): (3, 0)})}, "Ours adds")
    result = repo.git("merge", "--no-edit", "theirs", check=False)
    expect(problems, result.returncode == 0 and repo.unmerged() == [],
           f"a level added on both branches did not merge:\n{result.stdout}")
    expect(problems, repo.read() == "4 4 1 0\n4 5 1 1\n6 6 3 0\n",
           f"a level added on both branches merged as:\n{repo.read()}")
    # Added on both branches, the same cell two ways.
    repo = Repository(os.path.join(tmp, "added-twice"), env, {"levels/keep.grid": "0 0 1 0\n"})
    repo.commit("theirs", {LEVEL: "4 4 1 1\n"}, "Theirs adds")
    repo.commit("main", {LEVEL: "4 4 1 0\n"}, "Ours adds")
    result = repo.git("merge", "--no-edit", "theirs", check=False)
    expect(problems, result.returncode == 1 and repo.unmerged() == [LEVEL],
           f"a level added two ways on both branches is no conflict:\n{result.stdout}")
    expect(problems, repo.read() == "4 4 1 0 <<< conflict: theirs 1 1\n",
           f"a level added two ways merged as:\n{repo.read()}")
    # Deleted on one branch: the other's edit is git's own conflict (modify/delete), the edited
    # version left in the working tree.
    repo = Repository(os.path.join(tmp, "deleted"), env, {LEVEL: level_text(BASE)})
    repo.commit("theirs", {LEVEL: None}, "Theirs deletes")
    repo.commit("main", {LEVEL: level_text(edited(BASE, r3c4=(1, 3)))}, "Ours edits")
    result = repo.git("merge", "--no-edit", "theirs", check=False)
    expect(problems, result.returncode == 1 and repo.unmerged() == [LEVEL],
           f"a level deleted on one branch and edited on the other:\n{result.stdout}")
    expect(problems, "CONFLICT (modify/delete)" in result.stdout,
           f"no modify/delete conflict:\n{result.stdout}")
    expect(problems, repo.read() == level_text(edited(BASE, r3c4=(1, 3))),
           "the edited level is not left in the working tree")
    # Deleted on one branch, untouched on the other: deleted.
    repo = Repository(os.path.join(tmp, "deleted-clean"), env,
                      {LEVEL: level_text(BASE), "levels/keep.grid": "0 0 1 0\n"})
    repo.commit("theirs", {LEVEL: None}, "Theirs deletes")
    repo.commit("main", {"levels/keep.grid": "0 0 1 1\n"}, "Ours edits another level")
    result = repo.git("merge", "--no-edit", "theirs", check=False)
    expect(problems, result.returncode == 0 and not os.path.exists(os.path.join(repo.path, LEVEL)),
           f"a level deleted on one branch is not deleted:\n{result.stdout}")
    return problems


def not_a_level(tmp, env):
    """Theirs holds text that is no level: the driver refuses it (status 2) and leaves ours as
    it was; git reports the path unmerged."""
    problems = []
    ours = level_text(edited(BASE, r3c4=(1, 3)))
    repo = Repository(os.path.join(tmp, "not-a-level"), env, {LEVEL: level_text(BASE)})
    repo.commit("theirs", {LEVEL: "Quellon castle, first sketch\n" + level_text(BASE)}, "Theirs")
    repo.commit("main", {LEVEL: ours}, "Ours")
    result = repo.git("merge", "--no-edit", "theirs", check=False)
    expect(problems, result.returncode == 1 and repo.unmerged() == [LEVEL],
           f"git merge of a version that is no level:\n{result.stdout}")
    expect(problems, f"{LEVEL} (theirs):1:1: error: " in result.stdout,
           f"the driver does not name theirs' line:\n{result.stdout}")
    expect(problems, "not merged, nothing written" in result.stdout,
           f"the driver does not say it wrote nothing:\n{result.stdout}")
    expect(problems, repo.read() == ours, f"ours was changed:\n{repo.read()}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grid-tool", required=True)
    args = parser.parse_args()
    if shutil.which("git") is None:
        print("FAIL: git is not installed (Debian package git)")
        return 1
    tmp = tempfile.mkdtemp(prefix="quellon-git-merge-")
    try:
        env = designer_env(tmp, args.grid_tool)
        neighbours = (edited(BASE, r3c4=(1, 3)), edited(BASE, r3c5=(8, 3)))
        down = shifted(BASE, 2)
        up = shifted(BASE, -3)
        cases = [
            ("git's own line merge stops on neighbouring cells", lambda: line_merge_stops(tmp, env)),
            ("neighbouring cells merge", lambda: clean_join(
                tmp, env, "neighbours", *neighbours,
                edited(BASE, r3c4=(1, 3), r3c5=(8, 3)))),
            ("edits all over the level merge", lambda: clean_join(
                tmp, env, "spread", edited(BASE, r0c0=(0, 0), r9c11=(2, 0), r9c12=(2, 1)),
                edited(BASE, r14c19=(1, 0), r5c9=(4, 7)),
                edited(BASE, r0c0=(0, 0), r9c11=(2, 0), r9c12=(2, 1), r14c19=(1, 0),
                       r5c9=(4, 7)))),
            ("the same cell two ways", lambda: conflicted(
                tmp, env, "same-cell", edited(BASE, r3c4=(1, 3)), edited(BASE, r3c4=(8, 3)),
                [(3, 4)], edited(BASE, r3c4=(1, 3)))),
            ("one half of a two-cell brick", lambda: conflicted(
                tmp, env, "half", edited(BASE, r0c5=(2, 6), r0c6=(2, 7)),
                edited(BASE, r0c6=(1, 0)), [(0, 5), (0, 6)],
                edited(BASE, r0c5=(2, 6), r0c6=(2, 7)))),
            ("ours shifts down, theirs edits", lambda: clean_join(
                tmp, env, "ours-down", down, edited(BASE, r7c7=(6, 2), r2c12=(1, 0)),
                edited(down, r9c7=(6, 2), r4c12=(1, 0)))),
            ("theirs shifts up, ours edits", lambda: clean_join(
                tmp, env, "theirs-up", edited(BASE, r7c7=(6, 2), r11c3=(1, 0)), up,
                edited(up, r4c7=(6, 2), r8c3=(1, 0)))),
            ("theirs shifts down, ours edits", lambda: clean_join(
                tmp, env, "theirs-down", edited(BASE, r5c10=(0, 0), r6c6=(2, 2), r6c7=(2, 3)),
                down, edited(down, r7c10=(0, 0), r8c6=(2, 2), r8c7=(2, 3)))),
            ("an edit pushed off the grid by a shift", lambda: conflicted(
                tmp, env, "pushed-off", down, edited(BASE, r14c19=(8, 1)), [(14, 19)], down)),
            ("git revert and git stash pop", lambda: revert_and_stash(tmp, env)),
            ("levels added and deleted", lambda: added_and_deleted(tmp, env)),
            ("a version that is no level", lambda: not_a_level(tmp, env)),
        ]
        failures = 0
        for name, case in cases:
            problems = case()
            if problems:
                failures += 1
                print(f"FAIL: {name}:\n  " + "\n  ".join(problems))
            else:
                print(f"{name}: as expected")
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
