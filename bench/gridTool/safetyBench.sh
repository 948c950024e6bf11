#!/usr/bin/env bash
# Prints the figures quellon-grid is held to on the worst inputs its bounds allow (no pass or
# fail):
#  - peak memory of render, thumbnail, diff -o and gallery on the worst art tree (one 1024 x 1024
#    PNG listed on all 8,192 image lines the packs may have, and levels whose 300 cells use 300 of
#    them), and of gallery on the largest folders (100,000 small levels; 5,000 full levels):
#    goal under 64 MiB each. Each run is capped at 4 GiB of address space, so that a run past
#    any bound fails instead of taking the machine's memory;
#  - fmt of 16,000 unformatted level files in one folder, against wc -l over the same files:
#    goal within 2x.
# usage: bench/gridTool/safetyBench.sh [build folder]   (default: build; needs quellon-grid and
# the runtime tree built there, python3 and hyperfine; takes several minutes)
set -euo pipefail
source "$(dirname "$0")/setup.sh" "${1:-}"

# Runs a command (stdout discarded) and prints its peak resident memory, time and status, with
# the first line of its error output when it failed.
cat >"$work/peak.py" <<'PY'
import os, resource, sys, time
name, command = sys.argv[1], sys.argv[2:]
cap = 4 << 30
errors = os.path.join(os.path.dirname(sys.argv[0]), "errors")
start = time.monotonic()
pid = os.fork()
if pid == 0:
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    out = os.open(os.devnull, os.O_WRONLY)
    err = os.open(errors, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(out, 1)
    os.dup2(err, 2)
    os.execv(command[0], command)
_, status, usage = os.wait4(pid, 0)
seconds = time.monotonic() - start
code = os.waitstatus_to_exitcode(status)
line = f"{name}: peak {usage.ru_maxrss / 1024:.1f} MiB, {seconds:.2f} s, status {code}"
if code not in (0, 1):
    with open(errors, errors="replace") as f:
        line += " (" + f.readline().strip() + ")"
print(line)
PY
peak() { python3 "$work/peak.py" "$@"; }

# --- The worst art tree ---------------------------------------------------------------------
tree="$work/worst"
mkdir -p "$tree/data/textures/texturesPacksConfigurations" "$tree/data/textures/editor/bricks"
python3 - "$tree/data/textures/editor/bricks/big.png" <<'PY'
import struct, sys, zlib
size = 1024
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes((x * 7 + y * 3) & 0xff for x in range(size)) * 4 for y in range(size))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY
# 32 packs of 256 lines: 8,192 image lines. Category 2 (the two-cell bricks, whose halves must
# pair) is left empty, so that the levels have no errors and every command draws them.
packs=33 lines=256
for ((p = 1; p <= packs; p++)); do
  echo "worst$p.txt" >>"$tree/data/textures/texturesPacksConfigurations/editorPackList.txt"
  if ((p == 2)); then : >"$tree/data/textures/editor/worst$p.txt"; continue; fi
  for ((l = 0; l < lines; l++)); do echo "data/textures/editor/bricks/big.png"; done \
    >"$tree/data/textures/editor/worst$p.txt"
done
mkdir "$work/worstLevels"
for variant in 0 1; do
  awk -v variant=$variant 'BEGIN {
    for (i = 0; i < 300; i++) {
      category = 1 + i % 32
      if (category >= 2) category++
      printf "%d %d %d %d\n", int(i / 20), i % 20, category, (int(i / 32) + variant) % 10
    }
  }' >"$work/worstLevels/worst$variant.grid"
done
worst="$work/worstLevels/worst0.grid"
echo "=== worst art tree: one $(stat -c %s "$tree/data/textures/editor/bricks/big.png")-byte 1024 x 1024 PNG on 8,192 lines (goal: under 64 MiB each) ==="
peak "render" "$tool" --data "$tree" render "$worst" -o "$work/render.png"
peak "thumbnail -s 256" "$tool" --data "$tree" thumbnail -s 256 "$worst" "$work/thumbnail.png"
peak "diff -o" "$tool" --data "$tree" diff "$worst" "$work/worstLevels/worst1.grid" -o "$work/diff.png"
peak "gallery" "$tool" --data "$tree" gallery "$work/worstLevels" -o "$work/worst.html"

# --- The largest folders --------------------------------------------------------------------
echo "=== the largest folders (goal: under 64 MiB each) ==="
mkdir "$work/small"
awk -v dir="$work/small" 'BEGIN {
  for (i = 0; i < 100000; i++) {
    file = sprintf("%s/level%06d.grid", dir, i)
    printf "%d %d 1 %d\n", i % 15, int(i / 15) % 20, i % 4 > file
    close(file)
  }
}'
peak "gallery of 100,000 small levels" "$tool" --data "$runtime" gallery "$work/small" -o "$work/small.html"
echo "  page: $(($(stat -c %s "$work/small.html") / 1048576)) MiB"
rm -rf "$work/small" "$work/small.html"
mkdir "$work/full"
awk -v dir="$work/full" -v count=5000 -f "$root/bench/gridTool/fullLevels.awk"
peak "gallery of 5,000 full levels" "$tool" --data "$runtime" gallery "$work/full" -o "$work/full.html"
echo "  page: $(($(stat -c %s "$work/full.html") / 1048576)) MiB"
rm -rf "$work/full" "$work/full.html"

# --- fmt of a large folder ------------------------------------------------------------------
echo "=== fmt of 16,000 unformatted files in one folder against wc -l (goal: within 2x) ==="
mkdir "$work/unformatted"
awk -v dir="$work/unformatted" 'BEGIN {
  for (i = 0; i < 16000; i++) {
    file = sprintf("%s/level%05d.grid", dir, i)
    # Cells listed bottom row first: not the saved form, which lists them top row first.
    printf "%d %d 1 %d\n%d %d 1 0\n0 0 1 1\n", 14, i % 20, i % 4, 7, (i + 3) % 20 > file
    close(file)
  }
}'
echo "  files not in the saved form: $({ "$tool" --data "$runtime" fmt --check "$work/unformatted" || true; } | wc -l)"
hyperfine --runs 3 --export-json "$work/fmt.json" \
  --prepare "rm -rf $work/fmt && cp -a $work/unformatted $work/fmt" \
  -n "quellon-grid fmt" "$tool --data $runtime fmt $work/fmt" \
  -n "wc -l" "wc -l $work/fmt/*.grid >/dev/null"
python3 - "$work/fmt.json" <<'PY'
import json, sys
fmt, wc = json.load(open(sys.argv[1]))["results"]
print(f"fmt: mean {fmt['mean']:.2f} s; wc -l: mean {wc['mean']:.2f} s; "
      f"ratio {fmt['mean'] / wc['mean']:.1f}x (goal: within 2x)")
PY
