#!/usr/bin/env bash
# pass_rows.sh BUILD [MODULE...]: one pass of each module as the player plays
# it (--render, --trace-rows) beside libopenmpt's first pass (the
# openmpt_rows tool of tests/openmpt): the (order, row) sequences, the row
# that starts the repeat included, "equal" or where they part.
# Default modules: the installed corpus.
set -euo pipefail
build=${1:?usage: pass_rows.sh BUILD [MODULE...]}
shift
player=$build/bin/korvan2
rows=$build/tests/openmpt/openmpt_rows
[[ -x $player && -x $rows ]] || { echo "pass_rows.sh: build korvan2 and openmpt_rows in $build first" >&2; exit 2; }
modules=("$@")
(( ${#modules[@]} )) || modules=(/usr/share/games/tecnoballz/musics/*.mod)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for module in "${modules[@]}"; do
    name=$(basename "$module")
    if ! "$rows" "$module" > "$work/theirs.txt" 2>/dev/null || ! grep -qx "type mod" "$work/theirs.txt"; then
        echo "$name: not a four-channel module to libopenmpt, skipped"
        continue
    fi
    grep -v '^type \|^break ' "$work/theirs.txt" | uniq > "$work/l"
    if ! timeout 300 "$player" --quiet --render "$work/pass.wav" --trace-rows "$work/t" "$module" >/dev/null 2>&1; then
        echo "$name: the player failed"
        continue
    fi
    awk '{print $1" "$2}' "$work/t" | uniq > "$work/o"
    if cmp -s "$work/o" "$work/l"; then
        echo "$name: equal, $(wc -l < "$work/o") rows"
    else
        line=$(cmp "$work/o" "$work/l" | awk '{print $NF}' || true)
        echo "$name: differs from row start $line: player $(wc -l < "$work/o") rows, libopenmpt $(wc -l < "$work/l")"
    fi
done
