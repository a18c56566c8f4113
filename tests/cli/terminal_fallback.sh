#!/bin/bash
# Without a display, with a terminal: the player uses the terminal, whose
# status line under the graphics screen's picture names the song with its
# time and position; the exit screen stays when it ends.
#
#   terminal_fallback.sh KORVAN2 MODULE
set -uo pipefail
. "$(dirname "$0")/../support/checks.sh"

korvan2=$(realpath "$1")
module=$(realpath "$2")
work=$(mktemp -d)
socket=$work/tmux.sock
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$work"' EXIT

# The pane's first line that matches the pattern, once there is one (10 s
# at the most): the status line, under the picture of the graphics screen.
first_line_matching() {  # pattern
    local line="" candidate
    for _ in $(seq 1 100); do
        while IFS= read -r candidate; do
            # shellcheck disable=SC2053
            if [[ $candidate == $1 ]]; then
                line=$candidate
                break 2
            fi
        done < <(tmux_ capture-pane -p -t run)
        sleep 0.1
    done
    echo "$line"
}

command -v tmux >/dev/null || { echo "FAIL: tmux is missing (Debian package tmux)" >&2; exit 1; }
tmux_ new-session -d -s run -x 100 -y 30 \
    "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy TERM=xterm-256color \
     '$korvan2' --keys 3:esc '$module' 2>'$work/err.txt'; echo exit=\$?; sleep 30"
line=$(first_line_matching "*position*")
[[ $line == "Korvan II - "*"0:0"*"position "*" of "* ]] || fail "graphics line: '$line'"
# The time and the song's length: "0:03 / 1:52".
[[ $line == *" 0:0"[0-9]" / "[0-9]*":"[0-5][0-9]"  position "* ]] || fail "no time / length: '$line'"
for _ in $(seq 1 150); do
    tmux_ capture-pane -p -t run | grep -q '^exit=' && break
    sleep 0.1
done
screen=$(tmux_ capture-pane -p -t run)
grep -q '^exit=0$' <<<"$screen" || fail "exit code: $(grep exit= <<<"$screen")"
grep -q 'Korvan II' <<<"$screen" || fail "no exit screen left: $screen"
grep -q 'no display' "$work/err.txt" && fail "refused for want of a display: $(cat "$work/err.txt")"

tmux_ kill-server 2>/dev/null

# Ctrl+Alt+N leaves the first module of a list for the next one, whose
# title the line then shows.
second=$work/second.mod
# The same song under another title (header bytes 0-19).
{ printf 'second song title\0\0\0'; tail -c +21 "$module"; } >"$second"
tmux_ new-session -d -s run -x 100 -y 30 \
    "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy TERM=xterm-256color \
     '$korvan2' --keys 60:esc '$module' '$second' 2>'$work/err2.txt'; echo exit=\$?; sleep 30"
first=$(first_line_matching "*position*")
[[ $first == *"second song title"* ]] && fail "the second module came first: '$first'"
tmux_ send-keys -t run C-M-n
moved=$(first_line_matching "Korvan II - second song title*")
[[ $moved == "Korvan II - second song title"* ]] || fail "Ctrl+Alt+N: still '$moved'"

tmux_ kill-server 2>/dev/null

# A WAV on standard output is refused when that is the terminal (a server
# of its own: the last one may still be going away).
socket=$work/tmux-render.sock
tmux_ new-session -d -s run -x 100 -y 30 "'$korvan2' --render - '$module'; echo exit=\$?; sleep 30"
refused=$(first_line_matching "*standard output is a terminal*")
[[ $refused == *"--render -: standard output is a terminal"* ]] || fail "--render - on a terminal: '$refused'"

finish_checks "terminal fallback"
