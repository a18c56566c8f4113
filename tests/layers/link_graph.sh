#!/bin/bash
# The layer table of CONTRIBUTING.md held against the link graph: every
# direct link of a core library is one its row allows, so no arrow runs back
# up (cmake --graphviz, the graph the build itself uses).
#
#   link_graph.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/checks.sh"

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --graphviz="$work/deps.dot" "$build" >/dev/null || { echo "cmake --graphviz failed" >&2; exit 1; }

# library: the libraries it may link (besides the standard ones).
declare -A allowed=(
    [korvan_pc]=""
    [korvan_engine]="korvan_pc"
    [korvan_demoutil]="korvan_pc"
    [korvan_checker]="korvan_pc"
    [korvan_player_screen]="korvan_pc korvan_engine korvan_demoutil"
    [korvan_demo]="korvan_pc korvan_engine korvan_demoutil korvan_player_screen"
    [korvan_player]="korvan_pc korvan_engine korvan_demoutil korvan_demo korvan_player_screen"
)

# Lines like:  "node1" -> "node3"  // korvan_engine -> korvan_pc
links=$(sed -n 's|.*// \([^ ]*\) -> \([^ ]*\)$|\1 \2|p' "$work/deps.dot" | sort -u)
[ -n "$links" ] || fail "no links in the graph"
for library in "${!allowed[@]}"; do
    grep -q "label = \"$library\"" "$work/deps.dot" || fail "$library is not in the graph"
    while read -r from to; do
        [ "$from" = "$library" ] || continue
        case " ${allowed[$library]} " in
            *" $to "*) ;;
            *) [[ "$to" == korvan_* ]] && fail "$library links $to, which its layer may not use" ;;
        esac
    done <<<"$links"
done
finish_checks "link graph"
