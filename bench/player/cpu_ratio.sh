#!/bin/bash
# Renders the same modules with our whole player show (korvan2 headless,
# --once, WAV out: mixer, oscilloscope and palette work included) and with
# Debian's openmpt123 at the same rate, mono, no interpolation and no
# ramping, and reports the ratio of the CPU times (ours / openmpt123).
# The aim is a ratio of at most 1.0.
#
#   cpu_ratio.sh KORVAN2 [MODULE ...]   (default: tecnoballz-data's modules)
set -euo pipefail

. "$(dirname "$0")/../bench_arguments.sh"
bench_arguments "$@"
command -v openmpt123 >/dev/null || { echo "$0: openmpt123 is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# User plus system CPU seconds of one command, as printed by bash's time;
# "failed" when the command fails.
cpu_seconds() {
    local TIMEFORMAT='%3U %3S'
    local line
    line=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo failed; return 0; }
    awk '{ printf "%.3f", $1 + $2 }' <<<"$line"
}

ours_total=0
theirs_total=0
printf '%-40s %10s %10s %7s\n' module korvan2 openmpt123 ratio
for module in "${modules[@]}"; do
    name=$(basename "$module")
    # DOS names: the player sees the module in its own directory.
    dosname=$(echo "${name%.*}" | tr -c 'A-Za-z0-9\n' '_' | cut -c1-8).MOD
    cp "$module" "$work/$dosname"
    cp "$module" "$work/$name"
    ours=$(cd "$work" && cpu_seconds "$korvan2" --headless --once --sb 220 --wav "$work/ours.wav" -- "$dosname")
    theirs=$(cd "$work" && cpu_seconds openmpt123 --quiet --force --render --samplerate 12301 --channels 1 \
        --filter 1 --ramping 0 "$work/$name")
    if [ "$ours" = failed ] || [ "$theirs" = failed ]; then
        printf '%-40s skipped: %s could not play it\n' "$name" "$([ "$ours" = failed ] && echo korvan2 || echo openmpt123)"
        rm -f "$work/$dosname" "$work/$name" "$work/$name.wav" "$work/ours.wav"
        continue
    fi
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    printf '%-40s %9ss %9ss %7s\n' "$name" "$ours" "$theirs" "$ratio"
    ours_total=$(awk -v a="$ours_total" -v b="$ours" 'BEGIN { printf "%.3f", a + b }')
    theirs_total=$(awk -v a="$theirs_total" -v b="$theirs" 'BEGIN { printf "%.3f", a + b }')
    rm -f "$work/$dosname" "$work/$name" "$work/$name.wav" "$work/ours.wav"
done
ratio=$(awk -v a="$ours_total" -v b="$theirs_total" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
printf '%-40s %9ss %9ss %7s\n' total "$ours_total" "$theirs_total" "$ratio"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.0) }' && echo "ratio $ratio: at most 1.0" || echo "ratio $ratio: above 1.0"
