#!/bin/bash
# What the kept fuzz corpora reach: builds the libFuzzer targets with clang's source-based
# coverage (in a build folder of its own), runs each target once over its committed seed corpus
# (-runs=0: no fuzzing), merges the profiles and prints the line coverage of the units the map
# targets are for, and of every unit when FILES is "all".
#
# Usage: fuzz/coverage.sh [BUILD [FILES]]
#   BUILD  the build folder (default: build-coverage beside fuzz/)
#   FILES  source files to report, relative to the source tree, separated by spaces (default:
#          the map reader, convert and the confined open), or "all"
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-coverage}
files=${2:-src/gridTool/tiledMap.cpp src/gridTool/tiledJson.cpp src/gridTool/tiledJsonWalk.cpp \
src/gridTool/tiledJsonMap.cpp src/gridTool/tiledXml.cpp src/gridTool/tiledXmlMap.cpp \
src/gridTool/tiledLevel.cpp src/gridTool/tiledBricks.cpp src/gridTool/commands/convert.cpp \
src/data/confinedOpen.cpp}
jobs=$(nproc)
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF \
  -DQUELLON_WERROR=ON -DQUELLON_BENCHMARKS=OFF -DQUELLON_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target quellon_fuzzers

profiles="$build/coverage"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
while IFS=$'\t' read -r name exe corpus dict; do
  echo "--- $name: replaying $corpus"
  if ! LLVM_PROFILE_FILE="$profiles/$name.profraw" "$exe" -runs=0 \
    -artifact_prefix="$profiles/$name-" "$corpus" >"$profiles/$name.log" 2>&1; then
    tail -n 30 "$profiles/$name.log"
    echo "--- $name: FAILED on its own corpus (the whole output is in $profiles/$name.log)"
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$profiles/$name.log" || true
  objects+=(-object "$exe")
done <"$build/fuzzers.txt"

"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
report=("$cov" report "${objects[@]:1}" -instr-profile="$profiles/merged.profdata")
if [ "$files" = all ]; then
  "${report[@]}" --ignore-filename-regex='/usr/'
else
  paths=()
  for file in $files; do paths+=("$root/$file"); done
  "${report[@]}" "${paths[@]}"
fi
