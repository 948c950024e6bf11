#!/usr/bin/env python3
"""quellon-grid fmt killed at each of its system calls, one run per call: strace, as Debian ships
it, kills the run with SIGKILL as it enters the Nth call of one kind (--inject=NAME:signal=KILL:
when=N), for every kind the run makes (but those that only map memory) and every N up to the
number of such calls. After each killed run every level holds its old bytes or its new ones,
whole, with its mode and attributes; the only other names in its folder are temporary files of
the levels (".NAME.tmp-" and eight letters); and a second run, not killed, ends with status 0,
every level in the saved form, and removes every temporary file the killed run left.

The levels are written in batches: the run is given a descriptor limit that leaves room for two
files a batch, so that kills land between batches too, and one level is named through a symbolic
link, which fmt rewrites on its own.

Then every rename of a run fails (--inject=renameat:error=EIO): fmt reports each level that it
could not rewrite in its place among the messages of the others, as if each level were written
before the next is read, and leaves every level as it was.

usage: fmtCrash.py --grid-tool <quellon-grid> --strace <strace>
"""

import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

# Untidy levels (reversed rows, a line of category 0) and one already in the saved form.
UNTIDY = {
    "levels/a.grid": "3 3 1 0\n0 0 1 1\n2 5 0 0\n",
    "levels/b.grid": "14 19 8 3\n0 5 2 4\n0 6 2 5\n",
    "levels/sub/c.grid": "9 9 3 0\n1 1 1 1\n",
    "levels/sub/d.grid": "5 5 4 7\n5 4 0 0\n2 2 1 2\n",
    "given.grid": "7 7 8 0\n6 6 1 0\n",
    "real/real.grid": "4 4 1 3\n1 0 1 0\n",
}
TIDY = {"levels/tidy.grid": "0 0 1 0\n"}
LINKS = {"link.grid": "real/real.grid"}
MODES = {"levels/b.grid": 0o600}
ATTRIBUTES = {"levels/sub/c.grid": (b"user.note", b"the cave")}
ARGS = ["fmt", "levels", "given.grid", "link.grid"]
# Descriptors for the run: the 32 that a batch leaves to the rest of the process, and four.
DESCRIPTORS = 36
# Calls that only map or unmap memory change nothing on the disk: a kill as one is entered
# leaves what a kill at the next call of another kind leaves. They are not killed at (the
# sanitizers' allocator makes thousands of them).
MEMORY_CALLS = {"brk", "mmap", "mremap", "munmap", "mprotect", "madvise"}


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def make_fixture(folder):
    for name, text in {**UNTIDY, **TIDY}.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    for name, mode in MODES.items():
        os.chmod(os.path.join(folder, name), mode)
    for name, (attribute, value) in ATTRIBUTES.items():
        os.setxattr(os.path.join(folder, name), attribute, value)
    for name, target in LINKS.items():
        os.symlink(target, os.path.join(folder, name))


def limit_descriptors():
    resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTORS, DESCRIPTORS))


def run(argv, cwd, limited=True):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=60,
                          preexec_fn=limit_descriptors if limited else None)


def temp_name_of(name):
    return re.compile(r"\." + re.escape(name) + r"\.tmp-[A-Za-z0-9]{8}")


def folder_names(folder):
    """Every name below the folder, as paths relative to it (folders end in '/')."""
    names = set()
    for root, dirs, files in os.walk(folder):
        relative = os.path.relpath(root, folder)
        for d in dirs:
            names.add(os.path.normpath(os.path.join(relative, d)) + "/")
        for f in files:
            names.add(os.path.normpath(os.path.join(relative, f)))
    return names


def fixture_names():
    names = set(UNTIDY) | set(TIDY) | set(LINKS)
    for name in list(names):
        parent = os.path.dirname(name)
        while parent:
            names.add(parent + "/")
            parent = os.path.dirname(parent)
    return names


def check_levels(folder, new, when):
    """Each level old or new, whole, with its mode and attributes; the names beside them only
    temporary files of theirs. Gives the counts of new levels and of temporary files."""
    renewed = 0
    for name, old in UNTIDY.items():
        path = os.path.join(folder, name)
        with open(path) as f:
            text = f.read()
        if text not in (old, new[name]):
            fail(f"{when}: {name} holds {text!r}, neither its old bytes nor its new ones")
        renewed += text == new[name]
        if name in MODES and os.stat(path).st_mode & 0o7777 != MODES[name]:
            fail(f"{when}: {name} lost its mode")
        if name in ATTRIBUTES:
            attribute, value = ATTRIBUTES[name]
            if os.getxattr(path, attribute) != value:
                fail(f"{when}: {name} lost its attribute {attribute.decode()}")
    for name, text in TIDY.items():
        with open(os.path.join(folder, name)) as f:
            if f.read() != text:
                fail(f"{when}: {name}, already tidy, was changed")
    for name, target in LINKS.items():
        if os.readlink(os.path.join(folder, name)) != target:
            fail(f"{when}: the link {name} was replaced")
    temps = 0
    expected = fixture_names()
    for name in folder_names(folder) - expected:
        base = os.path.basename(name)
        sibling = os.path.join(os.path.dirname(name), "")
        owners = [n for n in UNTIDY if os.path.join(os.path.dirname(n), "") == sibling and
                  temp_name_of(os.path.basename(n)).fullmatch(base)]
        if not owners:
            fail(f"{when}: {name} is left in the folder, and it is no level's temporary file")
        temps += 1
    return renewed, temps


