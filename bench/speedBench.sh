#!/usr/bin/env bash
# quellon-grid's speed figures, each the ratio of two medians: quellon-grid against the program a
# user would compare it with, on the same files, the two run in turn (tool, anchor, anchor, tool,
# ...) so that a change in the machine's load falls on both alike:
#  - fmt rewriting 4,000 untidy small files, against GNU sed -i over the same files (a temporary
#    file renamed over each, never flushed to the disk); the files are made afresh before every
#    run of either;
#  - check of 1,000 full levels, against wc -l over them;
#  - gallery of the same 1,000 levels, against check of them;
#  - show of one full level, as git's textconv runs it, against diff -u of two levels;
#  - check --format concise of one full level, as the pre-commit hook runs it, against the same;
#  - thumbnail -s 128 of one full level, the whole process, against gdk-pixbuf-thumbnailer -s 128
#    scaling that level's picture, already drawn by render (package libgdk-pixbuf2.0-bin; the
#    figure is skipped without it).
# The full levels are bench/gridTool/fullLevels.awk's (every cell filled, generic bricks on even
# rows, two-cell bricks on odd ones); the untidy files hold eight bricks each in reverse order
# with a line of category 0, which fmt drops. Everything is made in a temporary folder, removed
# at exit. Each figure gives the medians of wall-clock time and of processor time (user and
# system); the goal is read against the wall-clock ratio. It then prints what every run pays
# before its command starts: the shared objects loaded, the dynamic linker's relocations and,
# with valgrind, the instructions of --version, show, check and thumbnail (callgrind's count,
# the same on a busy machine).
#
# usage: bench/speedBench.sh [build folder]   (default: build; needs quellon-grid and the runtime
# tree built there, GNU sed, wc, diff and python3). RUNS sets the measured runs of each program
# per figure (default 11, at least 9); each figure starts with two unmeasured runs of each. ONLY
# keeps the figures whose name holds that text ("one level", "gallery").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/quellon-grid"
runtime="$build/runtime"
for f in "$tool" "$runtime/data/textures/texturesPacksConfigurations/editorPackList.txt"; do
  [ -e "$f" ] || { echo "missing $f: build quellon-grid and quellon_art first" >&2; exit 2; }
done
runs=${RUNS:-11}
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 9 ]; then
  echo "RUNS must be a number of at least 9, not '$runs'" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/levels"
awk -v dir="$work/levels" -v count=1000 -f "$root/bench/gridTool/fullLevels.awk"
# 4,000 small files, none in the saved form: row-major order reversed, a category 0 line.
mkdir "$work/untidy"
awk -v dir="$work/untidy" 'BEGIN {
  for (i = 0; i < 4000; i++) {
    file = sprintf("%s/small%04d.grid", dir, i)
    for (k = 7; k >= 0; k--) printf "%d %d 1 %d\n", (i + k) % 15, (3 * k + i) % 20, k % 4 > file
    printf "%d %d 0 0\n", i % 15, 19 > file
    close(file)
  }
}'

python3 - "$tool" "$work" "$runs" "${ONLY:-}" <<'PY'
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

tool, work, runs, only = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
os.chdir(work)
levels = sorted(os.path.join("levels", name) for name in os.listdir("levels"))
untidy = sorted(os.path.join("untidy", name) for name in os.listdir("untidy"))
one, other = levels[0], levels[1]


def first_line(argv):
    try:
        result = subprocess.run(argv, capture_output=True, text=True)
        return (result.stdout or result.stderr).splitlines()[0]
    except (OSError, IndexError):
        return "?"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def fresh_untidy():
    # A new copy for every run: fmt and sed -i both rewrite what they are given.
    shutil.rmtree("fmt", ignore_errors=True)
    shutil.copytree("untidy", "fmt")


fmt_files = [os.path.join("fmt", os.path.basename(f)) for f in untidy]
null = os.open(os.devnull, os.O_RDWR)
actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
           (os.POSIX_SPAWN_DUP2, null, 2)]


