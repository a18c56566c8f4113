#!/bin/bash
# Where the whole show's time per output sample goes, part by part: a
# callgrind profile of a headless render (instructions, steady on a shared
# machine) split by the source file each instruction was inlined from, and
# scaled to nanoseconds with the CPU time of a plain 300 s render.
#
#   parts.sh KORVAN2 [MODULE]     (valgrind, callgrind_annotate; tecnoballz-data)
#
# Parts: the bare path (timer edge, PIC, dispatch, the wait loop), the port
# accesses of the sample interrupt (Sound Blaster protocol and end of
# interrupt), the mix, the oscilloscope, the WAV writer, the palette and
# screen work of the foreground, the engine's own bookkeeping and the rest.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 KORVAN2 [MODULE]" >&2
    exit 2
fi
korvan2=$(realpath "$1")
module=${2:-/usr/share/games/tecnoballz/musics/tecnoballz.mod}
for tool in valgrind callgrind_annotate; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
[ -f "$module" ] || { echo "skipped: $module is not installed"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/SONG.MOD"
cd "$work"

# profile SECONDS OUT: instructions by part for a render of SECONDS.
profile() {
    valgrind --tool=callgrind --callgrind-out-file="$work/$2.cg" "$korvan2" --headless --quiet \
        --until "$1" --sb 220 --wav "$work/$2.wav" -- SONG.MOD >/dev/null 2>&1 || true
    callgrind_annotate --auto=no --threshold=100 "$work/$2.cg" 2>/dev/null | awk '
        /PROGRAM TOTALS/ { next }
        /^ *[0-9,]+ +\([ 0-9.]+%\) +/ {
            n = $1; gsub(",", "", n)
            line = $0; sub(/^ *[0-9,]+ +\([ 0-9.]+%\) +/, "", line)
            file = line; sub(/:.*/, "", file)
            fn = line; sub(/^[^:]*:/, "", fn)
            handler = fn ~ /Engine::Engine\(pc::Machine&, unsigned short\)::\{lambda/
            if (file ~ /engine\/mixer\.cpp$/) part = "mix"
            else if (file ~ /engine\/oscilloscope\.cpp$/) part = "oscilloscope"
            else if (file ~ /host\/(output\/)?wav_writer\./) part = "wav"
            else if (file ~ /(pc\/vga|demoutil\/|player\/)/) part = "screen"
            else if (file ~ /\/pc\// && handler) part = "ports"
            else if (file ~ /\/pc\// && fn ~ /(ElapseUntil|RunTimerLane|Dispatch|Pit::|Pic::|JumpPoll|EventQueue)/) part = "bare"
            else if (file ~ /\/engine\//) part = "engine"
            else part = "rest"
            total[part] += n
        }
        END { for (p in total) print p, total[p] }' >"$work/$2.parts"
    echo $(( $(stat -c %s "$work/$2.wav") - 44 )) >"$work/$2.samples"
}

profile 20 long
profile 0.1 short
samples=$(( $(cat "$work/long.samples") - $(cat "$work/short.samples") ))

# ns per instruction from the CPU time of a 300 s render (minimum of 5).
best=""
for _ in 1 2 3 4 5; do
    t=$( { TIMEFORMAT='%3U %3S'; time "$korvan2" --headless --quiet --until 300 --sb 220 \
        --wav "$work/cpu.wav" -- SONG.MOD >/dev/null 2>&1 || true; } 2>&1 | tail -1 | awk '{ print $1 + $2 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { if (a == "" || b + 0 < a + 0) print b; else print a }')
done
cpu_samples=$(( $(stat -c %s "$work/cpu.wav") - 44 ))

awk -v samples="$samples" -v cpu="$best" -v cpu_samples="$cpu_samples" '
    FNR == NR { long[$1] = $2; next }
    { short[$1] = $2 }
    END {
        order = "bare ports mix oscilloscope wav screen engine rest"
        n = split(order, parts, " ")
        for (i = 1; i <= n; i++) { p = parts[i]; per[p] = (long[p] - short[p]) / samples; sum += per[p] }
        ns = cpu * 1e9 / cpu_samples
        names["bare"] = "bare path (timer, PIC, dispatch, wait loop)"
        names["ports"] = "sample interrupt port accesses (DSP, EOI)"
        names["mix"] = "mix"; names["oscilloscope"] = "oscilloscope"; names["wav"] = "WAV writer"
        names["screen"] = "palette and screen (foreground)"; names["engine"] = "engine bookkeeping"
        names["rest"] = "rest"
        printf "%-46s %12s %10s\n", "part", "instr/sample", "ns/sample"
        for (i = 1; i <= n; i++) {
            p = parts[i]
            printf "%-46s %12.1f %10.2f\n", names[p], per[p], (sum > 0 ? ns * per[p] / sum : 0)
        }
        printf "%-46s %12.1f %10.2f\n", "whole show (300 s render, CPU time)", sum, ns
    }' "$work/long.parts" "$work/short.parts"
