# Sourced by quellon-grid's benchmark scripts, with the build folder (default: build) and then
# any further file the script needs from it, named relative to the build folder. Sets root,
# build, tool (quellon-grid), runtime (its runtime tree) and work (a temporary folder removed at
# exit), once the files and hyperfine are there.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/quellon-grid"
runtime="$build/runtime"
needed=("$tool" "$runtime/data/textures/texturesPacksConfigurations/editorPackList.txt")
targets="quellon-grid"
for extra in "${@:2}"; do
  needed+=("$build/$extra")
  targets+=", $extra"
done
for f in "${needed[@]}"; do
  [ -e "$f" ] || { echo "missing $f: build $targets and quellon_art first" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/deps.sh installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
