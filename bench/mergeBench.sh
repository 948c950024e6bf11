#!/usr/bin/env bash
# Times quellon-grid merge, the whole process as git runs it as a merge driver, on two full levels
# that change every one of the 300 cells of their base, each in another way (300 conflicts, the
# most it ever writes and reports), side by side with git merge-file, git's own line merge, on
# the same three files. Each writes the merged file over OURS, which is put back before each run.
# Prints the medians of at least 9 runs each and their ratio.
# usage: bench/mergeBench.sh [build folder]   (default: build; needs quellon-grid and the
# runtime tree built there, hyperfine and git)
set -euo pipefail
source "$(dirname "$0")/gridTool/setup.sh" "${1:-}"
command -v git >/dev/null || { echo "git is missing" >&2; exit 2; }

awk -v dir="$work" -v count=3 -f "$root/bench/gridTool/fullLevels.awk"
base="$work/level0000.grid"
ours="$work/level0001.grid"
theirs="$work/level0002.grid"
cp "$ours" "$work/ours.grid"

echo "=== merge of two full levels, every cell changed two ways: quellon-grid merge vs git merge-file ==="
# Both end with status 1 (conflicts), the expected one.
hyperfine -N -i --warmup 3 --min-runs 15 --export-json "$work/merge.json" \
  --prepare "cp $ours $work/ours.grid" \
  -n "quellon-grid merge" "$tool --data $runtime merge $base $work/ours.grid $theirs --path castle.grid" \
  -n "git merge-file" "git merge-file $work/ours.grid $base $theirs"
python3 - "$work/merge.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
merge, git = runs["quellon-grid merge"], runs["git merge-file"]
print(f"quellon-grid merge median {merge['median'] * 1000:.2f} ms ({len(merge['times'])} runs), "
      f"git merge-file median {git['median'] * 1000:.2f} ms ({len(git['times'])} runs): "
      f"ratio {merge['median'] / git['median']:.2f}")
PY
