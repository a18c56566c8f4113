#!/bin/bash
# sentrel with its screen going to a file: one line on stderr for each file
# that did not match, none for an intact copy, and none on a terminal (a
# pty), where the verdict's rows are seen.
#
#   mismatch_lines.sh SENTREL KORVAN2 KORVAN2.DAT
set -uo pipefail
. "$(dirname "$0")/../support/checks.sh"

sentrel=$(realpath "$1")
program=$(realpath "$2")
data=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir copy
cp "$program" copy/korvan2
cp "$data" copy/KORVAN2.DAT

"$sentrel" --dir copy >screen.txt 2>said.txt
expect_code 0 $? "intact copy"
[ -s said.txt ] && fail "intact copy: something said on stderr: $(cat said.txt)"

# One byte more in the data file, the program gone.
printf x >>copy/KORVAN2.DAT
rm copy/korvan2
"$sentrel" --dir copy >screen.txt 2>said.txt
expect_code 1 $? "changed copy"
expect_text said.txt "sentrel: KORVAN2.EXE cannot be read: missing or unreadable" "missing program"
expect_text said.txt "sentrel: KORVAN2.DAT ($work/copy/KORVAN2.DAT) does not match: its sum is " "changed data file"
[ "$(wc -l <said.txt)" -eq 2 ] || fail "changed copy: not one line per file: $(cat said.txt)"

# On a terminal the screen shows the same copy's verdict; no line is added.
if command -v script >/dev/null; then
    script -qec "stty cols 80 rows 25; TERM=xterm SDL_AUDIODRIVER=dummy '$sentrel' --dir copy --keys 1:space,2:space \
        2>pty-said.txt" /dev/null >pty-screen.txt
    grep -q "KORVAN2" pty-said.txt && fail "on a terminal: file lines on stderr: $(cat pty-said.txt)"
    grep -q "Sentrel" pty-screen.txt || fail "on a terminal: no screen drawn"
fi

finish_checks "sentrel mismatch lines"
