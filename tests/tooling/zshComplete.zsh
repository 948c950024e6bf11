#!/usr/bin/env zsh
# Completes command lines in a real interactive zsh on a pseudo-terminal, as a user pressing Tab
# does: compinit with the given folder first on fpath, each line of standard input typed, then
# Tab. Prints, for each line, the words zsh lists, sorted, on one line separated by '|' (a
# folder without its slash); an empty line when zsh lists none.
#   zshComplete.zsh <folder holding _quellon-grid> <working folder> < lines
emulate -L zsh
setopt err_return no_unset extended_glob
zmodload zsh/zpty

local folder=$1 work=$2
zpty shell "cd ${(q)work} && TERM=vt100 HOME=${(q)folder} zsh -f -i"
# Long lines and a long list fit the terminal, and zsh lists every match without asking.
zpty -w shell "stty rows 200 cols 250; PS1='> '; unsetopt prompt_sp list_ambiguous; fpath=(${(q)folder} \$fpath);" \
  "autoload -Uz compinit; compinit -u -d ${(q)folder}/.zcompdump; LISTMAX=0; print READY-\$((1))"

# Reads the terminal until `mark` has been printed; the text read is in $output.
local output
readUntil() {
  output=
  local chunk
  integer tries=0
  until [[ $output == *$1* ]]; do
    if zpty -r -t shell chunk; then
      output+=$chunk
    else
      (( ++tries > 300 )) && { print -u2 "zsh did not answer: ${(q)output}"; return 1 }
      sleep 0.1
    fi
  done
}
readUntil READY-1

integer n=1
local line text words row
while IFS= read -r line; do
  (( ++n ))
  # Tab, then the line cleared (^U) and a mark printed once zsh has done with the Tab.
  zpty -w -n shell "$line"$'\t\x15'"print END-\$(($n))"$'\n'
  readUntil "END-$n"$'\r'
  # The list comes on the lines after the one typed; zsh then moves the cursor back up to that
  # line (ESC [ A, or ESC [ N A). No such move: no list. Terminal control sequences, bells and
  # NULs go.
  text=${output%%$'\e['[0-9]#A*}
  words=()
  if [[ $text != $output ]]; then
    text=${${text#*$'\n'}//$'\e'\[[0-9;?]#[a-zA-Z]/}
    text=${text//[$'\a\0\r']/}
    for row in ${(f)text}; do
      # A blank inside a name is listed as '\ '.
      row=${${row%% -- *}//\\ /$'\1'}
      words+=(${${=row}//$'\1'/ })
    done
  fi
  words=(${(ou)words%/})
  print -r -- "${(j:|:)words}"
done
zpty -d shell