def syscall_counts(tool, strace, fixture, work):
    """The system calls of a whole run and how many of each it makes."""
    copy = os.path.join(work, "counted")
    shutil.copytree(fixture, copy, symlinks=True)
    counts = os.path.join(work, "counts")
    result = run([strace, "-f", "-c", "-U", "name,calls", "-o", counts, tool, *ARGS], copy)
    if result.returncode != 0:
        fail(f"the counted run ended with {result.returncode}: {result.stdout}")
    calls = {}
    with open(counts) as f:
        for line in f:
            fields = line.split()
            # The exec that starts the program is strace's own, not the run's.
            if (len(fields) == 2 and fields[1].isdigit()
                    and fields[0] not in {"total", "execve", *MEMORY_CALLS}):
                calls[fields[0]] = int(fields[1])
    shutil.rmtree(copy)
    if "renameat" not in calls and "rename" not in calls:
        fail(f"the run renames nothing: {sorted(calls)}")
    return calls


# Levels given in this order to a run whose every rename fails, and what it says.
FAILING = [("a.grid", "3 3 1 0\n0 0 1 1\n"), ("broken.grid", "15 0 1 0\n"),
           ("b.grid", "2 2 1 0\n1 1 1 1\n")]
FAILING_MESSAGES = """\
a.grid: error: cannot rewrite it: Error: couldn't open 'a.grid' file in order to save a grid of \
quellon.
broken.grid:1:1: error: row 15 is outside the grid (rows 0 to 14) [outside-grid]
    1 | 15 0 1 0
      | ^~
broken.grid: error: has errors: not rewritten; run quellon-grid check broken.grid and fix them \
first
b.grid: error: cannot rewrite it: Error: couldn't open 'b.grid' file in order to save a grid of \
quellon.
"""


def check_failing_renames(tool, strace, work):
    folder = os.path.join(work, "failing")
    os.makedirs(folder)
    for name, text in FAILING:
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    result = subprocess.run([strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat",
                             "-e", "inject=renameat:error=EIO", tool, "fmt",
                             *[name for name, _ in FAILING]], cwd=folder,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    if result.returncode != 2 or result.stderr != FAILING_MESSAGES or result.stdout:
        fail(f"fmt with every rename failing ended with {result.returncode} and said:\n"
             f"{result.stderr}{result.stdout}\ninstead of:\n{FAILING_MESSAGES}")
    for name, text in FAILING:
        with open(os.path.join(folder, name)) as f:
            if f.read() != text:
                fail(f"fmt with every rename failing changed {name}")
    if sorted(os.listdir(folder)) != sorted(name for name, _ in FAILING):
        fail(f"fmt with every rename failing left {sorted(os.listdir(folder))}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grid-tool", required=True)
    parser.add_argument("--strace", required=True)
    args = parser.parse_args()
    tool = os.path.abspath(args.grid_tool)
    # LeakSanitizer cannot run under ptrace: a sanitizer build's runs keep the rest of its checks.
    # A sanitizer build's runtime makes three times the calls (pipes and writes of its own), each
    # run slower: there a kill at every third call of each kind, the sanitizers checking the
    # runs that sweep up after them; the build without them is killed at every call.
    stride = 1
    if "ASAN_OPTIONS" in os.environ:
        os.environ["ASAN_OPTIONS"] += ":detect_leaks=0"
        stride = 3

    with tempfile.TemporaryDirectory() as work:
        fixture = os.path.join(work, "fixture")
        make_fixture(fixture)
        # The new bytes: what a whole run leaves.
        reference = os.path.join(work, "reference")
        shutil.copytree(fixture, reference, symlinks=True)
        result = run([tool, *ARGS], reference)
        if result.returncode != 0:
            fail(f"fmt ended with {result.returncode}: {result.stdout}")
        new = {}
        for name in UNTIDY:
            with open(os.path.join(reference, name)) as f:
                new[name] = f.read()
            if new[name] == UNTIDY[name]:
                fail(f"{name} is not rewritten by fmt")
        check_levels(reference, new, "a whole run")

        calls = syscall_counts(tool, args.strace, fixture, work)
        killed_runs = mixed = with_temps = 0
        for name, count in sorted(calls.items()):
            for n in range(1, count + 1, stride):
                when = f"killed at {name} #{n}"
                copy = os.path.join(work, "run")
                shutil.copytree(fixture, copy, symlinks=True)
                result = run([args.strace, "-f", "-qq", "-o", "/dev/null", "-e", f"trace={name}",
                              "-e", f"inject={name}:signal=KILL:when={n}", tool, *ARGS], copy)
                if result.returncode not in (-9, 128 + 9):
                    fail(f"{when}: the run was not killed ({result.returncode}): "
                         f"{result.stdout}")
                killed_runs += 1
                renewed, temps = check_levels(copy, new, when)
                mixed += 0 < renewed < len(UNTIDY)
                with_temps += temps > 0
                again = run([tool, *ARGS], copy, limited=False)
                if again.returncode != 0:
                    fail(f"{when}: the next run ended with {again.returncode}: {again.stdout}")
                renewed, temps = check_levels(copy, new, f"{when}, then run again")
                if renewed != len(UNTIDY) or temps != 0:
                    fail(f"{when}, then run again: {len(UNTIDY) - renewed} levels not rewritten, "
                         f"{temps} temporary files left")
                shutil.rmtree(copy)
        # The kills fell inside the writing, not only before or after it.
        if mixed == 0 or with_temps == 0:
            fail(f"no kill left some levels new and others old ({mixed}) or a temporary file "
                 f"({with_temps}) in {killed_runs} runs")
        print(f"{killed_runs} runs killed at each of {len(calls)} kinds of system call: each "
              f"level old or new; {mixed} left some levels new, {with_temps} left temporary "
              "files, all swept by the next run")
        check_failing_renames(tool, args.strace, work)
        print("with every rename failing, each level reported in its place and left as it was")


if __name__ == "__main__":
    main()
