# bash completion for discvault                              -*- shell-script -*-
# Options; after -i a disc (an image file, a directory or a drive's device),
# after -o a directory, after -t "played". The long options come from the program's own --help,
# so the list stays that of the installed program.

_discvault() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    case $prev in
    -i)
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        if [[ -z $cur ]]; then
            local device
            for device in /dev/sr[0-9]* /dev/dvd* /dev/cdrom*; do
                [[ -b $device ]] && COMPREPLY+=("$device")
            done
        fi
        compopt -o filenames 2>/dev/null
        return
        ;;
    -o)
        local IFS=$'\n'
        COMPREPLY=($(compgen -d -- "$cur"))
        compopt -o filenames 2>/dev/null
        return
        ;;
    -t)
        COMPREPLY=($(compgen -W "played" -- "$cur")) # or a number
        return
        ;;
    -n | -v | -a | -s | -e | -T)
        return # a name or a number
        ;;
    esac

    if [[ $cur == --*=* ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "${cur#*=}"))
        compopt -o filenames 2>/dev/null
        return
    fi
    if [[ $cur == -* ]]; then
        local long
        long=$("${COMP_WORDS[0]}" --help 2>/dev/null |
            sed -n 's/^[[:space:]]*\(--[a-z][a-z0-9-]*\).*/\1/p')
        COMPREPLY=($(compgen -W "-i -o -n -v -a -M -F -T -t -s -e -I -h $long" -- "$cur"))
        return
    fi
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
} &&
    complete -F _discvault discvault

# ex: filetype=sh
