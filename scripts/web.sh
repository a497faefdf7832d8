#!/usr/bin/env bash
# web.sh [--build-only] [PORT]: Vorlix in a browser tab. Installs what the browser build needs
# (scripts/install-deps.sh web), unpacks zstd's Debian source package for the WebAssembly build
# (with an apt sources list of its own: the system's sources are left alone), assembles the ROM
# sets with a small native build, builds the page into build/web and serves it on 127.0.0.1
# (PORT, default 8028) until Ctrl+C. --build-only stops after the build.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=1
port=8028
for arg in "$@"; do
  case "$arg" in
    --build-only) serve=0 ;;
    [0-9]*) port=$arg ;;
    *)
      echo "usage: web.sh [--build-only] [PORT]" >&2
      exit 2
      ;;
  esac
done

./scripts/install-deps.sh web

# Debian's emscripten finds Debian's acorn here, whichever Node runs it.
export NODE_PATH=/usr/share/nodejs
deps=build/web-deps
zstd_version=1.5.4+dfsg2
zstd=$deps/libzstd-$zstd_version
if [ ! -f "$zstd/lib/zstd.h" ]; then
  echo "web.sh: fetching zstd's source package from Debian"
  mkdir -p "$deps/apt/lists/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$deps/apt/sources.list"
  apt_own=(-q -o "Dir::Etc::SourceList=$PWD/$deps/apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$PWD/$deps/apt/lists"
    -o "Dir::Cache=$PWD/$deps/apt/cache")
  apt-get "${apt_own[@]}" update >/dev/null
  (cd "$deps" && apt-get "${apt_own[@]}" source "libzstd=1.5.4+dfsg2-5" >/dev/null 2>&1) || {
    echo "web.sh: apt-get source libzstd failed" >&2
    exit 1
  }
fi

# The ROM sets are assembled by the native tools (ca65 and our gfxtool).
if [ ! -f build/release/roms/demo/zarnoket.101 ]; then
  echo "web.sh: assembling the ROM sets"
  cmake -S . -B build/web-roms -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_GUI=OFF \
    -DBUILD_TESTING=OFF -DVORLIX_BENCH=OFF >/dev/null
  cmake --build build/web-roms -j 6 --target roms_demo roms_selftest >/dev/null
  roms=build/web-roms/roms
else
  roms=build/release/roms
fi

echo "web.sh: building the WebAssembly module"
log=build/wasm/build.log
mkdir -p build/wasm
if ! emcmake cmake -S . -B build/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVORLIX_ZSTD_SOURCE="$PWD/$zstd" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "web.sh: the WebAssembly build could not be configured; the whole output is in $log" >&2
  exit 1
fi
if ! cmake --build build/wasm -j 6 >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "web.sh: the WebAssembly build failed; the whole output is in $log" >&2
  exit 1
fi

out=build/web
rm -rf "$out"
mkdir -p "$out/roms"
cp web/index.html web/vorlix.css web/vorlix.mjs build/wasm/web/vorlix.js build/wasm/web/vorlix.wasm \
  "$out/"
for set in demo selftest; do
  mkdir -p "$out/roms/$set"
  cp "$roms/$set"/zarnoket.10[1-7] "$out/roms/$set/"
done
cp roms/demo/game.vmovie "$out/roms/demo/"
echo "web.sh: the page is in $out"

[ "$serve" -eq 1 ] || exit 0
exec node web/serve.mjs "$out" "$port"
