#!/usr/bin/env bash
# Installs what is missing, builds, and runs the show. With no argument the
# player runs its demo: the built-in song under the scroller, then the guest
# book (type a name, Enter, a comment, Enter; Esc ends it). With a module
# named, it plays that module instead.
#
# With a display the show opens in the window. Without one a scripted tour
# runs headless and leaves its pictures, screens and sound in demo-tour/.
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
cmake --build build --target korvan2_data

player=build/bin/korvan2
if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  exec "$player" --window "$@"
fi

if [[ $# -gt 0 ]]; then
  echo "No display: rendering the first pass of the song headless." >&2
  "$player" --headless --once --until 600 --wav demo.wav --capture 5:demo.png "$1"
  echo "Wrote $here/demo.wav (the sound) and $here/demo.png (the player screen at 5 s)." >&2
  exit 0
fi

# The tour: the demo for six seconds, Esc, a name and a comment typed into
# the guest book, the comment screen, Esc, the exit screen. Its guest book
# is kept in the tour's folder, so every tour adds one more entry.
tour=$here/demo-tour
mkdir -p "$tour"
echo "No display: a headless tour of the demo into $tour" >&2
XDG_DATA_HOME="$tour/data" "$player" --headless \
  --keys '6:esc,7:"visitor",8:enter,8.5:"hello from the tour",10:enter,17:esc' \
  --capture 0.05:"$tour/1-demo-line.txt" --capture 3:"$tour/2-scroller.png" \
  --capture 4:"$tour/3-scroller-later.png" --capture 9.5:"$tour/4-guest-book-entry.png" \
  --capture 16:"$tour/5-comments.png" --wav "$tour/demo.wav" >"$tour/6-exit-screen.txt"
cat "$tour/6-exit-screen.txt"
cat >&2 <<END
The tour wrote, in $tour:
  1-demo-line.txt         the text screen as the demo starts
  2-scroller.png          the player screen with the scroller, at 3 s
  3-scroller-later.png    the same a second later: the text has moved on
  4-guest-book-entry.png  the guest book with the name and comment typed
  5-comments.png          the stored entries rising through the window
  6-exit-screen.txt       the exit screen the run leaves on the console
  demo.wav                the sound of the whole tour
  data/korvan2/KORVAN2.CMT  the tour's guest book
END
