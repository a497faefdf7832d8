#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the release and the sanitizer
# (AddressSanitizer + UBSan) configurations.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
for preset in release sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
