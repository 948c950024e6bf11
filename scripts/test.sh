#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and runs every test headless:
# once in a normal build, then the grid reader fuzzer, then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer. Warnings are errors here. Last it makes the Debian package, checks
# it (lintian, appstreamcli, desktop-file-validate, man) and, as root, installs it, runs the
# installed editor and purges it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DBUILD_TESTING=ON -DQUELLON_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "=== Formatting ==="
find "$root/src" "$root/tests" "$root/tools" "$root/bench" "$root/fuzz" \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

echo "=== Normal build ==="
run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "=== Grid reader fuzzer ==="
bash "$root/scripts/fuzz.sh"

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUELLON_SANITIZE=ON -DQUELLON_BENCHMARKS=OFF
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "=== Debian package ==="
bash "$root/scripts/package.sh" "$root/build-package"
deb=$(ls "$root"/build-package/quellon-editor_*.deb)
xvfb-run -a -s "-screen 0 1600x1200x24" \
  python3 "$root/tests/e2e/package.py" --deb "$deb" --artifacts "$root/build-package/artifacts"
