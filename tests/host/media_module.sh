#!/bin/bash
# The media module (sound files, resampling, PNG pictures) is loaded only by
# a run that needs it: a headless run initialises none of its libraries, a
# render does; a program whose module is missing still plays, and a run that
# needs the module stops before it starts, says why, exits 4 and leaves no
# file.
#
#   media_module.sh BUILD_DIR MODULE
set -uo pipefail
. "$(dirname "$0")/../support/checks.sh"

build=$(realpath "$1")
module=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$module" SONG.MOD

# The libraries of the media module a run initialises, one per line.
media_libraries() {  # korvan2 arguments...
    LD_DEBUG=libs "$@" 2>&1 >/dev/null | sed -n 's/.*calling init: //p' |
        grep -E 'libsndfile|libsoxr|libpng|libgomp|korvan2-media' | sort -u
}

said=$(media_libraries "$build/bin/korvan2" --headless --until 0.1 -- SONG.MOD)
[ -z "$said" ] || fail "a headless run initialised: $said"
said=$(media_libraries "$build/bin/korvan2" --headless --until 0.1 --render out.flac -- SONG.MOD)
for library in korvan2-media libsndfile libsoxr; do
    grep -q "$library" <<<"$said" || fail "a render did not load $library: $said"
done
said=$(media_libraries "$build/bin/korvan2" --headless --until 0.1 --capture 0.05:shot.png -- SONG.MOD)
grep -q libpng <<<"$said" || fail "a PNG capture did not load libpng: $said"
[ -s shot.png ] || fail "no PNG capture written"

# A tree like the built one whose lib/korvan2/modules lacks the media module.
mkdir -p tree/bin tree/lib/korvan2/modules tree/share
cp "$build/bin/korvan2" tree/bin/
cp "$build"/lib/korvan2/modules/korvan2-frontends.so "$build"/lib/korvan2/modules/korvan2-record.so tree/lib/korvan2/modules/
ln -s "$build/share/korvan2" tree/share/korvan2

tree/bin/korvan2 --headless --until 0.1 -- SONG.MOD >/dev/null 2>err.txt
expect_code 124 $? "headless run without the module"
expect_no_text err.txt "korvan2-media" "headless run without the module"

# Each option that needs the module: the line names the option, the module
# and the loader's reason.
for option in "--render out.wav" "--render - --rate 8000" "--capture 0.05:shot2.png"; do
    # shellcheck disable=SC2086
    tree/bin/korvan2 --headless --until 0.1 $option -- SONG.MOD >out.txt 2>err.txt
    expect_code 4 $? "$option without the module"
    expect_text err.txt "korvan2: ${option%% *}: cannot load korvan2-media: " "$option without the module"
    expect_text err.txt "korvan2-media.so" "$option without the module"
done
[ -e out.wav ] && fail "a render without the module left out.wav"
[ -e shot2.png ] && fail "a capture without the module left shot2.png"
[ -s out.txt ] && fail "a render to standard output without the module wrote to it"

finish_checks "media module"
