#!/usr/bin/env bash
# The window's CPU use: runs the module-free workload (10 virtual seconds of
# 12301 Hz timer sound and a picture that changes every frame) paced in the
# window under a private Xvfb, and reports the process's CPU time against
# the wall-clock time. Aim: under 5 % of one core.
#   usage: cpu_in_window.sh PATH/TO/frontends_workload [host options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
workload=${1:?usage: cpu_in_window.sh PATH/TO/frontends_workload [options]}
shift
run() {
  local start end ticks stat
  start=$(date +%s.%N)
  "$workload" --window "$@" >/dev/null &
  local pid=$!
  # utime + stime (fields 14 and 15 of /proc/PID/stat), read just before the
  # process ends: it is reaped only by the wait below.
  local last=
  while kill -0 "$pid" 2>/dev/null; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || break
    [[ $stat == *") Z "* ]] && break
    last=$stat
    sleep 0.1
  done
  wait "$pid"
  end=$(date +%s.%N)
  ticks=$(getconf CLK_TCK)
  awk -v s="$last" -v t0="$start" -v t1="$end" -v hz="$ticks" 'BEGIN {
    sub(/^.*\) /, "", s); split(s, f, " ");
    cpu = (f[12] + f[13]) / hz; wall = t1 - t0;
    printf "frontends_workload in the window: %.2f s CPU in %.2f s wall: %.1f %% of one core\n", cpu, wall, 100 * cpu / wall }'
}
export -f run
export workload
"$here/../../tests/frontends/run_xvfb.sh" bash -c 'run "$@"' run "$@"
