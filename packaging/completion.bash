# bash completion for qxpad (its verbs, file names where a verb takes a local file) and for
# QXpicLoader (its KEY=VALUE keys and options, file names for the picture keys). Installed as
# share/bash-completion/completions/qxpad and .../QXpicLoader.

_qxpad() {
    local cur=${COMP_WORDS[COMP_CWORD]} verb= at=0 i
    for ((i = 1; i < COMP_CWORD; i++)); do
        # --serial takes the next word
        if [[ ${COMP_WORDS[i]} == --serial ]]; then
            ((i++))
        elif [[ ${COMP_WORDS[i]} != -* ]]; then
            verb=${COMP_WORDS[i]} at=$i
            break
        fi
    done
    COMPREPLY=()
    # the serial number after --serial is the operator's to type
    [[ ${COMP_WORDS[COMP_CWORD - 1]} == --serial ]] && return
    if [[ -z $verb ]]; then
        mapfile -t COMPREPLY < <(compgen -W "info ls get put rm --json --serial --help --version" -- "$cur")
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
    local keys="PromoScreen1= PromoScreen2= PromoScreen3= PromoScreen4= SignInfoBg= SignInfoFg= vBrightness= pBrightness= PadSerial= FitFilter= FitMode= FitColor= Dither= -update -replace --help --version"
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
    promoscreen[1-4] | signinfobg | signinfofg)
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

complete -F _qxpad qxpad
complete -F _QXpicLoader QXpicLoader
