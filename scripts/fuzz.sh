#!/usr/bin/env bash
# A bounded fuzz run: builds the fuzz preset (clang, libFuzzer, AddressSanitizer + UBSan), writes
# seeds from our ROM sets, runs every fuzz target for a fixed time, and prints per target the
# executions per second, the total executions and the coverage reached (libFuzzer's cov: edges
# and ft: features). Exits non-zero when any target finds a fault; the input that shows it is
# kept in <build>/fuzz/artifacts/ (replay: <build>/tests/fuzz/fuzz_<target> <input>).
#
#   scripts/fuzz.sh [SECONDS]      seconds per target, default 60
#   FUZZ_BUILD_DIR=<dir>           build folder, default build/fuzz (the preset's)
#
# The corpus of each target grows in <build>/fuzz/corpus/<target> from run to run. Once the fault
# an input shows is fixed, copy the input to tests/robust/fuzz-inputs/<target>/: the robustness
# tests replay every file there through the same harness code as the target.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz_all

work="$build/fuzz"
mkdir -p "$work/artifacts" "$work/logs"
rm -rf "$work/seeds"
"$build/tests/fuzz/vorlix_fuzz_seeds" "$work/seeds" "$build/roms/demo" "$build/roms/selftest"

# Longest input each target reads in full: header and script + ROM images; registers + memory
# up to 0xFFFF; six headers + six files of up to twice their range.
declare -A max_len=([machine]=21504 [cpu]=65546 [rom_loader]=49200)
targets=(machine cpu rom_loader)

# The targets run side by side, each on one core, for the same time.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t"
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" \
    -timeout=30 -print_final_stats=1 -artifact_prefix="$work/artifacts/$t-" \
    "$work/corpus/$t" "$work/seeds/$t" >"$work/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$work/logs/$t.log"
  rc=0
  wait "${pids[$i]}" || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n1 || true)
  printf '%-11s %s execs/s, %s execs, %s\n' "$t" "${rate:-?}" "${execs:-?}" "${cov:-no coverage line}"
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "fuzz_$t FAILED (exit status $rc); log $log; input kept in $work/artifacts/:" >&2
    grep -E 'ERROR|check failed|SUMMARY|Test unit written' "$log" >&2 || tail -n 20 "$log" >&2
  fi
done
exit "$status"
