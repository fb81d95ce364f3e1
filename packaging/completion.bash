# bash completion for qxpad (its verbs and options, file names where a verb or --trace takes a local
# file), QXpicLoader (its KEY=VALUE keys and options, file names for the picture keys), qximg (its
# options, pictures to read, the file to write) and padsim (its options and their values, fault
# names, then a command). Installed as share/bash-completion/completions/qxpad, .../QXpicLoader,
# .../qximg and .../padsim.

_qxpad() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} verb= at=0 i
    for ((i = 1; i < COMP_CWORD; i++)); do
        # --serial and --trace take the next word
        if [[ ${COMP_WORDS[i]} == --serial || ${COMP_WORDS[i]} == --trace ]]; then
            ((i++))
        elif [[ ${COMP_WORDS[i]} != -* ]]; then
            verb=${COMP_WORDS[i]} at=$i
            break
        fi
    done
    COMPREPLY=()
    # the serial number after --serial is the operator's to type; --trace writes a local file
    case $prev in
    --serial) return ;;
    --trace)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    esac
    if [[ -z $verb ]]; then
        mapfile -t COMPREPLY < <(compgen -W "list info ls get put rm doctor --json --serial --trace --help --version" -- "$cur")
        return
    fi
    # get NAME FILE and put FILE NAME: the local file's place
    case $verb:$((COMP_CWORD - at)) in
    get:2 | put:1)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    esac
}

_QXpicLoader() {
    local before=${COMP_LINE:0:COMP_POINT}
    local word=${before##*[[:space:]]}
    local keys="PromoScreen1= PromoScreen2= PromoScreen3= PromoScreen4= SignInfoBg= SignInfoFg= vBrightness= pBrightness= PadSerial= Report= FitFilter= FitMode= FitColor= Dither= -update -replace -onlychanged -check -verify --help --version"
    COMPREPLY=()
    if [[ $word != *=* ]]; then
        # keys are case-insensitive
        local key
        for key in $keys; do
            [[ ${key,,} == "${word,,}"* ]] && COMPREPLY+=("$key")
        done
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    local key=${word%%=*} value=${word#*=} prefix= candidates=()
    # bash splits words at '=' unless COMP_WORDBREAKS lost it: then the whole word is replaced
    [[ $COMP_WORDBREAKS == *=* ]] || prefix="$key="
    case ${key,,} in
    promoscreen[1-4] | signinfobg | signinfofg | report)
        compopt -o filenames 2>/dev/null
        mapfile -t candidates < <(compgen -f -- "$value")
        ;;
    pbrightness)
        mapfile -t candidates < <(compgen -W "1 0 true false" -- "${value,,}")
        ;;
    fitfilter)
        mapfile -t candidates < <(compgen -W "smooth nearest" -- "${value,,}")
        ;;
    fitmode)
        mapfile -t candidates < <(compgen -W "contain cover" -- "${value,,}")
        ;;
    dither)
        mapfile -t candidates < <(compgen -W "auto on off" -- "${value,,}")
        ;;
    esac
    local candidate
    for candidate in "${candidates[@]}"; do
        COMPREPLY+=("$prefix$candidate")
    done
}

# INPUT is a picture of a format qximg reads (or a folder on the way to one); OUTPUT is any name.
_qximg() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} files=0 i
    COMPREPLY=()
    # WIDTHxHEIGHT and RRGGBB are the operator's to type
    case $prev in
    --fit | --color) return ;;
    --filter)
        mapfile -t COMPREPLY < <(compgen -W "smooth nearest" -- "$cur")
        return
        ;;
    --dither)
        mapfile -t COMPREPLY < <(compgen -W "auto on off" -- "$cur")
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--fit --cover --color --filter --dither --help --version" -- "$cur")
        return
    fi
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} =~ ^--(fit|color|filter|dither)$ ]]; then
            ((i++))
        elif [[ ${COMP_WORDS[i]} != -* ]]; then
            ((files++))
        fi
    done
    compopt -o filenames 2>/dev/null
    case $files in
    0)
        local file
        while IFS= read -r file; do
            [[ -d $file || ${file,,} =~ \.(png|bmp|jpg|jpeg|img|qxi)$ ]] && COMPREPLY+=("$file")
        done < <(compgen -f -- "$cur")
        ;;
    1) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    esac
}

# Options and their values until "--", then the command and its arguments.
_padsim() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] || continue
        if ((i + 1 == COMP_CWORD)); then
            mapfile -t COMPREPLY < <(compgen -c -- "$cur" | sort -u)
        elif declare -F _command_offset >/dev/null; then
            _command_offset $((i + 1))
        else
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
        return
    done
    local types="lirra wenna zelto dovan tamber1 tamber3 orbi hesk bootloader"
    local faults="busy= bad-echo write-fail= unplug-after= no-return mode-stuck ram-fail= ram-fail-from=
        chunk-length= mode-status= list-empty-name= no-eof bl-status= no-state-answer endless-list corrupt-write= corrupt-store no-access"
    case $prev in
    --type) mapfile -t COMPREPLY < <(compgen -W "$types" -- "$cur") ;;
    --arrival-order) mapfile -t COMPREPLY < <(compgen -W "reverse shuffle" -- "$cur") ;;
    --fault)
        mapfile -t COMPREPLY < <(compgen -W "$faults" -- "$cur")
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        ;;
    --dir)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        ;;
    --input | --trace | --replay | --env-file)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    # the value is the operator's to type
    --vid | --pid | --serial | --firmware | --endpoints | --min-brightness | --reset-delay | --capacity | --arrival-gap | \
        --second-pad) ;;
    *)
        mapfile -t COMPREPLY < <(compgen -W "--dir --type --vid --pid --serial --firmware --endpoints
            --min-brightness --usb-timing --lenient --reset-delay --capacity --fault --arrival-gap --arrival-order --input
            --trace --replay --second-pad --env-file --help --version --" -- "$cur")
        ;;
    esac
}

complete -F _qxpad qxpad
complete -F _QXpicLoader QXpicLoader
complete -F _qximg qximg
complete -F _padsim padsim
