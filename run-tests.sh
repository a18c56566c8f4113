#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer trees, fuzzes
# the module loader for a bounded time and runs every test in both trees.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
scripts/install-deps.sh

scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")

# The page: the programs and the layer tests built with emscripten, the
# layer tests under node, the page end to end in Chromium.
web/tests/run.sh build build-web

# The module loader, the whole player, the DOS files and the parsers fed
# arbitrary bytes (clang's libFuzzer), each for its share of the time.
echo "Fuzzing for ${KORVAN_FUZZ_SECONDS:-60} s..."
if ! tests/fuzz/run.sh "${KORVAN_FUZZ_SECONDS:-60}" build-fuzz >build-fuzz.log 2>&1; then
  tail -40 build-fuzz.log
  echo "the fuzzer found a fault (see build-fuzz.log)" >&2
  exit 1
fi
grep -E "^== |cov: " build-fuzz.log | tail -10

scripts/build.sh build-asan -DKORVAN_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$(nproc)")
