#!/usr/bin/env bash
# Times quellon-grid against the figures it is held to, and prints them:
#  - check over 1,000 full-grid level files, side by side with wc -l over the same files, in one
#    hyperfine run; the ratio should stay within 3;
#  - render of a full grid with the packs loaded, in-process (gridToolBench, Google Benchmark),
#    which should stay under 20 ms; and the whole render command, start-up and PNG file included;
#  - diff of two full levels that differ in nearly every entry, packs loaded, in-process (in the
#    same gridToolBench run): under 5 ms without the picture and under 20 ms with it (PNG file
#    written); and the whole diff command.
# usage: bench/gridToolBench.sh [build folder]   (default: build; needs quellon-grid,
# gridToolBench and the runtime tree built there, and hyperfine)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/quellon-grid"
runtime="$build/runtime"
for f in "$tool" "$build/gridToolBench" "$runtime/data/textures/texturesPacksConfigurations/editorPackList.txt"; do
  [ -e "$f" ] || { echo "missing $f: build quellon-grid, gridToolBench and quellon_art first" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/deps.sh installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1,000 levels with every one of the 300 cells filled: generic bricks on even rows, whole rich
# (two-cell) bricks on odd rows, varied from file to file. None has a problem.
mkdir "$work/levels"
awk -v dir="$work/levels" 'BEGIN {
  for (i = 0; i < 1000; i++) {
    file = sprintf("%s/level%04d.grid", dir, i)
    for (row = 0; row < 15; row++)
      for (column = 0; column < 20; column++) {
        if (row % 2 == 0) printf "%d %d 1 %d\n", row, column, (i + row + column) % 4 > file
        else printf "%d %d 2 %d\n", row, column, 2 * ((int(column / 2) + i) % 4) + column % 2 > file
      }
    close(file)
  }
}'
files=("$work"/levels/*.grid)
"$tool" --data "$runtime" check "${files[@]}"  # no output: every file is sound

echo "=== check over ${#files[@]} full-grid files vs wc -l ==="
hyperfine -N --warmup 5 --min-runs 30 --export-json "$work/check.json" \
  -n "quellon-grid check" "$tool --data $runtime check ${files[*]}" \
  -n "wc -l" "wc -l ${files[*]}"
python3 - "$work/check.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
check, wc = runs["quellon-grid check"]["mean"], runs["wc -l"]["mean"]
print(f"check {check * 1000:.2f} ms, wc -l {wc * 1000:.2f} ms: ratio {check / wc:.2f} (goal: within 3)")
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
