#!/bin/bash
# Writes the seeds of the map fuzz targets with Debian's Tiled (package tiled, 1.8.2): three
# levels are converted to .tmj by the build's quellon-grid, then Tiled itself saves each again
# through the script extension tiledSeeds.js, in every tile layer format it offers, as .tmj and
# .tmx, with the tileset held in the map and as an external tileset, and with the changes that
# make a map no level's. The seeds go to corpus-maps/ and the bricks' external tilesets that the
# targets put beside every map to tilesets/, both beside this script.
#
# Usage: fuzz/tiledSeeds.sh BUILD, BUILD a build folder holding quellon-grid and runtime/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME/.config/tiled/extensions" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$here/tiledSeeds.js" "$HOME/.config/tiled/extensions/"

# castle: a few bricks, a two-cell brick whole and a left half in the last column; every: each
# tile of the tileset once, in reading order; empty: no brick.
mkdir "$work/castle" "$work/every" "$work/empty"
printf '0 0 1 0\n0 5 2 0\n0 6 2 1\n3 19 2 0\n14 19 1 1\n' >"$work/castle/castle.grid"
: >"$work/empty/empty.grid"
{
  cell=0
  while read -r category subCategory; do
    echo "$((cell / 20)) $((cell % 20)) $category $subCategory"
    cell=$((cell + 1))
  done <<'EOF'
1 0
1 1
1 2
1 3
2 0
2 1
2 2
2 3
2 4
2 5
2 6
2 7
3 0
4 0
4 1
4 2
4 3
4 4
4 5
4 6
4 7
4 8
5 0
5 1
5 2
5 3
5 4
5 5
5 6
5 7
6 0
6 1
6 2
7 0
7 1
8 0
8 1
8 2
8 3
EOF
} >"$work/every/every.grid"

for level in castle every empty; do
  (
    cd "$work/$level"
    "$build/quellon-grid" convert --data "$build/runtime" "$level.grid" "$level.tmj"
    tiled --export-map "$level.tmj" "$level.seeds"
    test -f "$level-tsx-csv.tmx"
  )
done

corpus="$here/corpus-maps"
mkdir -p "$corpus" "$here/tilesets"
cp "$work/castle/quellon-bricks.tsx" "$work/castle/quellon-bricks.tsj" "$here/tilesets/"
# Maps of at most 4 KiB, as the fuzzing runs take no larger input, the refused ones of the castle
# only; besides them, the level of every brick with its whole tileset held in the map, in both
# formats.
for map in "$work"/castle/castle-*.tm[jx] "$work"/{every,empty}/*-{embedded,tsx,tsj}-*.tm[jx]; do
  if [ "$(stat -c %s "$map")" -le 4096 ]; then cp "$map" "$corpus/"; fi
done
cp "$work/every/every-embedded-csv.tmj" "$work/every/every-embedded-xml.tmx" "$corpus/"
# A map naming own.tsx or own.tsj carries that tileset after the separator (toolFuzz.h).
for level in castle every empty; do
  for map in "$work/$level/$level"-own-*.tm[jx]; do
    case $map in
      *-own-tsx-*) tileset="$work/$level/own.tsx" ;;
      *) tileset="$work/$level/own.tsj" ;;
    esac
    { cat "$map"; printf '====\n'; cat "$tileset"; } >"$corpus/$(basename "$map")"
  done
done
