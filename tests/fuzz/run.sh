#!/bin/sh
# Builds the module fuzzer with clang and runs it on a generated seed corpus
# for a bounded time. Usage: tests/fuzz/run.sh [seconds] [build directory]
set -eu
seconds="${1:-60}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="${2:-$source_dir/../build-fuzz}"
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DKORVAN_FUZZ=ON -DKORVAN_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j8 --target fuzz_load_module fuzz_make_seeds
corpus="$build_dir/fuzz-corpus"
"$build_dir/tests/fuzz/fuzz_make_seeds" "$corpus"
"$build_dir/tests/fuzz/fuzz_load_module" -max_total_time="$seconds" -max_len=70000 -timeout=30 \
    -rss_limit_mb=4096 "$corpus"
