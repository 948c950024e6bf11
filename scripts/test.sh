#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and runs every test headless:
# once in the build the Debian package is made from (Release, Debian's build flags, the
# benchmark programs compiled too), then the libFuzzer targets (fuzz/, built with clang in
# build-fuzz), then once more under AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are
# errors here. Last it packs that first build as the Debian package, checks the package
# (lintian, appstreamcli, desktop-file-validate, man) and, as root, installs it, runs the
# installed editor and purges it again. The time and CPU time of every stage is printed at the
# end.
#   FUZZ_SECONDS   the fuzzing time, shared by all fuzz targets (default 60; .ci/run gives 300)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
root_dir=$root
source "$root/scripts/debian-build.sh"
# What the build writes and the package takes in gets Debian's permissions, whoever runs this.
umask 022

declare -a summary=()
# Sets cpu_now to the CPU seconds (user, then system) of the finished child processes of this
# shell; called in the shell itself, since a subshell starts from zero.
children_cpu() {
  local user system
  times >"$tmp/times"
  { read -r _ _ && read -r user system; } <"$tmp/times"
  cpu_now=$(awk -v u="$user" -v s="$system" 'function sec(t, m) { m = t; sub(/m.*/, "", m);
    sub(/^[0-9]+m/, "", t); sub(/s$/, "", t); return m * 60 + t }
    BEGIN { printf "%.1f %.1f\n", sec(u), sec(s) }')
}
# stage NAME COMMAND...: runs the command and records its wall time and CPU time.
stage() {
  local name=$1 start=$SECONDS before
  shift
  echo "=== $name ==="
  children_cpu
  before=$cpu_now
  "$@"
  children_cpu
  summary+=("$(awk -v n="$name" -v w=$((SECONDS - start)) -v b="$before" -v a="$cpu_now" \
    'BEGIN { split(b, x, " "); split(a, y, " ");
      printf "%-40s %5d s wall %7.1f s user %6.1f s sys", n, w, y[1] - x[1], y[2] - x[2] }')")
  echo "--- $name: ${summary[-1]#"$name"}"
}
print_summary() {
  echo "=== Stage times ==="
  printf '%s\n' "${summary[@]}"
}

tmp=$(mktemp -d)
finish() {
  local status=$?
  print_summary
  if [ "$status" -ne 0 ]; then echo "FAILED (status $status)"; fi
  rm -rf "$tmp"
}
trap finish EXIT
start_all=$SECONDS
stage "Dependencies" bash "$root/scripts/deps.sh"

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
jobs=$(nproc)

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DBUILD_TESTING=ON -DQUELLON_WERROR=ON \
    -DQUELLON_BENCHMARKS=OFF "$@"
  cmake --build "$dir" -j "$jobs"
}
# The build that ships: tested here, then packed. The benchmark programs are compiled with it
# (not run), and their scripts read by bash, so that neither breaks unseen.
shipped_build() {
  debian_configure "$root/build" -DBUILD_TESTING=ON -DQUELLON_WERROR=ON -DQUELLON_BENCHMARKS=ON
  cmake --build "$root/build" -j "$jobs"
  local script
  for script in "$root"/bench/*.sh "$root"/bench/*/*.sh; do bash -n "$script"; done
}
# Most tests wait on the X server or on a program they start: one more test than cores keeps
# the processors busy.
run_tests() {
  xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$1" --output-on-failure -j "$((jobs + 1))"
}

# Runs every fuzz target of the build folder from a copy of its seed corpus for an equal share of
# the fuzzing time; fails on the first crash or broken check. Each target's output goes to
# fuzz/NAME.log in the build folder: only its final figures are printed, or on a failure the
# end of the log, which holds the report and names the input that failed.
run_fuzzers() {
  local dir=$1 total=${FUZZ_SECONDS:-60} count each name exe corpus dict work log
  count=$(grep -c . "$dir/fuzzers.txt")
  each=$((total / count))
  if [ "$each" -lt 1 ]; then each=1; fi
  while IFS=$'\t' read -r name exe corpus dict; do
    work="$dir/fuzz/$name-corpus"
    log="$dir/fuzz/$name.log"
    rm -rf "$work" "$dir/fuzz/$name-artifacts"
    mkdir -p "$work" "$dir/fuzz/$name-artifacts"
    cp "$corpus"/* "$work/"
    local options=(-max_total_time="$each" -timeout=10 -max_len=4096 -print_final_stats=1
      -artifact_prefix="$dir/fuzz/$name-artifacts/")
    if [ "$dict" != "-" ]; then options+=(-dict="$dict"); fi
    echo "--- $name: $each s from $corpus"
    if ! "$exe" "${options[@]}" "$work" >"$log" 2>&1; then
      tail -n 100 "$log"
      echo "--- $name: FAILED (the whole output is in $log)"
      return 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb):' "$log"
    echo "--- $name: no crash found"
  done <"$dir/fuzzers.txt"
}

fuzz_stage() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: fuzzing skipped"
    return 0
  fi
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DBUILD_TESTING=OFF \
    -DQUELLON_WERROR=ON -DQUELLON_BENCHMARKS=OFF -DQUELLON_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
  cmake --build "$root/build-fuzz" -j "$jobs" --target quellon_fuzzers
  run_fuzzers "$root/build-fuzz"
}

format_check() {
  find "$root/src" "$root/tests" "$root/tools" "$root/bench" "$root/fuzz" \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
}

package_stage() {
  debian_pack "$root/build"
}
package_test() {
  local deb
  deb=$(ls "$root"/build/quellon-editor_*.deb)
  xvfb-run -a -s "-screen 0 1600x1200x24" \
    python3 "$root/tests/e2e/package.py" --deb "$deb" --artifacts "$root/build/package-artifacts"
}

stage "Formatting" format_check
stage "Shipped build: compile" shipped_build
stage "Shipped build: tests" run_tests "$root/build"
stage "Fuzzing: compile and run" fuzz_stage

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The sanitizer build keeps line tables only (-g1: what a sanitizer's stack trace names).
# Unoptimised, it spends its time parsing headers: precompiled ones pay there (a sixth of its
# compile time), where in the optimised builds they do not.
stage "Sanitizer build: compile" configure_and_build "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DQUELLON_SANITIZE=ON -DQUELLON_PCH=ON
stage "Sanitizer build: tests" run_tests "$root/build-asan"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

stage "Debian package: build" package_stage
stage "Debian package: checks and install test" package_test
summary+=("$(printf '%-40s %5d s wall' "Total" $((SECONDS - start_all)))")
