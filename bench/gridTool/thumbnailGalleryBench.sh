#!/usr/bin/env bash
# Times the whole quellon-grid process (start, packs loaded and decoded, levels read, pictures
# drawn and encoded, output written) for the two figures it is held to, and prints them:
#  - thumbnail -s 256 of a full level, as a file manager runs it: under 50 ms;
#  - gallery of a folder of 200 full levels: under 2 s.
# usage: bench/gridTool/thumbnailGalleryBench.sh [build folder]   (default: build; needs
# quellon-grid and the runtime tree built there, and hyperfine)
set -euo pipefail
source "$(dirname "$0")/setup.sh" "${1:-}"

mkdir "$work/levels"
awk -v dir="$work/levels" -v count=200 -f "$root/bench/gridTool/fullLevels.awk"
level="$work/levels/level0000.grid"
"$tool" --data "$runtime" check "$work"/levels/*.grid  # no output: every file is sound

echo "=== thumbnail -s 256 of a full level, the whole process (goal: under 50 ms) ==="
hyperfine -N --warmup 5 --min-runs 50 --export-json "$work/thumbnail.json" \
  -n "quellon-grid thumbnail -s 256" \
  "$tool --data $runtime thumbnail -s 256 $level $work/thumbnail.png"

echo "=== gallery of 200 full levels, the whole process (goal: under 2 s) ==="
hyperfine -N --warmup 1 --min-runs 5 --export-json "$work/gallery.json" \
  -n "quellon-grid gallery" "$tool --data $runtime gallery $work/levels -o $work/gallery.html"

python3 - "$work/thumbnail.json" "$work/gallery.json" "$work/gallery.html" <<'PY'
import json, os, sys
thumbnail = json.load(open(sys.argv[1]))["results"][0]
gallery = json.load(open(sys.argv[2]))["results"][0]
print(f"thumbnail: mean {thumbnail['mean'] * 1000:.1f} ms, max {thumbnail['max'] * 1000:.1f} ms "
      f"(goal: under 50 ms)")
print(f"gallery of 200 levels: mean {gallery['mean']:.2f} s, max {gallery['max']:.2f} s "
      f"(goal: under 2 s); page {os.path.getsize(sys.argv[3]) / 1e6:.1f} MB")
PY
