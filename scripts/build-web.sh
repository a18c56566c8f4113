#!/usr/bin/env bash
# Builds the web site into OUT: scripts/build-web.sh OUT
# It installs what is missing (emscripten from Debian), builds the native
# tree the site needs (the data file, the generated headers, the checker's
# stamp; KORVAN_NATIVE_BUILD names one already built), builds the programs
# with emscripten in OUT/wasm and puts the site together in OUT.
# KORVAN_WEB_TESTS=1 also builds the layer tests for node (OUT/wasm/tests).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
"$here/scripts/install-deps.sh"

native=${KORVAN_NATIVE_BUILD:-$out/native}
if [ -z "${KORVAN_NATIVE_BUILD:-}" ]; then
  for target in korvan2 korvan_checker_stamp; do
    KORVAN_TARGET=$target "$here/scripts/build.sh" "$native"
  done
fi
native=$(cd "$native" && pwd)

# Debian's emscripten: its tools need node's Debian modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
tests=OFF
[ "${KORVAN_WEB_TESTS:-0}" = 1 ] && tests=ON
emcmake cmake -S "$here/web" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release -DKORVAN_NATIVE_BUILD="$native" \
  -DKORVAN_WEB_TESTS=$tests >/dev/null
targets=(korvan2 sentrel)
[ "$tests" = ON ] && targets+=(pc_tests engine_tests)
cmake --build "$out/wasm" -j"$(nproc)" --target "${targets[@]}" -- -l"$(( $(nproc) * 2 ))"

cp "$here"/web/site/*.html "$here"/web/site/*.js "$here"/web/site/*.css "$out/"
cp "$out"/wasm/site/korvan2.{js,wasm} "$out"/wasm/site/sentrel.{js,wasm} "$out/"
cp "$native/share/korvan2/KORVAN2.DAT" "$native/share/korvan2/korvan2-demo.mod" "$out/"
# What the page's Sentrel checks: the program this build stamped it with.
cp "$native/bin/korvan2" "$out/KORVAN2.EXE"
echo "the site is in $out; serve it with scripts/serve-web.sh $out"