def run_once(argv, expected):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter_ns() - start) / 1e6
    status = os.waitstatus_to_exitcode(status)
    if status != expected:
        result = subprocess.run(argv, capture_output=True, text=True)
        sys.exit(f"{' '.join(argv[:6])}... ended with {status}, not {expected}: "
                 f"{result.stderr.strip()[:500]}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3


# fmt's figure depends on it: a flush to the disk costs nothing on tmpfs.
filesystem = subprocess.run(["findmnt", "-no", "FSTYPE", "-T", work], capture_output=True,
                            text=True).stdout.strip() or "?"
print(f"machine: {os.cpu_count()} cores, load average {load()} at the start; "
      f"work folder on {filesystem}")
print(f"quellon-grid: {tool} ({first_line([tool, '--version'])}); "
      f"{first_line(['sed', '--version'])}; {first_line(['wc', '--version'])}; "
      f"{first_line(['diff', '--version'])}")
print(f"{runs} measured runs of each program per figure, taken in turn; medians in ms "
      "(wall clock, then processor time)\n")

thumbnailer = shutil.which("gdk-pixbuf-thumbnailer")
sed = shutil.which("sed")
if thumbnailer:
    subprocess.run([tool, "render", one, "-o", "level.png"], check=True)

figures = [
    ("fmt of 4,000 untidy small files", "sed -i", 1.5,
     [tool, "fmt", *fmt_files], 0, [sed, "-i", "s/  */ /g", *fmt_files], 0, fresh_untidy),
    ("check of 1,000 full levels", "wc -l", 1.5,
     [tool, "check", *levels], 0, [shutil.which("wc"), "-l", *levels], 0, None),
    ("gallery of 1,000 full levels", "check", 20,
     [tool, "gallery", "levels", "-o", "page.html"], 0, [tool, "check", "levels"], 0, None),
    ("show of one level (git's textconv)", "diff -u", 2,
     [tool, "show", one], 0, [shutil.which("diff"), "-u", one, other], 1, None),
    ("check of one level (pre-commit hook)", "diff -u", 3,
     [tool, "check", "--format", "concise", one], 0, [shutil.which("diff"), "-u", one, other], 1,
     None),
    ("thumbnail -s 128 (whole process)", "gdk-pixbuf-thumbnailer -s 128", 1.0,
     [tool, "thumbnail", "-s", "128", one, "thumb.png"], 0,
     [thumbnailer, "-s", "128", "level.png", "thumb-gdk.png"] if thumbnailer else None, 0, None),
]

summary = []
for name, anchor, goal, ours, ours_status, theirs, theirs_status, prepare in figures:
    if only not in name:
        continue
    if theirs is None or theirs[0] is None:
        missing = anchor.split()[0]
        line = f"{name}: skipped: {missing} missing"
        if missing == "gdk-pixbuf-thumbnailer":
            line += " (Debian package libgdk-pixbuf2.0-bin)"
        print(line)
        summary.append(line)
        continue
    times = {"ours": [], "theirs": []}
    for index in range(2 + runs):
        order = [("ours", ours, ours_status), ("theirs", theirs, theirs_status)]
        if index % 2:
            order.reverse()
        for side, argv, expected in order:
            if prepare:
                prepare()
            measured = run_once(argv, expected)
            if index >= 2:
                times[side].append(measured)
    wall = {side: statistics.median(t[0] for t in times[side]) for side in times}
    cpu = {side: statistics.median(t[1] for t in times[side]) for side in times}
    ratio = wall["ours"] / wall["theirs"]
    verdict = "met" if ratio <= goal else "NOT met"
    print(f"{name}:\n  quellon-grid {wall['ours']:9.2f} ms (cpu {cpu['ours']:8.2f})   "
          f"{anchor} {wall['theirs']:9.2f} ms (cpu {cpu['theirs']:8.2f})\n"
          f"  ratio {ratio:.2f}x (cpu {cpu['ours'] / cpu['theirs']:.2f}x); goal <= {goal:g}x: "
          f"{verdict}")
    summary.append(f"{name:<40} {ratio:7.2f}x  (goal <= {goal:g}x against {anchor}: {verdict})")

print(f"\nload average {load()} at the end")
print("\n=== summary: quellon-grid / anchor, medians of wall-clock time ===")
for line in summary:
    print(line)

print("\n=== what every run pays before its command ===")
valgrind = shutil.which("valgrind")
if not valgrind:
    print("instructions: skipped: valgrind missing")
for label, argv in [("--version", [tool, "--version"]), ("show", [tool, "show", one]),
                    ("check", [tool, "check", one]),
                    ("thumbnail", [tool, "thumbnail", "-s", "128", one, "thumb.png"])]:
    traced = subprocess.run(argv, capture_output=True, text=True,
                            env=dict(os.environ, LD_DEBUG="files,statistics"))
    objects = len(re.findall(r"generating link map", traced.stderr))
    relocations = re.findall(r"final number of relocations: (\d+)", traced.stderr)
    line = (f"{label:<10} shared objects loaded {objects:3d}, relocations "
            f"{relocations[-1] if relocations else '?':>5}")
    if valgrind:
        counted = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                  *argv], capture_output=True, text=True)
        count = re.search(r"Collected : (\d+)", counted.stderr)
        line += f", instructions {int(count.group(1)) / 1e6:6.2f} M" if count else ""
    print(line)
PY
