#!/bin/bash
# Renders a fixed set of headless runs (every installed tecnoballz module
# through the Sound Blaster, two through the printer-port DAC and the PC
# speaker, the machine's DOS test program) and writes every capture into a
# folder: WAV, PNG and text captures, row traces, the last screen on stdout
# and the exit codes. With a reference folder it compares and names every
# file that differs, so a change meant to keep the output can be checked
# byte for byte.
#
#   captures.sh BUILD_DIR OUT_DIR [REFERENCE_DIR]
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR [REFERENCE_DIR]" >&2
    exit 2
fi
build=$(realpath "$1")
out=$2
reference=${3:-}
korvan2=$build/bin/korvan2
testprog=$build/bin/testprog
for program in "$korvan2" "$testprog"; do
    [ -x "$program" ] || { echo "$0: $program is not built" >&2; exit 2; }
done
mapfile -t modules < <(ls /usr/share/games/tecnoballz/musics/*.mod 2>/dev/null || true)
if [ ${#modules[@]} -eq 0 ]; then
    echo "$0: tecnoballz-data is not installed (no modules to render)" >&2
    exit 2
fi

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME PROGRAM ARGS...: runs headless in a fresh drive C: holding the
# modules, keeps stdout and the exit code beside the captures.
run() {
    local name=$1 program=$2
    shift 2
    mkdir -p "$out/$name"
    local code=0
    (cd "$work" && "$program" --headless "$@" >"$out/$name/stdout.txt" 2>"$out/$name/stderr.txt") || code=$?
    echo "$code" >"$out/$name/exit_code"
    # Messages name capture files: keep them comparable between folders.
    sed -i "s#$out/##g" "$out/$name/stderr.txt"
}

for module in "${modules[@]}"; do
    name=$(basename "$module" .mod)
    cp "$module" "$work/"
    dir=$out/$name
    run "$name" "$korvan2" --until 30 --wav "$dir/sb.wav" --trace-rows "$dir/rows.txt" \
        --capture "1:$dir/1s.png" --capture "12.5:$dir/12s.png" --capture "29.9:$dir/30s.png" \
        --dir "$work" -- "$name.mod"
    # Esc at 5 s: the fade, the exit screen unfolding, the last screen.
    run "$name-exit" "$korvan2" --until 9 --keys 5:esc --capture "5.5:$out/$name-exit/fade.png" \
        --capture "6:$out/$name-exit/unfold.txt" --dir "$work" -- "$name.mod"
    rm -f "$work/$name.mod"
done

# The other two output devices, on the first and the longest module.
first=${modules[0]}
longest=$(ls -S "${modules[@]}" | head -1)
for module in "$first" "$longest"; do
    name=$(basename "$module" .mod)
    cp "$module" "$work/"
    run "$name-lpt" "$korvan2" --until 20 --sb none --wav "$out/$name-lpt/lpt.wav" \
        --capture "10:$out/$name-lpt/10s.png" --dir "$work" -- "$name.mod"
    run "$name-speaker" "$korvan2" --until 20 --sb none --lpt none --wav "$out/$name-speaker/speaker.wav" \
        --dir "$work" -- "$name.mod"
    rm -f "$work/$name.mod"
done

# The machine's own test program, as its determinism test runs it.
mkdir -p "$work/testprog"
run testprog "$testprog" --until 10 --keys "2.5:q" --wav "$out/testprog/out.wav" \
    --capture "1.0:$out/testprog/mid.png" --capture "2.4:$out/testprog/prompt.txt" --dir "$work/testprog"
cp "$work/testprog/TESTPROG.LOG" "$out/testprog/"

files=$(find "$out" -type f | wc -l)
echo "$files files in $out"
if [ -n "$reference" ]; then
    if diff -rq "$reference" "$out"; then
        echo "identical to $reference"
    else
        echo "DIFFERENT from $reference"
        exit 1
    fi
fi
