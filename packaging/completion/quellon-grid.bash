# bash completion for quellon-grid                         -*- shell-script -*-
# Written by 'quellon-grid --generate complete-bash' from the program's command line: its
# commands, every option of each, the values of the options that take one, and files and
# folders for the paths.

_quellon_grid()
{
    local cur prev words cword split
    _init_completion -s || return

    # The command is the first word that is neither an option nor an option's value;
    # `arguments` counts the words after it that are neither (after --, every word).
    local i command='' arguments=0 optionsEnd=''
    for ((i = 1; i < cword; i++)); do
        if [[ $optionsEnd ]]; then
            ((arguments++))
            continue
        fi
        case $command:${words[i]} in
            check:--format | \
            render:-o | render:--output | \
            info:--format | \
            diff:--format | \
            diff:-L | diff:--label | \
            diff:-o | diff:--output | \
            merge:--path | \
            merge:-o | merge:--output | \
            merge:-p | merge:--picture | \
            bricks:--format | \
            thumbnail:-s | thumbnail:--size | \
            gallery:-o | gallery:--output | \
            convert:--to | \
            *:--data | \
            *:--max-problems | \
            *:--color)
                ((i++))
                ;;
            ?*:--) optionsEnd=1 ;;
            *:-) ((arguments++)) ;;
            *:-*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                else
                    ((arguments++))
                fi
                ;;
        esac
    done

    if [[ -z $optionsEnd ]]; then
        case $command:$prev in
            check:--format)
                mapfile -t COMPREPLY < <(compgen -W 'text concise json github gitlab sarif junit' -- "$cur")
                return
                ;;
            render:-o | render:--output)
                _filedir 'png'
                return
                ;;
            info:--format)
                mapfile -t COMPREPLY < <(compgen -W 'text json' -- "$cur")
                return
                ;;
            diff:--format)
                mapfile -t COMPREPLY < <(compgen -W 'text json' -- "$cur")
                return
                ;;
            diff:-L | diff:--label)
                :
                return
                ;;
            diff:-o | diff:--output)
                _filedir 'png'
                return
                ;;
            merge:--path)
                :
                return
                ;;
            merge:-o | merge:--output)
                _filedir 'grid'
                return
                ;;
            merge:-p | merge:--picture)
                _filedir 'png'
                return
                ;;
            bricks:--format)
                mapfile -t COMPREPLY < <(compgen -W 'text json' -- "$cur")
                return
                ;;
            thumbnail:-s | thumbnail:--size)
                mapfile -t COMPREPLY < <(compgen -W '16 32 48 64 128 256 512 1024' -- "$cur")
                return
                ;;
            gallery:-o | gallery:--output)
                _filedir 'html'
                return
                ;;
            convert:--to)
                mapfile -t COMPREPLY < <(compgen -W 'grid tmj tmx' -- "$cur")
                return
                ;;
            *:--data)
                _filedir -d
                return
                ;;
            *:--max-problems)
                :
                return
                ;;
            *:--color)
                mapfile -t COMPREPLY < <(compgen -W 'auto always never' -- "$cur")
                return
                ;;
        esac
        $split && return

        if [[ $cur == -* ]]; then
            local options
            case $command in
                '') options='-h --help --version --data --max-problems --color' ;;
                check) options='-h --help --strict -q --quiet --format --data --max-problems --color' ;;
                render) options='-h --help -o --output --data --max-problems --color' ;;
                info) options='-h --help --format --data --max-problems --color' ;;
                fmt) options='-h --help --check --diff --data --max-problems --color' ;;
                diff) options='-h --help --format -L --label -o --output --data --max-problems --color' ;;
                merge) options='-h --help --path -o --output -p --picture --data --max-problems --color' ;;
                show) options='-h --help --data --max-problems --color' ;;
                bricks) options='-h --help --format --data --max-problems --color' ;;
                thumbnail) options='-h --help -s --size --data --max-problems --color' ;;
                gallery) options='-h --help --only-problems -o --output --data --max-problems --color' ;;
                convert) options='-h --help --to --data --max-problems --color' ;;
                tiled-setup) options='-h --help --data --max-problems --color' ;;
            esac
            mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
            return
        fi
    fi

    case $command in
        '') mapfile -t COMPREPLY < <(compgen -W 'check render info fmt diff merge show bricks thumbnail gallery convert tiled-setup' -- "$cur") ;;
        check)
            case $arguments in
                *) _filedir 'grid' ;;
            esac
            ;;
        render)
            case $arguments in
                0) _filedir 'grid' ;;
            esac
            ;;
        info)
            case $arguments in
                *) _filedir 'grid' ;;
            esac
            ;;
        fmt)
            case $arguments in
                *) _filedir 'grid' ;;
            esac
            ;;
        diff)
            case $arguments in
                0) _filedir 'grid' ;;
                1) _filedir 'grid' ;;
            esac
            ;;
        merge)
            case $arguments in
                0) _filedir 'grid' ;;
                1) _filedir 'grid' ;;
                2) _filedir 'grid' ;;
            esac
            ;;
        show)
            case $arguments in
                0) _filedir 'grid' ;;
            esac
            ;;
        bricks)
            case $arguments in
            esac
            ;;
        thumbnail)
            case $arguments in
                0) _filedir 'grid' ;;
                1) _filedir 'png' ;;
            esac
            ;;
        gallery)
            case $arguments in
                *) _filedir 'grid' ;;
            esac
            ;;
        convert)
            case $arguments in
                0) _filedir '@(grid|tmj|tmx|json)' ;;
                1) _filedir '@(grid|tmj|tmx|json)' ;;
            esac
            ;;
        tiled-setup)
            case $arguments in
                0) _filedir -d ;;
            esac
            ;;
    esac
} &&
    complete -F _quellon_grid quellon-grid

# ex: filetype=sh
