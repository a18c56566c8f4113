#!/bin/bash
# Start-up cost of a headless run: `korvan2 --headless --until 0.1` on one
# module, RUNS times (default 30). Prints the mean wall time and CPU time
# (perf's task-clock; user+system time where perf is missing) and the shared
# libraries the run initialises, as the dynamic loader reports them (with
# LIST=1 their names too).
#
#   startup.sh KORVAN2 [MODULE]   (default: the first of tecnoballz-data's)
set -euo pipefail

. "$(dirname "$0")/../bench_arguments.sh"
bench_arguments "$@"
runs=${RUNS:-30}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "${modules[0]}" "$work/SONG.MOD"
cd "$work"
run=("$korvan2" --headless --quiet --until 0.1 -- SONG.MOD)

# The run must end at its time limit (124), or the figures mean nothing.
status=0
"${run[@]}" >/dev/null 2>"$work/err" || status=$?
if [ "$status" -ne 124 ]; then
    echo "$0: the run failed ($status): ${run[*]}" >&2
    cat "$work/err" >&2
    exit 1
fi

echo "Start-up of a headless run, ${runs} runs of: korvan2 --headless --until 0.1 -- $(basename "${modules[0]}")"
if perf stat -r 1 -e task-clock true >/dev/null 2>&1; then
    LC_ALL=C perf stat -r "$runs" -e task-clock "${run[@]}" >/dev/null 2>"$work/perf" || true
    awk '/task-clock/ { cpu = $1 } /seconds time elapsed/ { wall = $1 * 1000; spread = $(NF - 1) }
         END { printf "  wall time  %6.2f ms (+- %s)\n  task-clock %6.2f ms\n", wall, spread, cpu }' "$work/perf"
else
    TIMEFORMAT='%3R %3U %3S'
    times=$( { time for ((i = 0; i < runs; i++)); do "${run[@]}" >/dev/null 2>&1 || true; done; } 2>&1)
    awk -v n="$runs" '{ printf "  wall time  %6.2f ms\n  CPU time   %6.2f ms (no perf: user+system)\n",
                        $1 * 1000 / n, ($2 + $3) * 1000 / n }' <<<"$times"
fi

LD_DEBUG=libs "${run[@]}" 2>"$work/libs" >/dev/null || true
libraries=$(grep 'calling init:' "$work/libs" | sed 's/.*calling init: //' | sort -u)
echo "  libraries  $(wc -l <<<"$libraries") initialised"
if [ "${LIST:-0}" = 1 ]; then sed 's/^/    /' <<<"$libraries"; fi
