#!/usr/bin/env bash
# The web build against the native one: bench/web/run.sh NATIVE_BUILD SITE
# (SITE from scripts/build-web.sh). Prints the virtual seconds one CPU
# second plays, headless, for the native player and for the same program in
# WebAssembly under node, on the same module for the same --until; then the
# page's load time to its first frame in Chromium (served from SITE).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 NATIVE_BUILD SITE" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
site=$(cd "$2" && pwd)
seconds=${KORVAN_BENCH_SECONDS:-600}
module=/usr/share/games/tecnoballz/musics/area1-game.mod
[ -f "$module" ] || module=$native/share/korvan2/korvan2-demo.mod
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true' EXIT
cp "$module" "$work/SONG.MOD"

# CPU seconds (user + system) of one command, from GNU time's format.
cpu() { /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true; tail -n 1 "$work/time" | awk '{print $1 + $2}'; }

nativeCpu=$(cd "$work" && cpu "$native/bin/korvan2" --headless --quiet --until "$seconds" --wav native.wav SONG.MOD)
wasmCpu=$(cd "$work" && cpu node --no-experimental-fetch "$here/web/tests/node_run.js" "$site/korvan2.js" out.txt \
  --ship "$native/share/korvan2/KORVAN2.DAT" --put "$work/SONG.MOD" --get /out.wav="$work/wasm.wav" -- \
  --headless --quiet --until "$seconds" --wav /out.wav SONG.MOD)
cmp -s "$work/native.wav" "$work/wasm.wav" && same="the same WAV" || same="DIFFERENT WAVs"
awk -v s="$seconds" -v n="$nativeCpu" -v w="$wasmCpu" -v same="$same" 'BEGIN {
  printf "native:      %6.0f virtual s per CPU s (%s s of %s)\n", s / n, n, s
  printf "wasm (node): %6.0f virtual s per CPU s (%s s, %.2f x native; %s)\n", s / w, w, n / w, same
}'

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$here/scripts/serve-web.sh" "$site" "$port" >"$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 50); do grep -q serving "$work/serve.log" && break; sleep 0.1; done
node "$here/bench/web/first_frame.js" "http://127.0.0.1:$port/" "${KORVAN_BENCH_LOADS:-5}"
