#!/usr/bin/env bash
# Installs what is missing, checks the C++ layout (scripts/format.sh --check), then builds and runs
# every test: the whole suite in the release and in the sanitizer (AddressSanitizer + UBSan)
# configuration, then a bounded fuzz run of every fuzz target (FUZZ_SECONDS each, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/format.sh --check
for preset in release sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "=== fuzz ==="
./scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
