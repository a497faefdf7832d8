#!/usr/bin/env bash
# Installs what is missing, builds the window and our ROM sets in the release configuration (no
# tests, no benchmarks) and starts Vorlix on the bundled demo ROM set (Vorlix reads its six ROM
# files from the folder it is started in).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vorlix roms_demo roms_selftest
cd build/release/roms/demo
exec ../../front/vorlix
