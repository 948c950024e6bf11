#!/usr/bin/env bash
# The manual page names every option quellon-grid's --help lists, each name (short and long)
# in bold (*--format*, *--format json*, *diff -o*): the program's options under OPTIONS, written
# by hand, each command's own in that command's entry under COMMANDS (its help option is the
# program's), which the build fills in from the program's command line.
#   manualOptions.sh <quellon-grid> <the build's manual page source (scdoc)>
set -uo pipefail
tool=${1:?usage: manualOptions.sh <quellon-grid> <manual>}
manual=${2:?usage: manualOptions.sh <quellon-grid> <manual>}
failures=0

helpOptions() {
    "$tool" "$@" --help | sed -n '/^Options:$/,/^$/p' | sed -n 's/^  \(-[^ ]*\).*/\1/p' |
        tr ',' '\n' | sort -u
}
# Whether `text` names `option` in bold.
names() {
    grep -qE "\*([a-z-]+ )?$2(\*| )" <<<"$1"
}

options=$(sed -n '/^# OPTIONS$/,/^# /p' "$manual")
for option in $(helpOptions); do
    names "$options" "$option" || {
        echo "FAIL: OPTIONS does not name $option"
        failures=$((failures + 1))
    }
done

commands=$("$tool" --help | sed -n '/^Subcommands:$/,/^$/p' | sed -n 's/^  \([a-z-]*\) .*/\1/p')
section=$(sed -n '/^# COMMANDS$/,/^# /p' "$manual")
for command in $commands; do
    # From the line that begins with the command in bold to the next command's.
    entry=$(awk -v head="*$command*" '
        index($0, "*") == 1 && $1 ~ /^\*[a-z-]+\*$/ { inside = $1 == head }
        inside' <<<"$section")
    if [[ -z $entry ]]; then
        echo "FAIL: COMMANDS has no entry for $command"
        failures=$((failures + 1))
        continue
    fi
    for option in $(helpOptions "$command"); do
        [[ $option == -h || $option == --help ]] && continue
        names "$entry" "$option" || {
            echo "FAIL: the entry of $command does not name $option"
            failures=$((failures + 1))
        }
    done
done

if ((failures > 0)); then
    echo "FAIL: $failures options the manual does not name"
    exit 1
fi
echo "PASS"
