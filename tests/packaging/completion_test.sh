#!/usr/bin/env bash
# The bash completion answers as bash asks it: COMP_WORDS split at the default word breaks, the
# cursor at the end of the line. Usage: completion_test.sh COMPLETION_FILE QXPICLOADER QXPAD QXIMG PADSIM
set -uo pipefail
completion=$1 program=$2 qxpad=$3 qximg=$4 padsim=$5
# shellcheck disable=SC1090
source "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pics" "$work/docs" "$work/bin"
touch "$work/pics/summer.jpg" "$work/pics/sign.png" "$work/docs/photo.JPG" "$work/docs/readme.txt"
# a command that only this test's PATH holds
printf '#!/bin/sh\n' >"$work/bin/qxtest-command"
chmod +x "$work/bin/qxtest-command"
PATH=$work/bin:$PATH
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

expect "qxpad " list info ls get put rm doctor --json --serial --trace --help --version
expect "qxpad g" get
expect "qxpad d" doctor
expect "qxpad --" --json --serial --trace --help --version
expect "qxpad --serial "
expect "qxpad --serial VP0000002 " list info ls get put rm doctor --json --serial --trace --help --version
expect "qxpad --trace pics/" pics/sign.png pics/summer.jpg
expect "qxpad --trace rec.hid " list info ls get put rm doctor --json --serial --trace --help --version
expect "qxpad --trace rec.hid put pics/su" pics/summer.jpg
expect "qxpad --trace rec.hid put pics/summer.jpg Pro"
expect "qxpad --serial VP0000002 --json l" list ls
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
expect "QXpicLoader -" -update -replace -onlychanged -check -verify --help --version
expect "QXpicLoader rep" Report=
expect "QXpicLoader Report=pics/su" pics/summer.jpg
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

# qximg: a picture to read, then any file to write
expect "qximg --" --fit --cover --color --filter --dither --help --version
expect "qximg --filter " smooth nearest
expect "qximg --dither o" on off
expect "qximg --color "
expect "qximg --dither on --filter nearest pics/summer.jpg docs/" docs/photo.JPG docs/readme.txt
expect "qximg docs/" docs/photo.JPG
expect "qximg pics/summer.jpg docs/" docs/photo.JPG docs/readme.txt
expect "qximg --fit "
expect "qximg --fit 320x240 docs/" docs/photo.JPG
expect "qximg pics/summer.jpg out.png "

# padsim: options and their values, then a command and its files
expect "padsim --t" --type --trace
expect "padsim --type " lirra wenna zelto dovan tamber1 tamber3 orbi hesk bootloader
expect "padsim --type z" zelto
expect "padsim --fault ram" ram-fail= ram-fail-from=
expect "padsim --fault no-" no-return no-eof no-state-answer no-access
expect "padsim --arrival-order " reverse shuffle
expect "padsim --dir " docs pics bin
expect "padsim --serial "
expect "padsim --type zelto --usb-timing -" --dir --type --vid --pid --serial --firmware --endpoints \
    --min-brightness --usb-timing --lenient --reset-delay --capacity --fault --arrival-gap --arrival-order --input \
    --trace --replay --second-pad --env-file --help --version --
expect "padsim -- qxtest-" qxtest-command
expect "padsim --type zelto -- qxtest-command pics/su" pics/summer.jpg
expect "padsim --fault busy=3 -- qxtest-" qxtest-command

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

# offers LINE WORDS...: each word that a --help names is offered for LINE
offers() {
    local line=$1 source=$2 word
    shift 2
    complete_line "$line"
    local offered=" ${COMPREPLY[*]} "
    [[ $# -gt 0 ]] || {
        echo "FAIL: found nothing to check in $source"
        failures=$((failures + 1))
    }
    for word in "$@"; do
        [[ $offered == *" $word "* ]] || {
            echo "FAIL: $source names $word, \"$line\" does not offer it"
            failures=$((failures + 1))
        }
    done
}

# qxpad's verbs (its Commands) and options, qximg's options, padsim's options and faults
help=$("$qxpad" --help) || { echo "FAIL: $qxpad --help"; exit 1; }
# an option line: the option first, after the short form if any
options='^ +(-[a-z], )?--[a-z-]+'
mapfile -t words < <(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -oE '^  [a-z]+' | sed 's/^ *//'
    grep -oE "$options" <<<"$help" | grep -oE -- '--[a-z-]+$')
offers "qxpad " "qxpad --help" "${words[@]}"
help=$("$qximg" --help) || { echo "FAIL: $qximg --help"; exit 1; }
mapfile -t words < <(grep -oE "$options" <<<"$help" | grep -oE -- '--[a-z-]+$')
offers "qximg -" "qximg --help" "${words[@]}"
help=$("$padsim" --help) || { echo "FAIL: $padsim --help"; exit 1; }
mapfile -t words < <(grep -oE '(^|[][[:space:]])--[a-z-]+' <<<"$help" | sed 's/^[][[:space:]]*//' | sort -u)
offers "padsim -" "padsim --help" "${words[@]}"
# a fault line: 26 spaces, the name, then its value (=N) or its optional value ([=N])
mapfile -t words < <(grep -oE '^ {26}[a-z-]+(=|\[=)?' <<<"$help" | sed -e 's/^ *//' -e 's/\[=$//' | sort -u)
offers "padsim --fault " "padsim --help" "${words[@]}"

if [[ $failures -ne 0 ]]; then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "completion: all cases passed"
