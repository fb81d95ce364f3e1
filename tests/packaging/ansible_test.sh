#!/bin/bash
# The Ansible module, run as an administrator runs it: ansible-playbook on localhost with the module
# inside padsim, twice (changed, then unchanged), then in check mode after a picture changed (changed,
# and the pad's files untouched).
# Usage: ansible_test.sh ANSIBLE_PLAYBOOK MODULE_DIR PADSIM QXPICLOADER SAMPLES
set -u
playbook_program=$1 library=$2 padsim=$3 program=$4 samples=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pad"
cp "$samples/promo1_welcome.jpg" "$samples/promo2_hours.png" "$samples/sign_input.png" "$work/"
failures=0

cat >"$work/play.yml" <<PLAY
- hosts: localhost
  gather_facts: false
  tasks:
    - qxpicloader:
        pictures:
          PromoScreen1: $work/promo1_welcome.jpg
          PromoScreen2: $work/second.png
          SignInfoBg: $work/sign_input.png
        brightness: 60
        executable: $program
        wrapper: [$padsim, --dir, $work/pad, --]
PLAY

# play [--check]: the recap's changed and failed counts as "changed=N failed=N".
play() {
    ANSIBLE_LIBRARY=$library ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/tmp \
        "$playbook_program" -i localhost, -c local "$@" "$work/play.yml" >"$work/out.txt" 2>&1
    grep -oE 'changed=[0-9]+ +unreachable=[0-9]+ +failed=[0-9]+' "$work/out.txt" | sed -E 's/ +unreachable=[0-9]+ +/ /'
}

# expect WHAT GOT WANT
expect() {
    if [[ $2 != "$3" ]]; then
        echo "FAIL: $1: got [$2], expected [$3]"
        cat "$work/out.txt"
        failures=$((failures + 1))
    fi
}

cp "$samples/promo2_hours.png" "$work/second.png"
expect "the first run" "$(play)" "changed=1 failed=0"
[[ -s $work/pad/PromoScreen1.img && -s $work/pad/SignInput.qxi ]] || {
    echo "FAIL: the first run left the pad without its pictures: $(ls "$work/pad")"
    failures=$((failures + 1))
}
before=$(cd "$work/pad" && stat -c '%n %s %Y' * && sha256sum *)
expect "the same run again" "$(play)" "changed=0 failed=0"
expect "the pad after the second run" "$(cd "$work/pad" && stat -c '%n %s %Y' * && sha256sum *)" "$before"

cp "$samples/sign_input.png" "$work/second.png"
expect "check mode after a picture changed" "$(play --check)" "changed=1 failed=0"
expect "the pad after check mode" "$(cd "$work/pad" && stat -c '%n %s %Y' * && sha256sum *)" "$before"

if [[ $failures -ne 0 ]]; then
    echo "$failures Ansible case(s) failed"
    exit 1
fi
echo "ansible: all cases passed"
