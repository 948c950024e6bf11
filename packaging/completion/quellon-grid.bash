# bash completion for quellon-grid                         -*- shell-script -*-
# Commands, their options, option values, and level files (*.grid) and folders for the paths a
# command reads.

_quellon_grid()
{
    local cur prev words cword split
    _init_completion -s || return

    local commands='check render info fmt diff show bricks thumbnail gallery convert tiled-setup'

    # The command is the first word that is neither an option nor the value of --data or
    # --max-problems; `arguments` counts the words after it that are not options.
    local i command='' arguments=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --data | --max-problems | --format | -o | --output | -s | --to)
                ((i++))
                ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                else
                    ((arguments++))
                fi
                ;;
        esac
    done

    case $prev in
        --data)
            _filedir -d
            return
            ;;
        --max-problems)
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'text json' -- "$cur"))
            return
            ;;
        --to)
            COMPREPLY=($(compgen -W 'grid tmj tmx' -- "$cur"))
            return
            ;;
        -s)
            if [[ $command == thumbnail ]]; then
                COMPREPLY=($(compgen -W '128 256 512' -- "$cur"))
                return
            fi
            ;;
        -o | --output)
            case $command in
                gallery) _filedir html ;;
                *) _filedir png ;;
            esac
            return
            ;;
    esac
    $split && return

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--data --max-problems --help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local options
        case $command in
            check) options='--strict --quiet --format --max-problems' ;;
            render) options='-o' ;;
            info) options='--format' ;;
            fmt) options='--check' ;;
            diff) options='--format -o' ;;
            bricks) options='--format' ;;
            thumbnail) options='-s' ;;
            gallery) options='-o' ;;
            convert) options='--to' ;;
        esac
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi

    case $command in
        check | info | fmt | show) _filedir grid ;;
        render | diff)
            # render takes one level, diff two.
            if [[ $command == diff && $arguments -lt 2 || $arguments -lt 1 ]]; then
                _filedir grid
            fi
            ;;
        thumbnail)
            if ((arguments == 0)); then
                _filedir grid
            elif ((arguments == 1)); then
                _filedir png
            fi
            ;;
        gallery | tiled-setup)
            ((arguments == 0)) && _filedir -d
            ;;
        convert)
            # A level or a Tiled map, then the file to write.
            ((arguments < 2)) && _filedir '@(grid|tmj|tmx|json)'
            ;;
    esac
} &&
    complete -F _quellon_grid quellon-grid

# ex: filetype=sh
