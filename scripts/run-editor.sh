#!/usr/bin/env bash
# Installs what is missing, builds the editor and quellon-grid, and starts the editor in its
# runtime tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --runtime-only
# A first configure builds without the tests, which need packages the editor does not; a
# build folder that the test script configured keeps its settings.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
fi
cmake --build "$root/build" --target quellon-editor quellon-grid quellon_art
cd "$root/build/runtime"
exec "$root/build/quellon-editor" "$@"
