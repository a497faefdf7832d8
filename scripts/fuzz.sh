#!/usr/bin/env bash
# A bounded fuzz run: builds the fuzz preset (clang, libFuzzer, AddressSanitizer + UBSan), writes
# seeds from our ROM sets, runs every fuzz target for a fixed time, side by side, and prints per
# target how many inputs it ran, how many a second, and the coverage it reached. Exits non-zero
# when any target finds a fault; the input that shows it is kept in <build>/fuzz/artifacts/
# (replay: <build>/tests/fuzz/fuzz_<target> <input>).
#
#   scripts/fuzz.sh [SECONDS]      seconds per target, default 60
#   FUZZ_WORKERS=<n>               processes per target, default 1 (each on one core); they share
#                                  the target's corpus
#   FUZZ_WORKERS_<target>=<n>      the same for one target (machine, cpu, rom_loader, state,
#                                  movie, debug_info)
#   FUZZ_BUILD_DIR=<dir>           build folder, default build/fuzz (the preset's)
#
# A longer run: see the README ("Fuzzing at volume").
#
# The corpus of each target grows in <build>/fuzz/corpus/<target> from run to run. Once the fault
# an input shows is fixed, copy the input to tests/robust/fuzz-inputs/<target>/: the robustness
# tests replay every file there through the same harness code as the target.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh all

seconds=${1:-60}
workers=${FUZZ_WORKERS:-1}
build=${FUZZ_BUILD_DIR:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --parallel 8 --target fuzz_all >"$build/fuzz-build.log" 2>&1 || {
  tail -n 40 "$build/fuzz-build.log" >&2
  exit 1
}

build=$(cd "$build" && pwd)
work="$build/fuzz"
# The rom_loader target lays out its folders (with 1 GiB sparse files) under <build>/tmp; a run
# that was killed leaves them there, so every run starts by clearing it.
rm -rf "$build/tmp" "$work/logs" "$work/seeds"
mkdir -p "$work/artifacts" "$work/logs"
"$build/tests/fuzz/vorlix_fuzz_seeds" "$work/seeds" "$build/roms/demo" "$build/roms/selftest"

# Longest input each target reads in full: header and script + ROM images; registers + memory
# up to 0xFFFF; six headers + six files of up to twice their range; the harness machine's state
# file, or the edits of its sections; a movie of a few hundred frames or with an embedded state;
# the demo's debug info.
declare -A max_len=([machine]=21504 [cpu]=65546 [rom_loader]=49200 [state]=65536 [movie]=65536
                    [debug_info]=131072)
targets=(machine cpu rom_loader state movie debug_info)
options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1)

declare -A count
for t in "${targets[@]}"; do
  var=FUZZ_WORKERS_$t
  count[$t]=${!var:-$workers}
done

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/logs/$t"
  args=("${options[@]}" -max_len="${max_len[$t]}" -artifact_prefix="$work/artifacts/$t-"
        "$work/corpus/$t" "$work/seeds/$t")
  if [ "${count[$t]}" -gt 1 ]; then
    # Independent processes on one corpus; libFuzzer writes each one's log as fuzz-<n>.log in the
    # folder it is started in.
    (cd "$work/logs/$t" &&
       exec "$build/tests/fuzz/fuzz_$t" -jobs="${count[$t]}" -workers="${count[$t]}" "${args[@]}" \
         >"$work/logs/$t/main.log" 2>&1) &
  else
    "$build/tests/fuzz/fuzz_$t" "${args[@]}" >"$work/logs/$t/fuzz-0.log" 2>&1 &
  fi
  pids+=($!)
done

echo "fuzz: ${seconds} s per target, side by side; processes: $(for t in "${targets[@]}"; do printf '%s %s  ' "$t" "${count[$t]}"; done)"
printf '%-11s %14s %12s %11s  %s\n' target executions "per second" "per core/s" \
  "coverage (edges, features)"
status=0
total=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  execs=0
  time=0
  cov=
  for log in "$work/logs/$t"/fuzz-*.log; do
    [ -f "$log" ] || continue
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    execs=$((execs + ${n:-0}))
    c=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n1 || true)
    [ -n "$c" ] && cov=$c
  done
  total=$((total + execs))
  rate=$((execs / seconds))
  printf '%-11s %14d %12d %11d  %s\n' "$t" "$execs" "$rate" $((rate / count[$t])) \
    "$(echo "${cov:-none reported}" | sed -E 's/cov: ([0-9]+) ft: ([0-9]+)/\1 edges, \2 features/')"
  if [ "$rc" -ne 0 ] || grep -qE 'ERROR: libFuzzer|ERROR: AddressSanitizer|check failed|runtime error' \
       "$work/logs/$t"/*.log; then
    status=1
    echo "fuzz_$t FAILED (exit status $rc); logs in $work/logs/$t; input kept in $work/artifacts/:" >&2
    grep -hE 'ERROR|check failed|runtime error|SUMMARY|Test unit written' "$work/logs/$t"/*.log >&2 ||
      tail -n 20 "$work/logs/$t"/*.log >&2
  fi
done
echo "fuzz: $total executions in all; $([ "$status" -eq 0 ] && echo "no faults found" || echo "FAULTS FOUND")"
exit "$status"
