#!/usr/bin/env bash
# Times quellon-grid against the figures it is held to, and prints them:
#  - check over 1,000 full-grid level files, named one by one and given as their folder, side by
#    side with wc -l over the same files, in one hyperfine run; the ratio should stay within 1.5;
#  - the peak memory of every command that reads a level, fed a 1 TB sparse file, 200 MB of one
#    line repeated and a million blank lines: under 32 MiB each;
#  - render of a full grid with the packs loaded, in-process (gridToolBench, Google Benchmark),
#    which should stay under 20 ms; and the whole render command, start-up and PNG file included;
#  - diff of two full levels that differ in nearly every entry, packs loaded, in-process (in the
#    same gridToolBench run): under 5 ms without the picture and under 20 ms with it (PNG file
#    written); and the whole diff command.
# usage: bench/gridToolBench.sh [build folder]   (default: build; needs quellon-grid,
# gridToolBench and the runtime tree built there, and hyperfine)
set -euo pipefail
source "$(dirname "$0")/gridTool/setup.sh" "${1:-}" gridToolBench

mkdir "$work/levels"
awk -v dir="$work/levels" -v count=1000 -f "$root/bench/gridTool/fullLevels.awk"
files=("$work"/levels/*.grid)
"$tool" --data "$runtime" check --quiet "${files[@]}"  # no output: every file is sound

echo "=== check over ${#files[@]} full-grid files vs wc -l ==="
hyperfine -N --warmup 5 --min-runs 30 --export-json "$work/check.json" \
  -n "quellon-grid check" "$tool --data $runtime check ${files[*]}" \
  -n "quellon-grid check FOLDER" "$tool --data $runtime check $work/levels" \
  -n "wc -l" "wc -l ${files[*]}"
python3 - "$work/check.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
wc = runs["wc -l"]["mean"]
for name in ("quellon-grid check", "quellon-grid check FOLDER"):
    check = runs[name]["mean"]
    print(f"{name} {check * 1000:.2f} ms, wc -l {wc * 1000:.2f} ms: ratio {check / wc:.2f} "
          "(goal: within 1.5)")
PY

echo "=== peak memory on hostile levels (goal: under 32 MiB each) ==="
truncate -s 1T "$work/huge.grid"
awk 'BEGIN { for (i = 0; i < 26214400; i++) print "0 0 1 0" }' > "$work/again.grid"
awk 'BEGIN { for (i = 0; i < 1000000; i++) print "" }' > "$work/blank.grid"
python3 - "$tool" "$runtime" "$work" <<'PY'
import os, resource, subprocess, sys, time
tool, runtime, work = sys.argv[1:]
levels = {"1 TB sparse": "huge.grid", "200 MB of one line": "again.grid",
          "a million blank lines": "blank.grid"}
commands = {"check": ["check"], "check --format json": ["check", "--format", "json"],
            "show": ["show"], "info": ["info"], "fmt --check": ["fmt", "--check"],
            "render": ["render", "-o", os.path.join(work, "out.png")],
            "diff": ["diff", os.path.join(work, "blank.grid")]}
for level, name in levels.items():
    for command, args in commands.items():
        path = os.path.join(work, name)
        argv = [tool, "--data", runtime] + args[:1] + [path] + args[1:]
        if command == "diff":
            argv = [tool, "--data", runtime, "diff", args[1], path]
        start = time.monotonic()
        # A fresh child each time: its own peak, read from wait4.
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        print(f"{level:>22} {command:<20} peak {usage.ru_maxrss / 1024:6.1f} MiB "
              f"{seconds * 1000:7.0f} ms status {os.waitstatus_to_exitcode(status)}")
PY

echo "=== render of a full grid, and diff of two full levels, packs loaded (in-process) ==="
"$build/gridToolBench" --benchmark_min_time=1

echo "=== the whole render command: start, load and decode the packs, draw, write the PNG ==="
hyperfine -N --warmup 3 --min-runs 30 \
  -n "quellon-grid render" "$tool --data $runtime render ${files[0]} -o $work/level.png"

echo "=== the whole diff command of two full levels, without and with the picture ==="
# Exit status 1 (the levels differ) is the expected one.
hyperfine -N -i --warmup 3 --min-runs 30 \
  -n "quellon-grid diff" "$tool --data $runtime diff ${files[0]} ${files[1]}" \
  -n "quellon-grid diff -o" "$tool --data $runtime diff ${files[0]} ${files[1]} -o $work/diff.png"

echo "=== render of a full level with sixteen 16384 x 16384 images in the tree (goal: under 100 ms) ==="
# A copy of the runtime tree whose first sixteen brick images are flat 16384 x 16384 PNG files
# (about 0.8 MB each): the tool reads their headers and never decodes them.
cp -r "$runtime" "$work/huge-tree"
python3 - "$work/huge.png" <<'PY'
import struct, sys, zlib
side = 16384
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
compressor = zlib.compressobj(9)
row = b"\0" * (1 + 3 * side)
idat = b"".join(compressor.compress(row) for _ in range(side)) + compressor.flush()
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
PY
find "$work/huge-tree/data/textures/editor/bricks" -name '*.png' | sort | head -16 |
  while read -r image; do cp "$work/huge.png" "$image"; done
hyperfine -N -i --warmup 3 --min-runs 20 \
  -n "quellon-grid render, 16 huge images" \
  "$tool --data $work/huge-tree render ${files[0]} -o $work/huge-level.png"
