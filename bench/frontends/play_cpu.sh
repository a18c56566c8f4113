#!/usr/bin/env bash
# CPU per second of play of the player in the window (and of the X server
# that shows it), from the slope between a short and a long run so that the
# start-up is left out: the window under a private Xvfb with SDL's dummy
# sound device, paced as a person hears it. SDL_RENDER_DRIVER=software (or
# opengl) measures the renderer path instead of the window surface. With
# openmpt123 installed, its --ui for the same seconds in a pseudo-terminal,
# when it can open a sound device (it cannot pace itself without one).
#   usage: play_cpu.sh KORVAN2 MODULE [SHORT_S LONG_S]
set -euo pipefail
korvan2=${1:?usage: play_cpu.sh KORVAN2 MODULE [SHORT_S LONG_S]}
module=${2:?usage: play_cpu.sh KORVAN2 MODULE [SHORT_S LONG_S]}
short=${3:-5}
long=${4:-25}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)

# CPU seconds of the process and of the X server for one run of SECONDS.
window_run() {  # seconds
  "$here/../../tests/frontends/run_xvfb.sh" bash -c '
    x=$(pgrep -P $PPID -x Xvfb); x0=$(awk "{print \$14+\$15}" /proc/$x/stat)
    /usr/bin/time -o "$0/time.txt" -f "%U %S" "$1" --window --quiet --until "$2" "$3" >/dev/null 2>&1 || true
    x1=$(awk "{print \$14+\$15}" /proc/$x/stat)
    echo "$(tail -1 "$0/time.txt") $((x1 - x0))"' "$work" "$korvan2" "$1" "$module"
}
read -r au as ax < <(window_run "$short")
read -r bu bs bx < <(window_run "$long")
awk -v a="$au $as" -v b="$bu $bs" -v ax="$ax" -v bx="$bx" -v hz="$hz" -v d=$((long - short)) 'BEGIN {
  split(a, p, " "); split(b, q, " ");
  printf "korvan2 in the window: %.2f %% of a core per second of play, the X server %.2f %%\n",
         100 * ((q[1] + q[2]) - (p[1] + p[2])) / d, 100 * (bx - ax) / hz / d }'

if ! command -v openmpt123 >/dev/null; then
  echo "openmpt123 --ui: not installed, skipped"
  exit 0
fi
# Its screen goes to a typescript, where a failure to open the sound shows.
openmpt_run() {  # seconds
  timeout $(($1 + 30)) script -qec "/usr/bin/time -o '$work/otime.txt' -f '%U %S' openmpt123 --ui --end-time $1 '$module'" \
    "$work/otty.txt" </dev/null >/dev/null 2>&1 || true
  tail -1 "$work/otime.txt" 2>/dev/null
}
o1=$(openmpt_run "$short")
if grep -qiE "error" "$work/otty.txt" 2>/dev/null; then
  echo "openmpt123 --ui: could not play here ($(grep -iE -m1 error "$work/otty.txt" | tr -d '\r')), skipped"
  exit 0
fi
o2=$(openmpt_run "$long")
awk -v a="$o1" -v b="$o2" -v d=$((long - short)) 'BEGIN {
  split(a, p, " "); split(b, q, " ");
  printf "openmpt123 --ui: %.2f %% of a core per second of play\n", 100 * ((q[1] + q[2]) - (p[1] + p[2])) / d }'
