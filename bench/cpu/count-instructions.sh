#!/usr/bin/env bash
# Host instructions per emulated instruction of run6502, counted by callgrind: the difference of
# a run of FEW and one of MANY instructions (default 1 M and 11 M), divided by their difference,
# so that start-up and set-up cancel out.
#
#   bench/cpu/count-instructions.sh [BUILD_DIR] [FEW MANY]
#
# Prints one line per program and bus: the mixed loop and the NOP stream, on the flat bus and on
# the board's bus. BUILD_DIR defaults to build/release.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
few=${2:-1000000}
many=${3:-11000000}
steps="$build/bench/cpu/vorlix_cpu_steps"

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$steps" "$@" 2>&1 |
    sed -n 's/.*Collected : *//p'
}

for program in loop nops; do
  for bus in flat board; do
    a=$(count "$program" "$bus" "$few")
    b=$(count "$program" "$bus" "$many")
    awk -v p="$program" -v bus="$bus" -v a="$a" -v b="$b" -v n=$((many - few)) \
      'BEGIN { printf "%-5s %-6s %6.2f host instructions per emulated instruction\n", p, bus, (b - a) / n }'
  done
done
