#!/usr/bin/env bash
# Installs what building and running need (scripts/install-deps.sh play: no test tools), builds the
# window, the headless runner and our ROM sets in the player's configuration (release, no tests,
# no benchmarks) and starts Vorlix on the bundled demo ROM set, in real time and drawing every
# frame, the pace the demo is made for. Arguments are passed on to Vorlix (vorlix --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh play
cmake --preset play >/dev/null
cmake --build --preset play --target vorlix vorlix-runner roms_demo roms_selftest
exec build/play/front/vorlix --real-time --frame-skip 1 "$@" build/play/roms/demo
