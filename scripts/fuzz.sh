#!/usr/bin/env bash
# Builds the grid reader fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time on a copy of the seed corpus. Exits non-zero when it finds a
# crash; skipped when clang++ is missing. FUZZ_SECONDS changes the run time (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: grid reader fuzzing skipped"
  exit 0
fi

out="$root/build-fuzz"
mkdir -p "$out"
# A reader buffer of 7 bytes puts numbers, blanks and line ends across buffer boundaries.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -DQUELLON_GRID_READ_CHUNK=7 -I"$root/src" "$root/fuzz/gridReaderFuzz.cpp" "$root"/src/data/*.cpp \
  -o "$out/gridReaderFuzz"

work="$out/corpus-work"
rm -rf "$work" "$out/artifacts"
mkdir -p "$work" "$out/artifacts"
cp "$root"/fuzz/corpus/* "$work/"

"$out/gridReaderFuzz" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -max_len=4096 \
  -dict="$root/fuzz/grid.dict" -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$work"
echo "Grid reader fuzzing: no crash found"
