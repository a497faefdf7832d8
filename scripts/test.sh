#!/usr/bin/env bash
# Installs what is missing, checks the C++ layout (scripts/format.sh --check), then builds and runs
# every test: the whole suite in the release and in the sanitizer (AddressSanitizer + UBSan)
# configuration, the page in headless Chromium against the release build (scripts/web.sh builds it),
# then a bounded fuzz run of every fuzz target (FUZZ_SECONDS each, default 60).
# Build output goes to build/<preset>/build.log and is shown only when the build fails.
# A stage that fails stops the run; the script then names it and the stages that did not run.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(dependencies layout release web sanitize fuzz)
stage=""
say_what_did_not_run() {
  local status=$? rest=() seen=0 s
  [ "$status" -eq 0 ] && return
  for s in "${stages[@]}"; do
    [ "$seen" -eq 1 ] && rest+=("$s")
    [ "$s" = "$stage" ] && seen=1
  done
  echo "test.sh: the $stage stage failed (status $status); not run: ${rest[*]:-nothing}" >&2
}
trap say_what_did_not_run EXIT

stage=dependencies
./scripts/install-deps.sh all
./scripts/install-deps.sh web
stage=layout
./scripts/format.sh --check

start=$SECONDS
for preset in release sanitize; do
  stage=$preset
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  rm -rf "build/$preset/tmp"  # the tests' temporary folders (tests/support/TempFolder.h)
  log="build/$preset/build.log"
  began=$SECONDS
  if ! cmake --build --preset "$preset" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "test.sh: the $preset build failed; the whole output is in $log" >&2
    exit 1
  fi
  echo "built in $((SECONDS - began)) s"
  # One line per test: its result (the "Start" line that parallel runs print first is dropped).
  ctest --preset "$preset" | grep -v '^ *Start  *[0-9]*: '
  [ "$preset" = release ] || continue
  # The page, held against the release build's runner and ROM sets.
  stage=web
  echo "=== web"
  began=$SECONDS
  ./scripts/web.sh --build-only >/dev/null
  (cd web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  echo "built in $((SECONDS - began)) s"
  # One line per test and the runner's totals; the whole report is in build/web-test.log.
  if ! (cd web && npm test --silent) >build/web-test.log 2>&1; then
    cat build/web-test.log >&2
    exit 1
  fi
  grep -E '^ *(not )?ok [0-9]+ - |^# (tests|pass|fail)' build/web-test.log
done
stage=fuzz
echo "=== fuzz"
./scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
echo "=== everything passed in $((SECONDS - start)) s"
