#!/usr/bin/env bash
# Prints the peak memory (resident, from GNU time) and the wall time of quellon-grid on the worst
# inputs it is known to meet, each run once in a fresh process:
#  - every command that reads levels, told to keep every problem (--max-problems 0), on 16 MiB of
#    lines that each hold only "x" (8,388,608 unreadable-line errors), and fmt --diff on 64 MiB
#    of them (the most the tool reads) and on 64 MiB of one brick written again and again; goal:
#    under 64 MiB each, in time that grows with the input alone;
#  - convert of the worst maps, with the default problem limit and with none: a 1 MiB map of
#    empty JSON objects (each a layer of no kind); a 2 KB map naming one 1 MiB external tileset
#    16 times; a map naming 16 dense 1 MiB tilesets; a tileset whose name is 523,500 times U+0085
#    (escaped in a message as 8 bytes each) on all 300 cells; goal: under 64 MiB each.
# Every output goes to /dev/null or the work folder; a run past 300 s is ended (status 124).
# usage: bench/hostileBench.sh [build folder]   (default: build; needs quellon-grid and the
# runtime tree built there, GNU time and python3)
set -euo pipefail
source "$(dirname "$0")/gridTool/setup.sh" "${1:-}"
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing: apt-get install time" >&2; exit 2; }

