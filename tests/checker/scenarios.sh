#!/bin/bash
# The real sentrel executable, headless, on copies of the real korvan2 and
# KORVAN2.DAT: the screens captured at each stop compared cell by cell with
# the flow tests' screen files (characters; the attributes are checked by
# the flow tests on the same screens), the closing screen left on stdout,
# the chime in the WAV and the exit codes.
#
#   scenarios.sh SENTREL KORVAN2 KORVAN2.DAT SCREENS
set -uo pipefail
. "$(dirname "$0")/../support/checks.sh"

sentrel=$(realpath "$1")
program=$(realpath "$2")
data=$(realpath "$3")
screens=$(realpath "$4")
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
# The character rows of a screen file, in the capture's spelling.
characters_of() {
    grep -v '^;' "$1" | head -25 | sed -e 's/#/█/g' -e 's/~/√/g'
}

expect_screen() {  # capture screen-file what
    if [ ! -f "$1" ]; then
        fail "$3: no capture $1"
    elif ! diff <(characters_of "$2") "$1" >diff.txt; then
        fail "$3: $1 differs from $(basename "$2"):"
        cat diff.txt >&2
    fi
}

expect_row() {  # capture row text what
    local line
    line=$(sed -n "$2p" "$1")
    [[ "$line" == *"$3"* ]] || fail "$4: row $2 is '$line', expected '$3' in it"
}

# A copy as DOS shows it: KORVAN2.EXE is the host program `korvan2`.
fresh_copy() {
    rm -rf copy && mkdir copy
    cp "$program" copy/korvan2
    cp "$data" copy/KORVAN2.DAT
}

check() {  # name [sentrel options...]: keys at 1 s and 2 s, captures between
    local name=$1
    shift
    "$sentrel" --headless --dir copy --keys "${KEYS:-1:space,2:space}" \
        --capture "0.5:$name-verdict.txt" --capture "1.5:$name-files.txt" "$@" >"$name-out.txt" 2>"$name-err.txt"
}

expect_closing() {  # name what
    # DOS goes on at row 7: six rows of closing screen on stdout.
    characters_of "$screens/closing.screen" | head -6 | sed -e 's/ *$//' >closing-want.txt
    diff closing-want.txt "$1-out.txt" >diff.txt || {
        fail "$2: the closing screen left on stdout differs:"
        cat diff.txt >&2
    }
}

# Both files intact, with the chime.
fresh_copy
check intact --wav intact.wav
expect_code 0 $? "intact"
expect_screen intact-verdict.txt "$screens/intact_verdict.screen" "intact"
expect_row intact-files.txt 12 "√ KORVAN2.EXE" "intact"
expect_row intact-files.txt 13 "√ KORVAN2.DAT" "intact"
expect_row intact-files.txt 25 "Press any key to return to DOS ..." "intact"
expect_closing intact "intact"
# 145 ms of chime at 12219 samples a second: the sound is not one level.
levels=$(tail -c +45 intact.wav | od -An -tu1 -v | tr -s ' ' '\n' | grep -v '^$' | sort -u | wc -l)
[ "$levels" -ge 2 ] || fail "intact: the WAV holds no chime (levels: $levels)"

# KORVAN2.DAT missing.
fresh_copy
rm copy/KORVAN2.DAT
check missing
expect_code 1 $? "data file missing"
expect_screen missing-verdict.txt "$screens/missing_data_verdict.screen" "data file missing"
expect_row missing-files.txt 13 "X KORVAN2.DAT     FFFF" "data file missing"
expect_closing missing "data file missing"

# One byte of the program changed.
fresh_copy
printf '\x00' | dd of=copy/korvan2 bs=1 seek=4096 count=1 conv=notrunc status=none
if cmp -s copy/korvan2 "$program"; then
    printf '\x01' | dd of=copy/korvan2 bs=1 seek=4096 count=1 conv=notrunc status=none
fi
check changed
expect_code 1 $? "changed program"
expect_screen changed-verdict.txt "$screens/changed_program_verdict.screen" "changed program"
expect_row changed-files.txt 12 "X KORVAN2.EXE" "changed program"
expect_row changed-files.txt 13 "√ KORVAN2.DAT" "changed program"

# A read-only copy is intact.
fresh_copy
chmod a-w copy/korvan2 copy/KORVAN2.DAT copy
check readonly
expect_code 0 $? "read-only copy"
expect_screen readonly-verdict.txt "$screens/intact_verdict.screen" "read-only copy"
chmod u+w copy

# Keys typed while the files are summed and the chime sounds are discarded:
# the verdict still waits for a fresh key.
fresh_copy
KEYS=0:space,0.01:space,0.1:space,1:space,2:space check early
expect_code 0 $? "keys during the check"
expect_screen early-verdict.txt "$screens/intact_verdict.screen" "keys during the check"

# No --dir: the files the checker came with, wherever it is run from.
mkdir -p elsewhere
(cd elsewhere && "$sentrel" --headless --keys 1:space,2:space --capture 1.5:../shipped.txt >../shipped-out.txt 2>&1)
expect_code 0 $? "shipped files"
expect_row shipped.txt 12 "√ KORVAN2.EXE" "shipped files"
expect_row shipped.txt 13 "√ KORVAN2.DAT" "shipped files"
[ -z "$(ls -A elsewhere)" ] || fail "shipped files: the run left files in the current directory"

# Unattended: standard output is no terminal, no keys given; the run
# answers its own key waits and says the verdict in its exit status.
fresh_copy
rm copy/KORVAN2.DAT
timeout 60 "$sentrel" --dir copy >unattended-out.txt 2>unattended-err.txt </dev/null
expect_code 1 $? "unattended"
expect_closing unattended "unattended"

# Zero bytes appended leave the sum as it was; the stamped length tells them.
fresh_copy
truncate -s +100M copy/KORVAN2.DAT
check appended
expect_code 1 $? "zeros appended"
expect_row appended-files.txt 13 "X KORVAN2.DAT" "zeros appended"
# So large a file takes the summing past the times a fixed key script would
# press its keys: unattended, the keys still come when the checker waits.
truncate -s +3G copy/KORVAN2.DAT
timeout 120 "$sentrel" --headless --dir copy --until 600 >huge-out.txt 2>huge-err.txt
expect_code 1 $? "3 GiB appended, unattended"
expect_closing huge "3 GiB appended, unattended"
rm -f copy/KORVAN2.DAT

# One key only: the run waits at the file panel for the second.
fresh_copy
"$sentrel" --headless --dir copy --keys 1:space --until 3 --capture 2.5:one.txt >/dev/null 2>&1
expect_code 124 $? "one key"
expect_row one.txt 25 "Press any key to return to DOS ..." "one key"

# Manual page
"$sentrel" --help >help.txt 2>&1
expect_code 0 $? "--help"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES --dir --window; do
    grep -qF -- "$section" help.txt || fail "--help: no $section"
done


finish_checks "checker scenarios"
