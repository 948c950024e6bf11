#!/usr/bin/env bash
# Times the whole quellon-grid process of convert (start, packs loaded, level or map read, map
# and tileset image or level written) for a full level, in each direction, and prints the
# figures it is held to: under 50 ms each.
#  - a level to a Tiled map (.tmj and .tmx), the tileset image already beside it as after the
#    first conversion;
#  - a Tiled map (.tmj and .tmx) to a level.
# usage: bench/gridTool/convertBench.sh [build folder]   (default: build; needs quellon-grid and
# the runtime tree built there, and hyperfine)
set -euo pipefail
source "$(dirname "$0")/setup.sh" "${1:-}"

mkdir "$work/levels"
awk -v dir="$work/levels" -v count=1 -f "$root/bench/gridTool/fullLevels.awk"
level="$work/levels/level0000.grid"
grid="$tool --data $runtime"
$grid check "$level"  # no output: the level is sound
for format in tmj tmx; do
  $grid convert "$level" "$work/level.$format"
  $grid convert "$work/level.$format" "$work/back.grid"
  cmp "$level" "$work/back.grid"  # the same level back
done

results=()
for format in tmj tmx; do
  echo "=== convert of a full level to .$format, the whole process (goal: under 50 ms) ==="
  hyperfine -N --warmup 5 --min-runs 50 --export-json "$work/to-$format.json" \
    -n "to .$format" "$grid convert $level $work/level.$format"
  echo "=== convert of a full level's .$format map back, the whole process (goal: under 50 ms) ==="
  hyperfine -N --warmup 5 --min-runs 50 --export-json "$work/from-$format.json" \
    -n "from .$format" "$grid convert $work/level.$format $work/back.grid"
  results+=("$work/to-$format.json" "$work/from-$format.json")
done

python3 - "${results[@]}" <<'PY'
import json, sys
for path in sys.argv[1:]:
    result = json.load(open(path))["results"][0]
    print(f"convert {result['command']}: mean {result['mean'] * 1000:.1f} ms, "
          f"max {result['max'] * 1000:.1f} ms (goal: under 50 ms)")
PY
