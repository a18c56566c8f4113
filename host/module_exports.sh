#!/bin/sh
# module_exports.sh LIST MODULE...: writes the linker's dynamic list of the
# program symbols (host::, pc::) that the modules take from the executable
# loading them. Only these are exported, so the rest of the program stays
# internal to its link and is optimised as before.
set -eu
list=$1
shift
{
    echo "{"
    for module in "$@"; do
        nm -D --undefined-only "$module" | awk '{ print $NF }'
    done | grep -E '^_Z(N|NK|TIN|TVN|TSN)(4host|2pc)' | sort -u | sed 's/$/;/'
    echo "};"
} >"$list.new"
mv "$list.new" "$list"
