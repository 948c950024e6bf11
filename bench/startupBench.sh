#!/usr/bin/env bash
# Start-up time of the editor against a bare toolkit frame of the same size that first asks SDL
# for the per-user folder, as the editor does, on a private headless X server (Xvfb): both
# programs are started alternately, each run timed from its fork to the moment the X server maps
# its window, and the script prints every pair and the median of the editor / bare frame ratios.
# The cpu columns give the processor time each program had used when its window was mapped, all
# its threads together: a steadier figure on a busy machine, but blind to work done in parallel
# (fontconfig is read in a thread of its own) and to the X server's share.
#
#   bench/startupBench.sh [BUILD_DIR [EDITOR]]
#
# BUILD_DIR defaults to build; EDITOR, the editor program to time, to BUILD_DIR/quellon-editor
# (give another build's editor to compare two versions; it still starts in BUILD_DIR/runtime).
# PAIRS sets the number of measured pairs (default 12); one unmeasured pair runs first. The
# build folder must be configured with the benchmarks on (the default with the tests); the
# script builds the four targets it needs. Needs xvfb-run (scripts/deps.sh installs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
editor=$(realpath "${2:-$build/quellon-editor}")
pairs=${PAIRS:-12}

if [ -z "${QUELLON_STARTUP_BENCH_INNER:-}" ]; then
  cmake --build "$build" --target quellon-editor quellon_art bareFrame startupTimer >/dev/null
  # A private server: no window manager (a window manager reparents the windows, and the map
  # of a top-level window would no longer reach the root window), and no desktop load.
  export QUELLON_STARTUP_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$build" "$editor"
fi

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

timer="$build/bench/startup/startupTimer"
bare="$build/bench/startup/bareFrame"
# Both start in the editor's runtime tree, where its textures and icons are.
cd "$build/runtime"

# Prints "WALL_MS CPU_MS" for one start; the program's own output goes to a file.
timeOne() {
  local title=$1 program=$2
  if ! "$timer" "$title" 30 "$program" 2>>"$tmp/programs.log"; then
    echo "startupBench: $program did not show its window; its output:" >&2
    cat "$tmp/programs.log" >&2
    exit 1
  fi
}

# Other work on the machine shows in the figures: say how busy it was.
echo "editor: $editor"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs"
timeOne wxEditor "$editor" >/dev/null
timeOne bareFrame "$bare" >/dev/null

printf '%4s %10s %10s %7s   %14s %14s %7s\n' pair "editor ms" "bare ms" ratio \
  "editor cpu ms" "bare cpu ms" ratio
: >"$tmp/runs"
for ((i = 1; i <= pairs; ++i)); do
  # Alternate which one starts first, so that a slow drift of the machine weighs on both.
  if ((i % 2)); then
    e=$(timeOne wxEditor "$editor")
    b=$(timeOne bareFrame "$bare")
  else
    b=$(timeOne bareFrame "$bare")
    e=$(timeOne wxEditor "$editor")
  fi
  echo "$e $b" | awk -v i="$i" '{ printf "%4d %10.1f %10.1f %7.3f   %14.1f %14.1f %7.3f\n",
    i, $1, $3, $1 / $3, $2, $4, $2 / $4 }'
  echo "$e $b" >>"$tmp/runs"
done

# Column N of the runs file, or the ratio of columns N and M, as a sorted list's median.
median() {
  awk -v n="$1" -v m="${2:-0}" '{ print m ? $n / $m : $n }' "$tmp/runs" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf 'median of %d pairs: editor %.1f ms, bare frame %.1f ms, cpu ratio %.3f\n' "$pairs" \
  "$(median 1)" "$(median 3)" "$(median 2 4)"
# The fastest start of each is the least disturbed by other work on the machine.
fastest() { awk -v n="$1" 'NR == 1 || $n < m { m = $n } END { print m }' "$tmp/runs"; }
printf 'fastest: editor %.1f ms, bare frame %.1f ms, ratio %.3f\n' "$(fastest 1)" "$(fastest 3)" \
  "$(awk -v e="$(fastest 1)" -v b="$(fastest 3)" 'BEGIN { print e / b }')"
printf 'median start-up ratio (editor / bare frame, time to the mapped window): %.3f\n' \
  "$(median 1 3)"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) after the runs"
