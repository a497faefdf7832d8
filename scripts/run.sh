#!/usr/bin/env bash
# Installs what is missing, builds the window and our ROM sets in the release configuration (no
# tests, no benchmarks) and starts Vorlix on the bundled demo ROM set, in real time and drawing
# every frame, the pace the demo is made for. Arguments are passed on to Vorlix (vorlix --help
# lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vorlix roms_demo roms_selftest
exec build/release/front/vorlix --real-time --frame-skip 1 "$@" build/release/roms/demo
