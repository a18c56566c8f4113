#!/usr/bin/env bash
# Runs a command on a private Xvfb display (a free display number, chosen by
# Xvfb itself) with SDL's dummy audio driver, and stops that Xvfb afterwards.
set -euo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null 2>&1 && sudo=(sudo)
  if [[ $(id -u) -eq 0 || ${#sudo[@]} -gt 0 ]]; then
    echo "run_xvfb.sh: installing xvfb" >&2
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq >&2
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends xvfb </dev/null >&2
  fi
  command -v Xvfb >/dev/null 2>&1 || { echo "run_xvfb.sh: Xvfb is missing (Debian package xvfb)" >&2; exit 1; }
fi

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# No GLX: Mesa drawing OpenGL on the CPU is slower than SDL's own surface
# path, and its unloaded drivers would blur the sanitizer build's leak report.
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp -extension GLX 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[[ -s $work/display ]] || { echo "run_xvfb.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$work/display")"
export SDL_AUDIODRIVER=dummy
# In a sanitizer build the display stack's own leaks are not ours to report.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
