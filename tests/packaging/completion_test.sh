#!/usr/bin/env bash
# The bash completion answers as bash asks it: COMP_WORDS split at the default word breaks, the
# cursor at the end of the line. Usage: completion_test.sh COMPLETION_FILE QXPICLOADER
set -uo pipefail
completion=$1 program=$2
# shellcheck disable=SC1090
source "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pics"
touch "$work/pics/summer.jpg" "$work/pics/sign.png"
cd "$work" || exit 1
failures=0

# complete LINE: fills COMPREPLY as bash would for LINE typed up to its end
complete_line() {
    local line=$1 words
    COMP_LINE=$line COMP_POINT=${#line} COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
    read -ra words <<<"$line"
    # bash makes "KEY=VALUE" three words: KEY, =, VALUE
    COMP_WORDS=()
    local w
    for w in "${words[@]}"; do
        if [[ $w == *=* ]]; then
            COMP_WORDS+=("${w%%=*}" "=" "${w#*=}")
        else
            COMP_WORDS+=("$w")
        fi
    done
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    [[ $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "_${words[0]}"
}

# expect LINE CANDIDATES...: the completion offers exactly these, in any order
expect() {
    local line=$1
    shift
    complete_line "$line"
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort)
    want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    if [[ $got != "$want" ]]; then
        echo "FAIL: \"$line\" completes to [${got//$'\n'/ }], expected [${want//$'\n'/ }]"
        failures=$((failures + 1))
    fi
}

expect "qxpad " info ls get put rm --json --serial --help --version
expect "qxpad g" get
expect "qxpad --" --json --serial --help --version
expect "qxpad --serial "
expect "qxpad --serial VP0000002 " info ls get put rm --json --serial --help --version
expect "qxpad --serial VP0000002 --json l" ls
expect "qxpad --serial VP0000002 put pics/s" pics/sign.png pics/summer.jpg
expect "qxpad put pics/s" pics/sign.png pics/summer.jpg
expect "qxpad put pics/summer.jpg Pro"
expect "qxpad get PromoScreen1.img pics/su" pics/summer.jpg
expect "qxpad get Pro"
expect "qxpad ls "

expect "QXpicLoader promo" PromoScreen1= PromoScreen2= PromoScreen3= PromoScreen4=
expect "QXpicLoader Sign" SignInfoBg= SignInfoFg=
expect "QXpicLoader pad" PadSerial=
expect "QXpicLoader -u" -update
expect "QXpicLoader --v" --version
expect "QXpicLoader PromoScreen2=pics/su" pics/summer.jpg
expect "QXpicLoader signinfobg=pics/" pics/sign.png pics/summer.jpg
expect "QXpicLoader -update PromoScreen1=pics/summer.jpg pBrightness=t" true
expect "QXpicLoader pBrightness=" 1 0 true false
expect "QXpicLoader fit" FitFilter= FitMode= FitColor=
expect "QXpicLoader FitFilter=" smooth nearest
expect "QXpicLoader fitmode=c" contain cover
expect "QXpicLoader Dither=" auto on off
expect "QXpicLoader FitColor="
expect "QXpicLoader vBrightness="
expect "QXpicLoader Nonsense=pi"

# Every key and option that QXpicLoader --help names is offered for an empty word.
complete_line "QXpicLoader "
offered=" ${COMPREPLY[*]} "
help=$("$program" --help) || { echo "FAIL: $program --help"; exit 1; }
named=$(grep -oE '(^|[[:space:]])(-[a-z]+|--[a-z]+|[A-Za-z]+[0-9]?=)' <<<"$help" | sed 's/^[[:space:]]*//' |
    grep -v '^-h$' | sort -u)
[[ -n $named ]] || { echo "FAIL: found no keys in $program --help"; exit 1; }
for key in $named; do
    [[ $offered == *" $key "* ]] || {
        echo "FAIL: $program --help names $key, the completion does not offer it"
        failures=$((failures + 1))
    }
done

if [[ $failures -ne 0 ]]; then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "completion: all cases passed"
