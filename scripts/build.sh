#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# KORVAN_TARGET names a single target to build instead of everything.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# On a shared machine, start no new compile while the load is already high.
cmake --build "$dir" -j"$(nproc)" ${KORVAN_TARGET:+--target "$KORVAN_TARGET"} -- -l"$(( $(nproc) * 2 ))"
