#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libcli11-dev libpng-dev zlib1g-dev libncurses-dev
  libsoxr-dev libsndfile1-dev libchafa-dev
  libavcodec-dev libavformat-dev libswresample-dev libswscale-dev libavutil-dev
  console-setup-linux
  tecnoballz-data libopenmpt-dev openmpt123
  xvfb xauth tmux sox
  file lintian
  emscripten nodejs chromium python3
)
# npm for the page's tests (puppeteer-core); a node that brings its own npm
# (NodeSource's) needs no Debian one.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
