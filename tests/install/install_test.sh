#!/bin/bash
# The installed tree and the Debian package: the files where a system looks
# for them, the programs byte for byte as built, and the player running
# from another directory with nothing set.
#
#   install_test.sh BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/../support/checks.sh"

build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected_files=(
    bin/korvan2
    bin/sentrel
    lib/korvan2/modules/korvan2-frontends.so
    lib/korvan2/modules/korvan2-media.so
    lib/korvan2/modules/korvan2-record.so
    share/korvan2/KORVAN2.DAT
    share/man/man6/korvan2.6.gz
    share/man/man6/sentrel.6.gz
    share/applications/korvan2.desktop
    share/icons/hicolor/256x256/apps/korvan2.png
    share/doc/korvan2/README.md
    share/doc/korvan2/copyright
    share/doc/korvan2/changelog.gz
)

# Plays the shipped demo song from an unrelated folder and checks the render.
plays_from_elsewhere() {  # prefix what
    local prefix=$1 what=$2 elsewhere
    elsewhere=$(mktemp -d -p "$work")
    (cd "$elsewhere" && env -i PATH=/usr/bin:/bin HOME="$elsewhere" \
        "$prefix/bin/korvan2" --render out.flac --rate 44100 "$prefix/share/korvan2/korvan2-demo.mod" \
        >"$elsewhere/screen.txt" 2>"$elsewhere/said.txt") || fail "$what: the player failed: $(cat "$elsewhere/said.txt")"
    grep -q "wrote out.flac: .* 16-bit FLAC, 44100 Hz mono" "$elsewhere/said.txt" ||
        fail "$what: no render line: $(cat "$elsewhere/said.txt")"
    [ -s "$elsewhere/out.flac" ] || fail "$what: no FLAC written"
    grep -q "Korvan II" "$elsewhere/screen.txt" || fail "$what: no exit screen"
    # The window comes from the front-end module beside the program: without
    # a display it must load and say so.
    local said
    said=$(env -i PATH=/usr/bin:/bin HOME="$elsewhere" SDL_AUDIODRIVER=dummy "$prefix/bin/korvan2" --window --until 1 \
        "$prefix/share/korvan2/korvan2-demo.mod" 2>&1) || true
    grep -q "no display" <<<"$said" || fail "$what: the window module did not load: $said"
}

# Demo mode from an unrelated folder with nothing set but HOME: the data
# file comes from the tree's share/korvan2, read only, and the guest book
# goes to ~/.local/share/korvan2.
demo_from_elsewhere() {  # prefix what
    local prefix=$1 what=$2 elsewhere book
    elsewhere=$(mktemp -d -p "$work")
    (cd "$elsewhere" && env -i PATH=/usr/bin:/bin HOME="$elsewhere" "$prefix/bin/korvan2" --headless \
        --keys '2:esc,3:"ann",3.5:enter,4:"hi",4.5:enter,6:esc' >"$elsewhere/screen.txt" 2>"$elsewhere/said.txt") ||
        fail "$what: demo mode failed: $(cat "$elsewhere/said.txt")"
    book=$elsewhere/.local/share/korvan2
    [ "$(cat "$book/KORVAN2.CMT" 2>/dev/null)" = 'ANN$$$$$$$$$$$$$$$$$$HI$$$$$$$$$$$$$$$$$$$$$$$$$$$$$' ] ||
        fail "$what: the guest book record is not in $book"
    [ -e "$book/KORVAN2.DAT" ] && fail "$what: the data file was copied into the guest book's folder"
    grep -q "the guest book is $book/KORVAN2.CMT" "$elsewhere/said.txt" || fail "$what: no guest book line"
}

# The installed checker, run from an unrelated folder, finds the installed
# player and data file and both intact (its sums were taken from the built
# ones, so the install must not have changed them).
checks_from_elsewhere() {  # prefix what
    local prefix=$1 what=$2 elsewhere code
    elsewhere=$(mktemp -d -p "$work")
    (cd "$elsewhere" && env -i PATH=/usr/bin:/bin HOME="$elsewhere" "$prefix/bin/sentrel" --headless \
        >"$elsewhere/screen.txt" 2>"$elsewhere/said.txt")
    code=$?
    [ "$code" -eq 0 ] || fail "$what: sentrel exit $code, the files not intact: $(cat "$elsewhere/said.txt")"
    grep -q "Sentrel V1.1" "$elsewhere/screen.txt" || fail "$what: no closing screen from sentrel"
}

