# SPDX-License-Identifier: MIT
# bash completion for foliotag. The commands, the options and the fixed values an option takes (the
# help's "TEXT:{left,right}") are read from the program's own --help, so they follow the program;
# which kind of file each argument takes is written here.

# The first column of the lines under HEADING ("Subcommands", "Options") in the help of the words given.
_foliotag_help_column()
{
    local heading=${1,,} line inside=""
    shift
    while IFS= read -r line; do
        if [[ ${line,,} == "$heading:"* ]]; then
            inside=1
        elif [[ $inside && $line == "  "[!\ ]* ]]; then
            line=${line#  }
            printf '%s\n' "${line%%  *}"
        elif [[ $line != " "* ]]; then
            inside=""
        fi
    done < <(LC_ALL=C "$@" --help 2>/dev/null)
}

_foliotag()
{
    local cur prev words cword split
    _init_completion -s || return

    # The command words that name commands, then the options they take and whether each takes a value.
    local -a program=("${words[0]}") commands=() options=() valued=()
    local -A choices=()
    local i=1 column name
    while :; do
        mapfile -t commands < <(_foliotag_help_column Subcommands "${program[@]}")
        if ((i < cword)) && [[ ${words[i]} != -* && " ${commands[*]} " == *" ${words[i]} "* ]]; then
            program+=("${words[i]}")
            ((i++))
        else
            break
        fi
    done
    while IFS= read -r column; do
        local names=${column%% *}
        local -a aliases
        IFS=, read -ra aliases <<<"$names"
        options+=("${aliases[@]}")
        [[ $column == *" "* ]] && valued+=("${aliases[@]}")
        # A set shows "TEXT:{a,b}", a mapping "TEXT:value in {a->1,b->2} OR {1,2}": what is typed is offered.
        if [[ $column =~ :(value\ in\ )?\{([^}]*)\} ]]; then
            local -a values
            IFS=, read -ra values <<<"${BASH_REMATCH[2]}"
            values=("${values[@]%%->*}")
            for name in "${aliases[@]}"; do
                choices[$name]=${values[*]}
            done
        fi
    done < <(_foliotag_help_column Options "${program[@]}")

    case $prev in
        --folder | --after)
            _filedir -d
            return
            ;;
        -o | --output)
            _filedir pdf
            return
            ;;
    esac
    if [[ $prev == -* && -n ${choices[$prev]:-} ]]; then
        COMPREPLY=($(compgen -W "${choices[$prev]}" -- "$cur"))
        return
    fi
    if [[ $prev == -* && " ${valued[*]} " == *" $prev "* ]]; then
        return
    fi
    [[ $split == true ]] && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
        return
    fi
    if ((${#commands[@]})); then
        COMPREPLY=($(compgen -W "${commands[*]}" -- "$cur"))
        return
    fi

    # The place of the argument among the command's arguments, option values left out.
    local argument=0 j
    for ((j = i; j < cword; j++)); do
        if [[ ${words[j]} == -* ]]; then
            [[ " ${valued[*]} " == *" ${words[j]} "* ]] && ((j++))
        else
            ((argument++))
        fi
    done
    case "${program[*]:1} $argument" in
        "inspect "*) _filedir eps ;;
        "assign 0" | "settings "*" 0" | *" 0") _filedir dai ;;
        "assign "*) _filedir eps ;;
        "settings "*" 1") _filedir non ;;
    esac
} && complete -F _foliotag foliotag
