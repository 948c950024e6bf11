#!/usr/bin/env bash
# quellon-grid's completion scripts against the program: the build's, and the bash script kept
# in the source tree for a checkout's users, are each what `quellon-grid --generate` writes now;
# bash's, run under bash-completion the way bash runs it on a Tab (COMP_WORDS, COMP_CWORD,
# COMP_LINE and COMP_POINT for a line whose cursor is at its end), and zsh's, run in an
# interactive zsh on a pseudo-terminal (zshComplete.zsh), offer every option each command's
# --help lists and the values of a table of cases.
#   completion.sh <quellon-grid> <bash completion> <zsh completion> <the source tree's bash one>
set -uo pipefail
usage="usage: completion.sh <quellon-grid> <bash completion> <zsh completion> <source's bash one>"
tool=${1:?$usage}
bashScript=${2:?$usage}
zshScript=${3:?$usage}
keptScript=${4:?$usage}
tool=$(realpath "$tool")
bashScript=$(realpath "$bashScript")
zshScript=$(realpath "$zshScript")
here=$(dirname "$(realpath "$0")")
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The scripts are the program's own output.
for script in "$bashScript" "$zshScript" "$keptScript"; do
    shell=bash
    [[ $script == "$zshScript" ]] && shell=zsh
    if ! diff -u "$script" <("$tool" --generate "complete-$shell") >/dev/null; then
        fail "$script is not what the program writes: run" \
            "quellon-grid --generate complete-$shell > $script"
    fi
done

# The options a --help lists (every name, short and long), and the commands of the program's.
helpOptions() {
    "$tool" "$@" --help | sed -n '/^Options:$/,/^$/p' | sed -n 's/^  \(-[^ ]*\).*/\1/p' |
        tr ',' '\n' | sort -u
}
commands=$("$tool" --help | sed -n '/^Subcommands:$/,/^$/p' | sed -n 's/^  \([a-z-]*\) .*/\1/p')
[[ -n $commands ]] || fail "no commands in quellon-grid --help"
programOptions=$(helpOptions)
# The program's options that take a value: "--data DIR".
settings=$("$tool" --help | sed -n '/^Options:$/,/^$/p' | sed -n 's/^  \(-[^ ]*\) [^ ].*/\1/p' |
    tr ',' '\n' | sort -u)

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
source "$bashScript" || {
    echo "FAIL: cannot load $bashScript"
    exit 1
}

work=$(mktemp -d)
# zsh's function folder and its compinit dump, outside the folder whose files are completed.
functions=$(mktemp -d)
trap 'rm -rf "$work" "$functions"' EXIT
mkdir -p "$work/levels/castle" "$work/art"
touch "$work/a.grid" "$work/b.grid" "$work/my level.grid" "$work/notes.txt" "$work/pic.png" \
    "$work/page.html" "$work/castle.tmj" "$work/castle.tmx"
cd "$work" || exit 1

# What the completion offers at the end of `line`, one word a line, sorted.
offered() {
    local line=$1
    # bash splits words at blanks, and at '=' as a word of its own (COMP_WORDBREAKS).
    read -r -a COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _quellon_grid quellon-grid "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" \
        2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u
}

# Every option of every command, and the program's options that take a value (given after the
# command too); before a command, the program's options.
[[ $(offered "quellon-grid -") == "$programOptions" ]] ||
    fail "'quellon-grid -' offers '$(offered "quellon-grid -" | paste -sd ' ')'," \
        "--help lists '$(paste -sd ' ' <<<"$programOptions")'"
for command in $commands; do
    want=$( (helpOptions "$command" && echo "$settings") | sort -u)
    got=$(offered "quellon-grid $command -")
    [[ $got == "$want" ]] ||
        fail "'quellon-grid $command -' offers '$(paste -sd ' ' <<<"$got")', $command --help" \
            "and the program's settings list '$(paste -sd ' ' <<<"$want")'"
done
[[ $(offered "quellon-grid " | paste -sd ' ') == $(sort <<<"$commands" | paste -sd ' ') ]] ||
    fail "'quellon-grid ' offers '$(offered "quellon-grid " | paste -sd ' ')', not the commands"

