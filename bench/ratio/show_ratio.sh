#!/bin/bash
# CPU time of our whole show rendered headless (machine, engine, scope,
# palette work, WAV out) against openmpt123 rendering the same module at the
# same rate, mono, no interpolation, no ramping, 16-bit integers. Two
# measures, each the minimum of RUNS runs (default 5) of user + system time:
#
#   fixed: 300 virtual seconds of MODULE (default tecnoballz.mod), looping
#          (korvan2 --until 300; openmpt123 --repeat -1 --end-time 300)
#   once:  one pass of the longest installed module
#          (korvan2 --once; openmpt123 plain --render)
#
# Prints ns per output sample for both programs and the ratio ours/theirs
# (aim: at most 1.0).
#
#   show_ratio.sh KORVAN2 [MODULE]     RUNS=N to change the run count
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 KORVAN2 [MODULE]" >&2
    exit 2
fi
korvan2=$(realpath "$1")
musics=/usr/share/games/tecnoballz/musics
fixed_module=${2:-$musics/tecnoballz.mod}
runs=${RUNS:-5}
rate=12301

if ! command -v openmpt123 >/dev/null; then
    echo "skipped: openmpt123 is not installed, so there is nothing to compare with"
    exit 0
fi
[ -f "$fixed_module" ] || { echo "skipped: $fixed_module is not installed"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Minimum over $runs runs of user + system CPU seconds of one command run in
# $work; "failed" when a run fails with another code than the allowed one.
min_cpu() {
    local allowed=$1
    shift
    local best="" i line code
    for ((i = 0; i < runs; i++)); do
        line=$( { TIMEFORMAT='%3U %3S'; time (cd "$work" && "$@" >/dev/null 2>&1); } 2>&1 ) && code=0 || code=$?
        if [ "$code" != 0 ] && [ "$code" != "$allowed" ]; then
            echo failed
            return 0
        fi
        line=$(tail -1 <<<"$line")
        best=$(awk -v a="$best" -v l="$line" 'BEGIN { split(l, t, " "); s = t[1] + t[2];
            printf "%.3f", (a == "" || s < a + 0) ? s : a }')
    done
    echo "$best"
}

# Samples in a WAV file (8-bit mono or 16-bit mono: data bytes / width).
wav_samples() {
    local file=$1 width=$2
    echo $(( ($(stat -c %s "$file") - 44) / width ))
}

# DOS name of a module copied into drive C:.
dos_name() {
    local base
    base=$(basename "$1")
    echo "$(echo "${base%.*}" | tr -c 'A-Za-z0-9\n' '_' | cut -c1-8 | tr a-z A-Z).MOD"
}

report() {
    local label=$1 ours=$2 theirs=$3 samples=$4
    if [ "$ours" = failed ] || [ "$theirs" = failed ]; then
        echo "$label: skipped, $([ "$ours" = failed ] && echo korvan2 || echo openmpt123) could not render it"
        return
    fi
    awk -v l="$label" -v a="$ours" -v b="$theirs" -v n="$samples" 'BEGIN {
        printf "%-44s korvan2 %7.3f s (%5.1f ns/sample)  openmpt123 %7.3f s (%5.1f ns/sample)  ratio %.3f\n",
               l, a, a * 1e9 / n, b, b * 1e9 / n, (b > 0 ? a / b : 0) }'
}

openmpt() {
    openmpt123 --quiet --force --render --samplerate $rate --channels 1 --filter 1 --ramping 0 --no-float "$@"
}

# Fixed measure.
name=$(dos_name "$fixed_module")
cp "$fixed_module" "$work/$name"
cp "$fixed_module" "$work/fixed.mod"
ours=$(min_cpu 124 "$korvan2" --headless --until 300 --sb 220 --wav "$work/ours.wav" -- "$name")
theirs=$(min_cpu 0 openmpt --repeat -1 --end-time 300 "$work/fixed.mod")
samples=$(wav_samples "$work/ours.wav" 1)
report "300 s of $(basename "$fixed_module")" "$ours" "$theirs" "$samples"
echo "  samples: korvan2 $samples, openmpt123 $(wav_samples "$work/fixed.mod.wav" 2)"
rm -f "$work"/*

# One pass of the longest installed module (by openmpt123's own duration).
longest="" longest_seconds=0
for module in "$musics"/*.mod; do
    seconds=$(openmpt123 --info "$module" 2>/dev/null |
        awk -F'[.:]+' '/^Duration/ { print $2 * 60 + $3 }') || continue
    if [ -n "$seconds" ] && [ "$seconds" -gt "$longest_seconds" ]; then
        longest=$module
        longest_seconds=$seconds
    fi
done
if [ -z "$longest" ]; then
    echo "once: skipped, no installed module has a duration"
    exit 0
fi
name=$(dos_name "$longest")
cp "$longest" "$work/$name"
cp "$longest" "$work/once.mod"
ours=$(min_cpu 0 "$korvan2" --headless --once --sb 220 --wav "$work/ours.wav" -- "$name")
theirs=$(min_cpu 0 openmpt "$work/once.mod")
samples=$(wav_samples "$work/ours.wav" 1)
report "--once of $(basename "$longest")" "$ours" "$theirs" "$samples"
echo "  samples: korvan2 $samples, openmpt123 $(wav_samples "$work/once.mod.wav" 2)"
