#!/bin/bash
# The real korvan2 executable, headless, with scripted keys and captures:
# what a person at the DOS prompt would see and what the exit code says.
#
#   scenarios.sh KORVAN2
set -uo pipefail
. "$(dirname "$0")/../support/checks.sh"

korvan2=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Without arguments on a drive without the data file: demo mode starts and
# ends at once with the font message, a failure.
mkdir nodata
"$korvan2" --headless --dir nodata >empty.txt 2>&1
expect_code 1 $? "no arguments, no data file"
expect_text empty.txt "■ Error opening font file - program terminated!" "no arguments, no data file"

# The Sound Blaster line, then the demo line, before the screen collapses.
"$korvan2" --headless --dir nodata --until 0.05 >sb.txt 2>&1
expect_code 124 $? "default machine"
expect_text sb.txt "■ SoundBlaster Detected on port 220h" "default machine"
expect_text sb.txt "■ Demo mode activated!" "default machine"
"$korvan2" --headless --dir nodata --until 0.05 --sb none >nosb.txt 2>&1
expect_no_text nosb.txt "SoundBlaster" "--sb none"
expect_text nosb.txt "■ Demo mode activated!" "--sb none"

# A missing module: the message, no exit screen, failure.
"$korvan2" --headless NOSUCH >missing.txt 2>&1
expect_code 1 $? "missing module"
expect_text missing.txt "Unable to initialize music data - program terminated!" "missing module"
expect_no_text missing.txt "Korvan II" "missing module"

# Blanks only: the exit screen, success.
"$korvan2" --headless -- " " >blanks.txt 2>&1
expect_code 0 $? "blanks only"
expect_text blanks.txt "├─=            Korvan II             =─┤" "blanks only"
expect_text blanks.txt "If you wish to contact us, we can be reached via:" "blanks only"

module=/usr/share/games/tecnoballz/musics/area1-game.mod
if [ -f "$module" ]; then
    cp "$module" SONG.MOD
    "$korvan2" --headless --keys "2:Esc" --capture 1:play.png --wav song.wav --trace-rows rows.txt SONG \
        >play.txt 2>&1
    expect_code 0 $? "file play"
    [ -s play.png ] || fail "file play: no picture captured"
    expect_text play.txt "├─=            Korvan II             =─┤" "file play: exit screen left"
    expect_text play.txt "└─────────────────┘                    └─────────────────┘" "file play: exit screen left"
    [ -s song.wav ] || fail "file play: no sound recorded"
    head -1 rows.txt | grep -qx "0 0 6" || fail "file play: the trace does not start at order 0, row 0, speed 6"

    "$korvan2" --headless --once --wav once.wav SONG.MOD >once.txt 2>&1
    expect_code 0 $? "--once"
    expect_text once.txt "Korvan II" "--once"
    # The song lasts about 84 seconds: 12300 bytes a second of 8-bit sound.
    size=$(stat -c %s once.wav)
    [ "$size" -gt 900000 ] || fail "--once: $size bytes of sound, the song is longer"

    # Outputs never replace the module, whatever its name looks like.
    cp SONG.MOD KEEP.MOD
    "$korvan2" --headless --wav SONG.MOD SONG.MOD >overwrite.txt 2>&1
    expect_code 2 $? "--wav naming the module"
    cmp -s SONG.MOD KEEP.MOD || fail "--wav naming the module: the module changed"
    expect_text overwrite.txt "this run reads" "--wav naming the module"

    # A module reached through a link plays: a link here, a linked folder,
    # both leading out of the current folder (drive C:).
    elsewhere=$(mktemp -d)
    mkdir -p "$elsewhere/music"
    cp SONG.MOD "$elsewhere/music/real.mod"
    ln -s "$elsewhere/music/real.mod" linked.mod
    ln -s "$elsewhere/music" shelf
    for name in linked.mod shelf/real.mod "$work/shelf/real.mod"; do
        "$korvan2" --headless --until 2 --wav linked.wav "$name" >linked.txt 2>&1
        expect_code 124 $? "module through a link ($name)"
        expect_no_text linked.txt "Unable to initialize" "module through a link ($name)"
        [ "$(stat -c %s linked.wav)" -gt 10000 ] || fail "module through a link ($name): no sound"
    done
    ln -s "$elsewhere/nothing.mod" dangling.mod
    "$korvan2" --headless dangling.mod >dangling.txt 2>&1
    expect_code 2 $? "dangling link"
    expect_text dangling.txt "'dangling.mod' is a link to '$elsewhere/nothing.mod', which does not exist" "dangling link"
    rm -rf "$elsewhere"
else
    echo "tecnoballz-data is not installed: file play scenarios skipped"
fi

finish_checks "player scenarios"