# One case per line: the command line up to the cursor, "=>", then the words the completion
# must offer, in any order, separated by "|" (nothing: no completion). Folders come without
# their slash, which readline adds.
while IFS= read -r case; do
    [[ -z $case || $case == \#* ]] && continue
    line=${case%% => *}
    got=$(offered "$line" | paste -sd '|')
    want=$(tr '|' '\n' <<<"${case#* => }" | sed '/^$/d' | sort -u | paste -sd '|')
    [[ $got == "$want" ]] || fail "'$line': got '$got', expected '$want'"
done <<'CASES'
# Commands, after the program's options and their values.
quellon-grid c => check|convert
quellon-grid ti => tiled-setup
quellon-grid --max-problems 5 g => gallery
quellon-grid --color never --data=art s => show
# Options by their beginning, wherever they come.
quellon-grid check --s => --strict
quellon-grid check -q => -q
quellon-grid check --q => --quiet
quellon-grid render a.grid --o => --output
quellon-grid thumbnail --s => --size
quellon-grid diff --l => --label
quellon-grid --data art check --strict --m => --max-problems
quellon-grid gallery --o => --only-problems|--output
# Option values.
quellon-grid check --format c => concise
quellon-grid info --format  => text|json
quellon-grid diff --format j => json
quellon-grid bricks --format= => text|json
quellon-grid info --format=t => text
quellon-grid --color  => auto|always|never
quellon-grid check --color a => auto|always
quellon-grid convert --to  => grid|tmj|tmx
quellon-grid convert --to t => tmj|tmx
quellon-grid thumbnail -s  => 16|32|48|64|128|256|512|1024
quellon-grid thumbnail --size 1 => 16|128|1024
quellon-grid thumbnail --size=2 => 256
quellon-grid --max-problems  => 
quellon-grid diff -L  => 
quellon-grid --data  => art|levels
quellon-grid check --data=l => levels
quellon-grid render a.grid -o  => pic.png|art|levels
quellon-grid render a.grid --output  => pic.png|art|levels
quellon-grid diff a.grid b.grid -o  => pic.png|art|levels
quellon-grid gallery levels -o  => page.html|art|levels
quellon-grid gallery levels --output=p => page.html
# Paths: levels, pictures, maps and folders, by the argument's place.
quellon-grid check  => a.grid|b.grid|my level.grid|art|levels
quellon-grid check --strict a.grid  => a.grid|b.grid|my level.grid|art|levels
quellon-grid check --format json a.grid  => a.grid|b.grid|my level.grid|art|levels
quellon-grid fmt --check m => my level.grid
quellon-grid --data art info levels/ => levels/castle
quellon-grid show  => a.grid|b.grid|my level.grid|art|levels
quellon-grid show a.grid  => 
quellon-grid render  => a.grid|b.grid|my level.grid|art|levels
quellon-grid render -o pic.png  => a.grid|b.grid|my level.grid|art|levels
quellon-grid render a.grid  => 
quellon-grid diff a.grid  => a.grid|b.grid|my level.grid|art|levels
quellon-grid diff -L old a.grid  => a.grid|b.grid|my level.grid|art|levels
quellon-grid diff a.grid b.grid  => 
quellon-grid thumbnail -s 256  => a.grid|b.grid|my level.grid|art|levels
quellon-grid thumbnail -s 256 a.grid  => pic.png|art|levels
quellon-grid thumbnail -s 256 a.grid out.png  => 
quellon-grid render - -o  => pic.png|art|levels
quellon-grid check -- -  => a.grid|b.grid|my level.grid|art|levels
quellon-grid gallery  => a.grid|b.grid|my level.grid|art|levels
quellon-grid convert  => a.grid|b.grid|my level.grid|castle.tmj|castle.tmx|art|levels
quellon-grid convert a.grid  => a.grid|b.grid|my level.grid|castle.tmj|castle.tmx|art|levels
quellon-grid convert a.grid castle.tmx  => 
quellon-grid tiled-setup  => art|levels
quellon-grid bricks  => 
quellon-grid frob  => 
CASES

# The commands after a program's option and its value, and each command's --format values as
# its --help lists them.
[[ $(offered "quellon-grid --data art " | paste -sd ' ') == $(sort <<<"$commands" | paste -sd ' ') ]] ||
    fail "'quellon-grid --data art ' offers '$(offered "quellon-grid --data art " | paste -sd ' ')'," \
        "not the commands"
# "text|json": the values of the command's --format as its --help shows them; empty: none.
formats() {
    "$tool" "$1" --help | sed -n 's/^  --format \([^ ]*\).*/\1/p'
}
formatCases=()
for command in $commands; do
    values=$(formats "$command")
    [[ -n $values ]] && formatCases+=("quellon-grid $command --format  => $values")
done
((${#formatCases[@]} > 0)) || fail "no command's --help lists the values of --format"
for case in "${formatCases[@]}"; do
    line=${case%% => *}
    got=$(offered "$line" | paste -sd '|')
    want=$(tr '|' '\n' <<<"${case#* => }" | sort -u | paste -sd '|')
    [[ $got == "$want" ]] || fail "'$line': got '$got', expected '$want'"
done

# zsh: the script parses, compinit registers it for quellon-grid, and in an interactive zsh a
# Tab lists every option each command's --help lists, the program's settings after a command,
# and the values of a table of cases.
if ! command -v zsh >/dev/null; then
    echo "FAIL: zsh is missing: install the package zsh"
    exit 1
fi
zsh -n "$zshScript" || fail "zsh cannot parse $zshScript"
cp "$zshScript" "$functions/_quellon-grid"
registered=$(HOME=$functions zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit
    compinit -u -d "$1/.zcompdump" && print -r -- "$_comps[quellon-grid]"' zsh "$functions")
[[ $registered == _quellon-grid ]] ||
    fail "compinit does not register _quellon-grid for quellon-grid: '$registered'"

# One case per line, as for bash; zsh lists a folder without its slash, and a file's name only
# when more than one name is offered.
zshCases=("quellon-grid - => $(paste -sd '|' <<<"$programOptions")")
for command in $commands; do
    zshCases+=("quellon-grid $command - => $( (helpOptions "$command" && echo "$settings") |
        sort -u | paste -sd '|')")
done
zshCases+=(
    "quellon-grid  => $(sort <<<"$commands" | paste -sd '|')"
    "${formatCases[@]}"
    "quellon-grid check --color  => auto|always|never"
    "quellon-grid convert --to  => grid|tmj|tmx"
    "quellon-grid thumbnail -s  => 16|32|48|64|128|256|512|1024"
    "quellon-grid thumbnail --size=1 => 16|128|1024"
    "quellon-grid --data  => art|levels"
    "quellon-grid render a.grid -o  => pic.png|art|levels"
    "quellon-grid gallery levels --output  => page.html|art|levels"
    "quellon-grid check  => a.grid|b.grid|my level.grid|art|levels"
    "quellon-grid diff a.grid  => a.grid|b.grid|my level.grid|art|levels"
    "quellon-grid thumbnail -s 64 a.grid  => pic.png|art|levels"
    "quellon-grid convert  => a.grid|b.grid|my level.grid|castle.tmj|castle.tmx|art|levels"
    "quellon-grid tiled-setup  => art|levels"
)
lines=()
for case in "${zshCases[@]}"; do lines+=("${case%% => *}"); done
mapfile -t listed < <(printf '%s\n' "${lines[@]}" |
    timeout 300 zsh -f "$here/zshComplete.zsh" "$functions" "$work")
for i in "${!zshCases[@]}"; do
    want=$(tr '|' '\n' <<<"${zshCases[i]#* => }" | sed '/^$/d' | sort -u | paste -sd '|')
    got=$(tr '|' '\n' <<<"${listed[i]-}" | sed '/^$/d' | sort -u | paste -sd '|')
    [[ $got == "$want" ]] || fail "zsh: '${lines[i]}': got '$got', expected '$want'"
done

if ((failures > 0)); then
    echo "FAIL: $failures completion checks"
    exit 1
fi
echo "PASS"
