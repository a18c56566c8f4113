#!/usr/bin/env bash
# Installs what is missing, builds, and runs the show: the player on a module
# (the first argument, else one of the modules Debian's tecnoballz-data ships).
# With a display it opens the window; without one it renders the song
# headless to demo.wav with a picture of the player screen in demo.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# A module named on the command line is found from where the user stands.
if [[ $# -gt 0 ]]; then
  [[ -f $1 ]] || { echo "run-demo.sh: no such module: $1" >&2; exit 2; }
  set -- "$(realpath "$1")"
fi
cd "$here"
scripts/install-deps.sh
KORVAN_TARGET=korvan2 scripts/build.sh build

module=${1:-/usr/share/games/tecnoballz/musics/fridge-in-space_from_reg-zbb.mod}
player=build/bin/korvan2
if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  exec "$player" --window "$module"
fi
echo "No display: rendering the first pass of the song headless." >&2
"$player" --headless --once --until 600 --wav demo.wav --capture 5:demo.png "$module"
echo "Wrote $here/demo.wav (the sound) and $here/demo.png (the player screen at 5 s)." >&2
