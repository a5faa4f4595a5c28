# bash completion for amity: commands, their options and address book names.
_amity_books()
{
    local folder="${XDG_DATA_HOME:-$HOME/.local/share}/amity/vcards"
    local dir
    for dir in "$folder"/*/; do
        [ -d "$dir" ] || continue
        dir="${dir%/}"
        printf '%s\n' "${dir##*/}"
    done
}

_amity()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion || return
    else
        cur="${COMP_WORDS[COMP_CWORD]}"
        prev="${COMP_WORDS[COMP_CWORD-1]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="list show duplicates keep-apart merge unmerge add delete edit move copy email phone birthdays export import books check history undo accounts sync status help"
    local common="--help --quiet --verbose"

    # The command is the first word after the options that may precede it.
    local command= i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            -q|--quiet|--verbose) ;;
            *) command="${words[i]}"; break ;;
        esac
    done

    if [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands --help --version --quiet --verbose" -- "$cur"))
        return
    fi

    case "$prev" in
        --book)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_amity_books)" -- "$cur"))
            return ;;
        -o|--output)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --format)
            if [ "$command" = import ]; then
                COMPREPLY=($(compgen -W "auto vcard google-csv outlook-csv ldif" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "vcard google-csv outlook-csv ldif" -- "$cur"))
            fi
            return ;;
        --encoding)
            COMPREPLY=($(compgen -W "UTF-8 UTF-16LE UTF-16BE Shift_JIS Windows-1252" -- "$cur"))
            return ;;
        --set)
            COMPREPLY=($(compgen -S = -W "name email phone nickname organization org title birthday note url groups" -- "$cur"))
            compopt -o nospace 2>/dev/null
            return ;;
        --ca-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --name|--email|--phone|--source|--add-email|--remove-email|--add-phone|--remove-phone|--since|--to|--show|--keep-days|--keep-size|--user|--password-command)
            return ;;
    esac

    local options=
    case "$command" in
        list) options="--json --count --table" ;;
        show) options="--json" ;;
        duplicates) options="--json --merge --all --exact --decline --region --yes" ;;
        add) options="--name --email --phone --source --book --create-book" ;;
        edit) options="--set --add-email --remove-email --add-phone --remove-phone" ;;
        move|copy) options="--book --create-book" ;;
        email|phone) options="--parsable" ;;
        birthdays) options="--json --parsable" ;;
        export) options="--output --format" ;;
        import) options="--book --format --encoding --dry-run --json --yes" ;;
        books) options="--json" ;;
        check) options="--repair" ;;
        history) options="--json --since --show --keep-days --keep-size" ;;
        undo) options="--to --yes" ;;
        accounts) options="--user --password-command --ca-file --force"
            [[ "$cur" != -* ]] && [ "$prev" = accounts ] && { COMPREPLY=($(compgen -W "list add remove" -- "$cur")); return; } ;;
        sync) options="--allow-deletes --yes --ca-file" ;;
        status) options= ;;
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
    elif [ "$command" = check ] || [ "$command" = import ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

complete -F _amity amity