# Runs one command: its label, then the tool's arguments; prints peak MiB, seconds, status and
# the end of the last line on standard error.
measure() {
  local label=$1
  shift
  local status
  status=$(
    cd "$work"
    /usr/bin/time -o "$work/time.txt" -f '%M %e' \
      timeout 300 "$tool" --data "$runtime" "$@" 2>&1 >/dev/null | tail -c 400 >"$work/last.txt"
    echo "${PIPESTATUS[0]}"
  )
  local kib seconds
  read -r kib seconds < <(tail -n 1 "$work/time.txt")
  local last
  last=$(tail -n 1 "$work/last.txt" | tail -c 90)
  awk -v l="$label" -v k="$kib" -v s="$seconds" -v st="$status" -v last="$last" \
    'BEGIN { printf "%-50s peak %6.1f MiB %7.2f s status %3d  ...%s\n", l, k / 1024, s, st, last }'
}

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def repeat(name, line, size):
    piece = line * ((1 << 20) // len(line))
    with open(f"{work}/{name}", "w") as out:
        written = 0
        while written < size:
            out.write(piece[: size - written])
            written += min(len(piece), size - written)
repeat("bad.grid", "x\n", 16 << 20)
repeat("bad64.grid", "x\n", 64 << 20)
repeat("again64.grid", "0 0 1 0\n", 64 << 20)
open(f"{work}/good.grid", "w").write("0 0 1 0\n")
PY
mkdir "$work/gallery"
cp "$work/bad.grid" "$work/gallery/bad.grid"

echo "=== --max-problems 0 on 16 MiB of unreadable lines (goal: under 64 MiB each) ==="
measure "check" --max-problems 0 check bad.grid
measure "check --format concise" --max-problems 0 check --format concise bad.grid
measure "check --format json" --max-problems 0 check --format json bad.grid
measure "info" --max-problems 0 info bad.grid
measure "render" --max-problems 0 render bad.grid -o bad.png
measure "show" --max-problems 0 show bad.grid
measure "thumbnail" --max-problems 0 thumbnail -s 256 bad.grid bad-thumbnail.png
measure "fmt" --max-problems 0 fmt bad.grid
measure "fmt --check" --max-problems 0 fmt --check bad.grid
measure "fmt --diff" --max-problems 0 fmt --diff bad.grid
measure "diff OLD NEW (OLD bad)" --max-problems 0 diff bad.grid good.grid
measure "diff OLD NEW (NEW bad)" --max-problems 0 diff good.grid bad.grid
measure "gallery" --max-problems 0 gallery gallery -o page.html
measure "convert" --max-problems 0 convert bad.grid bad.tmj
echo "=== fmt --diff --max-problems 0 on 64 MiB ==="
measure "fmt --diff, 64 MiB of unreadable lines" --max-problems 0 fmt --diff bad64.grid
measure "fmt --diff, 64 MiB of one brick again and again" --max-problems 0 fmt --diff again64.grid

# The maps are made from the one convert writes of a level, so that they are sound but for the
# one thing each is about.
mkdir "$work/maps"
awk 'BEGIN { for (r = 0; r < 15; r++) for (c = 0; c < 20; c++) print r, c, 1, 0 }' \
  >"$work/maps/full.grid"
"$tool" --data "$runtime" convert "$work/maps/full.grid" "$work/maps/full.tmj"
"$tool" --data "$runtime" convert "$work/maps/full.grid" "$work/maps/full.tmx"
python3 - "$work/maps" <<'PY'
import json, re, sys
maps = sys.argv[1]
limit = 1 << 20

# A map of empty objects: the level's map with as many {} as 1 MiB holds among its layers.
base = json.load(open(f"{maps}/full.tmj"))
text = json.dumps(base, separators=(",", ":"))
room = limit - len(text) - 2
base["layers"] = base["layers"] + [{}] * (room // 3)
with open(f"{maps}/objects.tmj", "w") as out:
    json.dump(base, out, separators=(",", ":"))

# A dense 1 MiB external tileset: the level's tileset with its tiles again and again, each
# with its properties, renumbered.
tmx = open(f"{maps}/full.tmx").read()
tileset = re.search(r"<tileset [^>]*>.*?</tileset>", tmx, re.S).group(0)
tiles = re.findall(r"<tile id=\"\d+\">.*?</tile>", tileset, re.S)
image = re.search(r"<image [^>]*/>", tileset).group(0)
def dense(name):
    body, count = [], 0
    size = 200
    while size < limit - 400:
        tile = re.sub(r'id="\d+"', f'id="{count}"', tiles[count % len(tiles)], count=1)
        body.append(tile)
        size += len(tile) + 1
        count += 1
    head = (f'<?xml version="1.0" encoding="UTF-8"?>\n<tileset version="1.8" name="{name}" '
            f'tilewidth="48" tileheight="48" tilecount="{count}" columns="8">\n {image}\n')
    with open(f"{maps}/{name}.tsx", "w") as out:
        out.write(head + "\n".join(body) + "\n</tileset>\n")
    return count
count = dense("dense")
for i in range(16):
    dense(f"dense{i}")
data = re.search(r"<data encoding=\"csv\">(.*?)</data>", tmx, re.S).group(1)
header = tmx[: tmx.index("<tileset ")]
layer = tmx[tmx.index("<layer ") : tmx.index("</map>")]
def named(sources):
    refs = "".join(f' <tileset firstgid="{1 + i * count}" source="{s}"/>\n'
                   for i, s in enumerate(sources))
    return header + refs + " " + layer + "</map>\n"
open(f"{maps}/same16.tmx", "w").write(named(["dense.tsx"] * 16))
open(f"{maps}/dense16.tmx", "w").write(named([f"dense{i}.tsx" for i in range(16)]))

# A tileset named with 523,500 U+0085 (NEL, a C1 control: each escaped in a message), its one
# tile, without properties, on every cell.
name = "\u0085" * 523500
nel = {"width": 20, "height": 15, "tilewidth": 48, "tileheight": 48, "orientation": "orthogonal",
       "renderorder": "right-down", "infinite": False, "type": "map", "version": "1.8",
       "layers": [{"type": "tilelayer", "name": "Bricks", "width": 20, "height": 15, "x": 0,
                   "y": 0, "visible": True, "opacity": 1, "id": 1, "data": [1] * 300}],
       "tilesets": [{"firstgid": 1, "name": name, "tilewidth": 48, "tileheight": 48,
                     "tilecount": 1, "columns": 1, "image": "quellon-bricks.png",
                     "imagewidth": 48, "imageheight": 48}]}
with open(f"{maps}/nel.tmj", "w", encoding="utf-8") as out:
    json.dump(nel, out, ensure_ascii=False, separators=(",", ":"))
PY
echo "=== convert of the worst maps (goal: under 64 MiB each) ==="
for map in objects.tmj same16.tmx dense16.tmx nel.tmj; do
  size=$(stat -c %s "$work/maps/$map")
  measure "convert $map ($size bytes)" convert "maps/$map" "maps/${map%.*}.grid"
  measure "  the same, --max-problems 0" --max-problems 0 convert "maps/$map" "maps/${map%.*}.grid"
done
