#!/bin/bash
# Start-up cost of a headless run: `korvan2 --headless --until 0.1` on one
# module, RUNS times (default 30). Prints the median and the lowest wall
# time and CPU time (perf's task-clock) of the runs, which a busy machine
# disturbs less than a mean, and the shared libraries the run initialises as
# the dynamic loader reports them (LIST=1 names them).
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
run=("$korvan2" --headless --until 0.1 -- SONG.MOD)

# The run must end at its time limit (124), or the figures mean nothing.
status=0
"${run[@]}" >/dev/null 2>"$work/err" || status=$?
if [ "$status" -ne 124 ]; then
    echo "$0: the run failed ($status): ${run[*]}" >&2
    cat "$work/err" >&2
    exit 1
fi
have_perf=0
perf stat -x, -e task-clock true >/dev/null 2>&1 && have_perf=1

# Wall time per run in microseconds (bash's own clock: no process of its
# own around the run), then task-clock per run in ms, each its own pass.
for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/[.,]/}
    "${run[@]}" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/[.,]/}
    echo $((end - start))
done >"$work/wall"
if [ "$have_perf" = 1 ]; then
    for ((i = 0; i < runs; i++)); do
        LC_ALL=C perf stat -x, -e task-clock -o "$work/perf" "${run[@]}" >/dev/null 2>&1 || true
        awk -F, '/task-clock/ { print $1 }' "$work/perf"
    done >"$work/cpu"
fi

# Median and lowest of column $1 (in the unit the column holds).
figures() {
    sort -n | awk '{ v[NR] = $1 } END { printf "median %6.2f ms, lowest %6.2f ms", v[int((NR + 1) / 2)], v[1] }'
}
echo "Start-up of a headless run, ${runs} runs of: korvan2 --headless --until 0.1 -- $(basename "${modules[0]}")"
echo "  wall time   $(awk '{ print $1 / 1000 }' "$work/wall" | figures)"
if [ "$have_perf" = 1 ]; then
    echo "  task-clock  $(figures <"$work/cpu")"
else
    echo "  task-clock  not measured: perf is missing (Debian package linux-perf)"
fi

LD_DEBUG=libs "${run[@]}" 2>"$work/libs" >/dev/null || true
libraries=$(grep 'calling init:' "$work/libs" | sed 's/.*calling init: //' | sort -u)
echo "  libraries   $(wc -l <<<"$libraries") initialised"
if [ "${LIST:-0}" = 1 ]; then sed 's/^/    /' <<<"$libraries"; fi
