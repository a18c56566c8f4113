#!/bin/bash
# CPU time of our whole show rendered headless (machine, engine, scope,
# palette work, WAV out) against the plain renderers that draw nothing:
# openmpt123 (--filter 1 --ramping 0: no interpolation, no ramping) and xmp
# (-i nearest), each at our rate, mono, 16-bit. A peer that is not installed
# is skipped with a line saying so. The programs take turns round by round
# (ours, then each peer, then ours again...), so that a busy moment of the
# machine falls on all of them alike; each figure is the minimum over the
# rounds of user + system time.
#
#   fixed: 300 s of each module, looping (min and median of the ratios)
#   slope: the cost of the steady state, (CPU at 3000 s - CPU at 300 s) /
#          2700 s, on the first SLOPE_MODULES modules
#
#   show_ratio.sh KORVAN2 [MODULE ...]
#       default modules: tecnoballz-data's and the demo song beside KORVAN2
#       ROUNDS=N (default 7), SLOPE_MODULES=N (default 5), FIXED=0 or SLOPE=0
#       to leave a measure out
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 KORVAN2 [MODULE ...]" >&2
    exit 2
fi
korvan2=$(realpath "$1")
shift
rounds=${ROUNDS:-7}
slope_modules=${SLOPE_MODULES:-5}
rate=12301
if [ $# -gt 0 ]; then
    modules=("$@")
else
    mapfile -t modules < <(ls /usr/share/games/tecnoballz/musics/*.mod 2>/dev/null || true)
    demo=$(dirname "$korvan2")/../share/korvan2/korvan2-demo.mod
    [ -f "$demo" ] && modules+=("$(realpath "$demo")")
fi
if [ ${#modules[@]} -eq 0 ]; then
    echo "skipped: no modules (tecnoballz-data is not installed and none was named)"
    exit 0
fi

peers=()
if command -v openmpt123 >/dev/null; then peers+=(openmpt123); else echo "openmpt123: skipped, not installed"; fi
if command -v xmp >/dev/null; then peers+=(xmp); else echo "xmp: skipped, not installed"; fi
if [ ${#peers[@]} -eq 0 ]; then
    echo "skipped: neither openmpt123 nor xmp is installed, so there is nothing to compare with"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# DOS name of a module copied into drive C:.
dos_name() {
    local base
    base=$(basename "$1")
    echo "$(echo "${base%.*}" | tr -c 'A-Za-z0-9\n' '_' | cut -c1-8 | tr a-z A-Z).MOD"
}

# render PROGRAM SECONDS: one render of $work/song.mod (and its DOS-named
# copy) for SECONDS; prints user + system CPU seconds, or "failed".
render() {
    local program=$1 seconds=$2 line code=0
    local TIMEFORMAT='%3U %3S'
    case "$program" in
        korvan2)
            line=$( { time (cd "$work" && "$korvan2" --headless --quiet --until "$seconds" --sb 220 \
                --wav "$work/ours.wav" -- "$name" >/dev/null 2>&1); } 2>&1 ) || code=$?
            [ "$code" = 124 ] || [ "$code" = 0 ] || { echo failed; return; } ;;
        openmpt123)
            line=$( { time openmpt123 --quiet --force --render --samplerate $rate --channels 1 --filter 1 \
                --ramping 0 --no-float --repeat -1 --end-time "$seconds" "$work/song.mod" \
                >/dev/null 2>&1; } 2>&1 ) || { echo failed; return; } ;;
        xmp)
            line=$( { time xmp --norc --nocmd --quiet -i nearest -m -f $rate -b 16 -l -t "$seconds" \
                -o "$work/xmp.wav" "$work/song.mod" >/dev/null 2>&1; } 2>&1 ) || { echo failed; return; } ;;
    esac
    awk '{ printf "%.3f", $1 + $2 }' <<<"$(tail -1 <<<"$line")"
}

# The lower of two figures ("" and "failed" lose).
lower() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        if (a == "failed" || b == "failed") print "failed";
        else if (a == "" || b + 0 < a + 0) print b; else print a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
    else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

programs=(korvan2 "${peers[@]}")
declare -A ratios

if [ "${FIXED:-1}" != 0 ]; then
    echo "fixed: 300 s of each module, minimum of $rounds rounds, CPU ms per second of audio"
    printf '%-34s' module
    for p in "${programs[@]}"; do printf ' %10s' "$p"; done
    for p in "${peers[@]}"; do printf ' %15s' "ours/$p"; done
    echo
    for module in "${modules[@]}"; do
        name=$(dos_name "$module")
        rm -f "$work"/*.MOD "$work"/*.wav
        cp "$module" "$work/$name"
        cp "$module" "$work/song.mod"
        declare -A best=()
        for ((r = 0; r < rounds; r++)); do
            for p in "${programs[@]}"; do best[$p]=$(lower "${best[$p]:-}" "$(render "$p" 300)"); done
        done
        printf '%-34s' "$(basename "$module")"
        for p in "${programs[@]}"; do
            if [ "${best[$p]}" = failed ]; then printf ' %10s' failed; else printf ' %10.2f' "$(awk -v s="${best[$p]}" 'BEGIN { print s * 1000 / 300 }')"; fi
        done
        for p in "${peers[@]}"; do
            if [ "${best[korvan2]}" = failed ] || [ "${best[$p]}" = failed ]; then
                printf ' %15s' skipped
                continue
            fi
            ratio=$(awk -v a="${best[korvan2]}" -v b="${best[$p]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
            ratios[$p]+="$ratio "
            printf ' %15s' "$ratio"
        done
        echo
        unset best
    done
    for p in "${peers[@]}"; do
        list=${ratios[$p]:-}
        # shellcheck disable=SC2086
        printf 'fixed, ours/%s: min %s, median %s\n' "$p" "$(printf '%s\n' $list | sort -g | head -1)" \
            "$(printf '%s\n' $list | median)"
    done
fi

if [ "${SLOPE:-1}" != 0 ]; then
    echo "slope: (CPU at 3000 s - CPU at 300 s) / 2700 s, minimum of $rounds rounds each, CPU ms per second of audio"
    printf '%-34s' module
    for p in "${programs[@]}"; do printf ' %10s' "$p"; done
    for p in "${peers[@]}"; do printf ' %15s' "ours/$p"; done
    echo
    declare -A slope_ratios
    for module in "${modules[@]:0:$slope_modules}"; do
        name=$(dos_name "$module")
        rm -f "$work"/*.MOD "$work"/*.wav
        cp "$module" "$work/$name"
        cp "$module" "$work/song.mod"
        declare -A short=() long=() slope=()
        for ((r = 0; r < rounds; r++)); do
            for p in "${programs[@]}"; do
                short[$p]=$(lower "${short[$p]:-}" "$(render "$p" 300)")
                long[$p]=$(lower "${long[$p]:-}" "$(render "$p" 3000)")
            done
        done
        printf '%-34s' "$(basename "$module")"
        for p in "${programs[@]}"; do
            if [ "${short[$p]}" = failed ] || [ "${long[$p]}" = failed ]; then
                slope[$p]=failed
                printf ' %10s' failed
            else
                slope[$p]=$(awk -v a="${short[$p]}" -v b="${long[$p]}" 'BEGIN { printf "%.9f", (b - a) / 2700 }')
                printf ' %10.2f' "$(awk -v s="${slope[$p]}" 'BEGIN { print s * 1000 }')"
            fi
        done
        for p in "${peers[@]}"; do
            if [ "${slope[korvan2]}" = failed ] || [ "${slope[$p]}" = failed ]; then
                printf ' %15s' skipped
                continue
            fi
            ratio=$(awk -v a="${slope[korvan2]}" -v b="${slope[$p]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
            slope_ratios[$p]+="$ratio "
            printf ' %15s' "$ratio"
        done
        echo
        unset short long slope
    done
    for p in "${peers[@]}"; do
        list=${slope_ratios[$p]:-}
        # shellcheck disable=SC2086
        printf 'slope, ours/%s: min %s, median %s\n' "$p" "$(printf '%s\n' $list | sort -g | head -1)" \
            "$(printf '%s\n' $list | median)"
    done
fi
