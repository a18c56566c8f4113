#!/usr/bin/env bash
# The web part of the tests: web/tests/run.sh NATIVE_BUILD OUT
# Builds the site and the layer tests with emscripten into OUT (over the
# native tree NATIVE_BUILD), runs the layer tests (pc, engine) under node,
# then the page end to end in Debian's Chromium against the site served on
# the loopback (page_test.js; screenshots in OUT/shots).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 NATIVE_BUILD OUT" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

KORVAN_NATIVE_BUILD=$native KORVAN_WEB_TESTS=1 "$here/scripts/build-web.sh" "$out"

for tests in pc_tests engine_tests; do
  echo "== $tests under node"
  (cd "$out/wasm/tests" && node --no-experimental-fetch "$tests.js" --gtest_brief=1)
done

echo "== the page in Chromium"
(cd "$here/web/tests" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
module=/usr/share/games/tecnoballz/musics/area1-game.mod
[ -f "$module" ] || module=$native/share/korvan2/korvan2-demo.mod
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$here/scripts/serve-web.sh" "$out" "$port" >"$out/serve.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q serving "$out/serve.log" && break
  sleep 0.1
done
node "$here/web/tests/page_test.js" "http://127.0.0.1:$port/" "$native" "$module" "$out/shots"
