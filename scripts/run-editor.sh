#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it in its runtime tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --runtime-only
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" --target quellon-editor quellon_art
cd "$root/build/runtime"
exec "$root/build/quellon-editor" "$@"
