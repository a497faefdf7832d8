#!/usr/bin/env bash
# Installs everything Vorlix needs to build, test and run on Debian 12.
# Safe to run again: packages already present are left alone.
set -euo pipefail

# What each is for: the build (cmake, ninja, g++ for release and debug, clang with its runtime
# for the sanitizer and fuzz builds), the layout check, Qt for the window, the test and benchmark
# libraries, the 65C02 assembler for our ROM sets, the X tests' server, key sender and window
# manager, the memory checker of the headless demo run, the symbolizer that puts file and line into
# sanitizer reports, gamepads (SDL2) and state-file compression (zstd), the checkers of the
# installed desktop entry and metadata, and git to get and check the code.
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev llvm-14 clang-format
  qt6-base-dev libgl-dev
  libgtest-dev libbenchmark-dev
  cc65
  xvfb xauth xdotool openbox
  libxcb1-dev libx11-dev  # the desktop test's own X connection; the window's key repeat on X
  libsdl2-dev libzstd-dev
  desktop-file-utils appstream
  valgrind
  git
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
