#!/bin/sh
# Builds the fuzz targets with clang and runs each on its corpus for its
# share of a bounded time. The corpora start from the seeds in corpus/, the
# generated modules and the music modules of tecnoballz-data when installed,
# and grow in the build directory from run to run.
# Usage: tests/fuzz/run.sh [seconds] [build directory] [processes per target]
set -eu
seconds="${1:-60}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="${2:-$source_dir/../build-fuzz}"
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"
jobs="${3:-1}"
targets="fuzz_load_module fuzz_player fuzz_dos fuzz_key_script fuzz_options fuzz_comments fuzz_checker fuzz_song_info"
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DKORVAN_FUZZ=ON -DKORVAN_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# As many compiles as there are cores: more only crowd a small machine.
cores="$(nproc 2>/dev/null || echo 2)"
# shellcheck disable=SC2086
cmake --build "$build_dir" -j"$cores" --target $targets fuzz_make_seeds

# The targets make their scratch folders under TMPDIR: one of ours, removed
# however the run ends.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT INT TERM
seeds="$scratch/seeds"
mkdir -p "$seeds"
"$build_dir/tests/fuzz/fuzz_make_seeds" "$seeds"
for module in /usr/share/games/tecnoballz/musics/*.mod; do
    [ -f "$module" ] && cp "$module" "$seeds/"
done

corpus="$build_dir/fuzz-corpus"
mkdir -p "$corpus" "$build_dir/fuzz-artifacts"
for target in $targets; do mkdir -p "$corpus/$target"; done
cp "$seeds"/* "$corpus/fuzz_load_module/"
cp "$seeds"/* "$corpus/fuzz_song_info/"
# The checker's input: what is wrong with the stamp, the early keys, the file.
printf '\0\0abc' >"$corpus/fuzz_checker/intact"
printf '\2\3abc\0\0\0' >"$corpus/fuzz_checker/zeros-appended"
for keys in "$source_dir"/tests/fuzz/corpus/player-keys/*; do
    for module in "$seeds"/*; do
        { cat "$keys"; printf '\0'; cat "$module"; } >"$corpus/fuzz_player/$(basename "$keys" .txt)-$(basename "$module")"
    done
done
cp "$source_dir"/tests/fuzz/corpus/dos/* "$corpus/fuzz_dos/"
cp "$source_dir"/tests/fuzz/corpus/key_script/* "$corpus/fuzz_key_script/"
cp "$source_dir"/tests/fuzz/corpus/options/* "$corpus/fuzz_options/"
cp "$source_dir"/tests/fuzz/corpus/comments/* "$corpus/fuzz_comments/"

count=$(echo $targets | wc -w)
share=$((seconds / count))
[ "$share" -ge 1 ] || share=1
status=0
for target in $targets; do
    case "$target" in
        fuzz_load_module | fuzz_player | fuzz_song_info) max_len=140000 ;;
        # Some 25 records: each takes a third of a virtual second to show.
        fuzz_comments) max_len=1300 ;;
        *) max_len=4096 ;;
    esac
    parallel=""
    [ "$jobs" -gt 1 ] && parallel="-fork=$jobs"
    echo "== $target: $share s, $jobs process(es)"
    # shellcheck disable=SC2086
    if ! (cd "$scratch" && TMPDIR="$scratch" "$build_dir/tests/fuzz/$target" $parallel -max_total_time="$share" \
        -max_len="$max_len" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build_dir/fuzz-artifacts/$target-" "$corpus/$target" 2>"$scratch/$target.log"); then
        tail -60 "$scratch/$target.log"
        echo "$target found a fault (input in $build_dir/fuzz-artifacts/)" >&2
        status=1
    fi
    # Coverage (edges) and executions, for the record.
    grep -E "cov: " "$scratch/$target.log" | tail -1 || true
    grep -E "^stat::number_of_executed_units" "$scratch/$target.log" || true
done
exit $status
