#!/usr/bin/env bash
# install-deps.sh [play|all]: installs what Vorlix needs on Debian 12, from one list in two groups.
#   play: what building and running the window need (scripts/run.sh);
#   all, the default: that and what the tests, the sanitizer and fuzz builds, the benchmarks and
#   the checks need (scripts/test.sh, scripts/fuzz.sh).
# Says what it installs before it does. Safe to run again: packages already present are left alone.
set -euo pipefail
group=${1:-all}

# To build and play: cmake, ninja and g++ for the release build, Qt for the window (and the GL
# headers its CMake files ask for), X's client library for the window's key repeat, the 65C02
# assembler for our ROM sets, gamepads (SDL2), state-file compression (zstd, found through
# pkg-config) and the JSON of the debug adapter's protocol (nlohmann-json, headers only).
play=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libx11-dev
  cc65
  libsdl2-dev libzstd-dev
  nlohmann-json3-dev
)
# To test and check as well: clang with its runtime for the sanitizer and fuzz builds, the
# symbolizer that puts file and line into sanitizer reports, the layout check, the test and
# benchmark libraries, the X tests' server, key sender, window manager and own X connection, the
# checkers of the installed desktop entry and metadata, the memory checker of the headless demo
# run, and git to get and check the code.
check=(
  clang libclang-rt-14-dev llvm-14 clang-format
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool openbox libxcb1-dev
  desktop-file-utils appstream
  valgrind
  git
)

case "$group" in
  play) packages=("${play[@]}") what="build and run Vorlix" ;;
  all) packages=("${play[@]}" "${check[@]}") what="build, run and test Vorlix" ;;
  *)
    echo "usage: install-deps.sh [play|all]" >&2
    exit 2
    ;;
esac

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

apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
echo "install-deps: to $what, installing ${#missing[@]} packages: ${missing[*]}"
"${apt[@]}" update -q >/dev/null
# What apt will add with them, and how much, before it does.
summary=$("${apt[@]}" install --simulate --no-install-recommends "${missing[@]}" |
  grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' || true)
[ -z "$summary" ] || echo "install-deps: with what they need: $summary"
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
