#!/bin/bash
# Recording speed: frames encoded per CPU second for each container at the
# default size (1440x1080, ten seconds of a module), and the time to record
# one pass of the longest module, as .mp4, printed with the module's length;
# then the default recording on two cores with its peak memory.
#
#   record_bench.sh KORVAN2 [MODULE ...]   (default: tecnoballz-data's modules)
set -euo pipefail

. "$(dirname "$0")/../bench_arguments.sh"
bench_arguments "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "CPU WALL" seconds of one command; exits when it fails (124, the time
# limit, is its success here).
measure() {
    local TIMEFORMAT='%3U %3S %3R'
    local line status=0
    line=$( { time "$@" >/dev/null 2>"$work/err"; } 2>&1 ) || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then
        echo "$0: failed ($status): $*" >&2
        cat "$work/err" >&2
        exit 1
    fi
    awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' <<<"$line"
}

seconds=10
frames=$((seconds * 70))
echo "Frames encoded per CPU second, 1440x1080, ${seconds} s of $(basename "${modules[0]}"):"
for extension in mp4 webm mkv; do
    read -r cpu wall < <(measure "$korvan2" --headless --quiet --until "$seconds" \
        --record "$work/bench.$extension" "${modules[0]}")
    awk -v e="$extension" -v f="$frames" -v c="$cpu" -v w="$wall" \
        'BEGIN { printf "  %-5s %7.1f frames/CPU s  (%d frames, %.2f CPU s, %.2f s wall)\n", e, f / c, f, c, w }'
done

# The longest module: the one whose pass plays longest headless.
longest="" longest_seconds=0 longest_text=""
for module in "${modules[@]}"; do
    line=$("$korvan2" --headless "$module" 2>&1 >/dev/null | grep ': played ' || true)
    text=$(sed -n 's/.*positions, \([0-9:.]*\),.*/\1/p' <<<"$line")
    [ -n "$text" ] || continue
    value=$(awk -F: '{ printf "%.1f", $1 * 60 + $2 }' <<<"$text")
    if awk -v a="$value" -v b="$longest_seconds" 'BEGIN { exit !(a > b) }'; then
        longest=$module longest_seconds=$value longest_text=$text
    fi
done
[ -n "$longest" ] || { echo "$0: no module played" >&2; exit 1; }
read -r cpu wall < <(measure "$korvan2" --headless --record "$work/pass.mp4" "$longest")
summary=$(grep 'recorded ' "$work/err" | sed 's/^[^:]*: //')
echo "One pass of the longest module, $(basename "$longest") (${longest_text} of song):"
echo "  ${wall} s wall, ${cpu} CPU s as .mp4; ${summary}"

# The default recording as a small machine runs it: two cores, 20 s of the
# first module as .mp4, with the real-time factor and the peak memory.
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ] && [ -x /usr/bin/time ]; then
    seconds=20
    /usr/bin/time -f '%U %S %e %M' -o "$work/time" taskset -c 0,1 "$korvan2" --headless --quiet --until "$seconds" \
        --record "$work/two.mp4" "${modules[0]}" >/dev/null 2>&1 || true
    # The last line: GNU time puts the exit status (124, the limit) before it.
    read -r user system wall kilobytes < <(tail -n 1 "$work/time")
    awk -v s="$seconds" -v u="$user" -v y="$system" -v w="$wall" -v k="$kilobytes" 'BEGIN {
        printf "On 2 cores, %d s as .mp4 at 1440x1080: %.2f CPU s, %.2f s wall (%.2f x real time), %.0f MB peak\n",
               s, u + y, w, s / w, k / 1024 }'
else
    echo "On 2 cores: skipped (needs taskset, GNU time at /usr/bin/time and two cores)"
fi