# cmake --install into a prefix.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for file in "${expected_files[@]}"; do
    [ -f "$prefix/$file" ] || fail "install: $file missing"
done
cmp -s "$build/bin/korvan2" "$prefix/bin/korvan2" || fail "install: bin/korvan2 differs from the built one"
cmp -s "$build/bin/sentrel" "$prefix/bin/sentrel" || fail "install: bin/sentrel differs from the built one"
if [ -f "$build/share/korvan2/KORVAN2.DAT" ]; then
    cmp -s "$build/share/korvan2/KORVAN2.DAT" "$prefix/share/korvan2/KORVAN2.DAT" || fail "install: KORVAN2.DAT differs"
fi
# The PNG signature, then IHDR's width and height: 256 x 256.
[ "$(od -An -tx1 -N24 "$prefix/share/icons/hicolor/256x256/apps/korvan2.png" | tr -d ' \n')" = \
  "89504e470d0a1a0a0000000d494844520000010000000100" ] || fail "install: the icon is not a 256 x 256 PNG"
grep -q "^Exec=korvan2 %F$" "$prefix/share/applications/korvan2.desktop" || fail "install: desktop entry Exec"
grep -q "^Icon=korvan2$" "$prefix/share/applications/korvan2.desktop" || fail "install: desktop entry Icon"
version=$("$prefix/bin/korvan2" --version)
[ "$("$prefix/bin/sentrel" --version)" = "sentrel ${version#korvan2 }" ] || fail "install: sentrel's version is not korvan2's"
for page in korvan2 sentrel; do
    zcat "$prefix/share/man/man6/$page.6.gz" | grep -q "^\.TH ${page^^} 6 .* \"Korvan II ${version#korvan2 }\"" ||
        fail "install: $page.6 does not name version ${version#korvan2 }"
    if command -v man >/dev/null; then
        man -l "$prefix/share/man/man6/$page.6.gz" 2>&1 >/dev/null | grep -q . && fail "install: $page.6 warnings"
    fi
done
for file in bin/korvan2 bin/sentrel lib/korvan2/modules/*.so; do
    file -b "$prefix"/$file | grep -q ', stripped' || fail "install: $file is not stripped"
done
plays_from_elsewhere "$prefix" "installed tree"
demo_from_elsewhere "$prefix" "installed tree"
checks_from_elsewhere "$prefix" "installed tree"

# The Debian package: its listing, then unpacked into a fresh folder.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.txt 2>&1) || fail "cpack failed: $(cat "$work/cpack.txt")"
deb=$(ls "$work"/*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    fail "cpack made no .deb"
else
    listing=$(dpkg-deb -c "$deb")
    for file in "${expected_files[@]}"; do
        grep -q " \./usr/$file\$" <<<"$listing" || fail "package: usr/$file not listed"
    done
    dpkg-deb -f "$deb" Depends | grep -q libsndfile1 || fail "package: no dependency on libsndfile1"
    [ "$(dpkg-deb -f "$deb" Version)" = "${version#korvan2 }" ] || fail "package: its version is not the programs'"
    if command -v lintian >/dev/null; then
        complaints=$(lintian "$deb" 2>&1 | grep -E '^(E|W):')
        [ -z "$complaints" ] || fail "package: lintian: $complaints"
    fi
    root=$work/root
    dpkg -x "$deb" "$root" || fail "dpkg -x failed"
    cmp -s "$build/bin/korvan2" "$root/usr/bin/korvan2" || fail "package: usr/bin/korvan2 differs from the built one"
    plays_from_elsewhere "$root/usr" "unpacked package"
    demo_from_elsewhere "$root/usr" "unpacked package"
    checks_from_elsewhere "$root/usr" "unpacked package"
fi

finish_checks "install and package"
