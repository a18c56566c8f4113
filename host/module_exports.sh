#!/bin/sh
# module_exports.sh MODULE LIST: writes the linker's dynamic list of the
# program symbols (host::, pc::) that the front-end module MODULE takes from
# the executable loading it. Only these are exported, so the rest of the
# program stays internal to its link and is optimised as before.
set -eu
{
    echo "{"
    nm -D --undefined-only "$1" | awk '{ print $NF }' | grep -E '^_Z(N|NK|TIN|TVN|TSN)(4host|2pc)' | sed 's/$/;/'
    echo "};"
} >"$2.new"
mv "$2.new" "$2"
