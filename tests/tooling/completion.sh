#!/usr/bin/env bash
# Runs quellon-grid's bash completion the way bash does on a Tab: COMP_WORDS, COMP_CWORD,
# COMP_LINE and COMP_POINT set for a command line whose cursor is at its end, then the completion
# function, and compares COMPREPLY with the words expected.
#   completion.sh <completion file>
set -uo pipefail
completion=${1:?usage: completion.sh <completion file>}
system=/usr/share/bash-completion/bash_completion
if [[ ! -r $system ]]; then
    echo "FAIL: $system is missing: install the package bash-completion"
    exit 1
fi
# bash_completion reads unset variables and returns non-zero on the way.
set +u
# shellcheck source=/dev/null
source "$system"
# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: cannot load $completion"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/levels/castle" "$work/art"
touch "$work/a.grid" "$work/b.grid" "$work/my level.grid" "$work/notes.txt" "$work/pic.png" \
    "$work/page.html" "$work/castle.tmj" "$work/castle.tmx"
cd "$work" || exit 1

failures=0
# One case per line: the command line up to the cursor, "=>", then the words COMPREPLY must
# hold, in any order, separated by "|" (nothing: no completion). Folders come without their
# slash, which readline adds.
while IFS= read -r case; do
    [[ -z $case || $case == \#* ]] && continue
    line=${case%% => *}
    expected=${case#* => }
    # bash splits words at blanks, and at '=' as a word of its own (COMP_WORDBREAKS).
    read -r -a COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _quellon_grid quellon-grid "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" \
        2>/dev/null
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd '|')
    want=$(tr '|' '\n' <<<"$expected" | sed '/^$/d' | sort | paste -sd '|')
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line': got '$got', expected '$want'"
        failures=$((failures + 1))
    fi
done <<'CASES'
# Commands, and the options before them.
quellon-grid  => check|render|info|fmt|diff|show|bricks|thumbnail|gallery|convert|tiled-setup
quellon-grid c => check|convert
quellon-grid th => thumbnail
quellon-grid - => --data|--max-problems|--help|--version
quellon-grid --data art  => check|render|info|fmt|diff|show|bricks|thumbnail|gallery|convert|tiled-setup
quellon-grid --max-problems 5 g => gallery
# Each command's options.
quellon-grid check - => --strict|--quiet|--format|--max-problems|--help
quellon-grid check --s => --strict
quellon-grid render - => -o|--help
quellon-grid info - => --format|--help
quellon-grid fmt - => --check|--help
quellon-grid diff - => --format|-o|--help
quellon-grid show - => --help
quellon-grid bricks - => --format|--help
quellon-grid thumbnail - => -s|--help
quellon-grid gallery - => -o|--help
quellon-grid --data art check --strict - => --strict|--quiet|--format|--max-problems|--help
# Option values.
quellon-grid check --format  => text|json
quellon-grid diff --format j => json
quellon-grid bricks --format= => text|json
quellon-grid info --format=t => text
quellon-grid thumbnail -s  => 128|256|512
quellon-grid thumbnail -s 2 => 256
quellon-grid --max-problems  => 
quellon-grid --data  => art|levels
quellon-grid render a.grid -o  => pic.png|art|levels
quellon-grid diff a.grid b.grid -o  => pic.png|art|levels
quellon-grid gallery levels -o  => page.html|art|levels
# Level files and folders where a command reads levels.
quellon-grid check  => a.grid|b.grid|my level.grid|art|levels
quellon-grid check --strict a.grid  => a.grid|b.grid|my level.grid|art|levels
quellon-grid fmt --check m => my level.grid
quellon-grid --data art info levels/ => levels/castle
quellon-grid show  => a.grid|b.grid|my level.grid|art|levels
quellon-grid render  => a.grid|b.grid|my level.grid|art|levels
quellon-grid render a.grid  => 
quellon-grid diff a.grid  => a.grid|b.grid|my level.grid|art|levels
quellon-grid diff a.grid b.grid  => 
quellon-grid thumbnail -s 256  => a.grid|b.grid|my level.grid|art|levels
quellon-grid thumbnail -s 256 a.grid  => pic.png|art|levels
quellon-grid thumbnail -s 256 a.grid out.png  => 
quellon-grid gallery  => art|levels
quellon-grid co => convert
quellon-grid ti => tiled-setup
quellon-grid convert - => --to|--help
quellon-grid convert --to  => grid|tmj|tmx
quellon-grid convert --to t => tmj|tmx
quellon-grid convert  => a.grid|b.grid|my level.grid|castle.tmj|castle.tmx|art|levels
quellon-grid convert a.grid  => a.grid|b.grid|my level.grid|castle.tmj|castle.tmx|art|levels
quellon-grid convert a.grid castle.tmx  => 
quellon-grid tiled-setup  => art|levels
quellon-grid bricks  => 
CASES

if ((failures > 0)); then
    echo "FAIL: $failures completion cases"
    exit 1
fi
echo "PASS"
