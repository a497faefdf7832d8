#!/usr/bin/env bash
# The runner's breakpoints as a ROM author's CI job uses them, on the demo and its shipped movie:
# a hit stops the run with status 3 and prints frame, pc, symbol, source line and registers, the
# same on every run; a run that never hits plays the movie to its end, verified (status 0); a
# place that does not exist is refused (status 2); a trace is written; --help prints the help.
#
#   runner-break.sh <vorlix-runner> <ROM folder> <movie> <work folder>
set -u
runner=$1
roms=$2
movie=$3
mkdir -p "$4"
work=$(mktemp -d "$4/break-XXXXXX")
failures=0

# expect <status> <text in the output> <command...> (expect.sh)
source "$(dirname "$0")/expect.sh"

expect 3 "pc \$703D irq (demo.s:" "$runner" --play "$movie" --break "irq if frame == 100" "$roms"
first=$output
for text in "breakpoint 1 hit (if frame == 100)" "frame 100, step " "A=" " SP="; do
  grep -qF -- "$text" <<<"$first" || {
    echo "FAILED: the hit's report lacks '$text':" >&2
    echo "$first" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  }
done
# The same hit, to the last register, on every run.
expect 3 "breakpoint 1 hit" "$runner" --play "$movie" --break "irq if frame == 100" "$roms"
[ "$output" = "$first" ] || { echo "FAILED: a second run hit elsewhere" >&2; failures=$((failures + 1)); }

# A source line, and a write to a variable, with the state saved where it stopped.
expect 3 "move_bombs" "$runner" --play "$movie" --break "demo.s:$(grep -n '^move_bombs:' "$(dirname "$movie")/demo.s" | cut -d: -f1)" "$roms"
expect 3 "state at the hit saved as $work/hit.vstate" "$runner" --play "$movie" \
  --break 'irq if [step_count] == 200' --save-state "$work/hit.vstate" "$roms"

# A write to a variable, with the value written.
expect 3 "wrote \$C8 at step_count" "$runner" --play "$movie" --break 'write step_count if value == 200' "$roms"

# Never hit: the movie plays to its end and checks out.
expect 0 "verified" "$runner" --play "$movie" --break 'irq if frame < 0' "$roms"
# A movie of this build's format (the shipped one is older) checks out under the debugger too,
# with a Reset and a frame skip change on the way.
printf '........ 70\nreset\n.....1.. 5\nframe-skip 2\n...RF... 120\n' >"$work/steps.txt"
expect 0 "movie of 195 frames saved" "$runner" --seed 11 --input "$work/steps.txt" \
  --record "$work/new.vmovie" "$roms"
expect 0 "verified" "$runner" --play "$work/new.vmovie" --break 'irq if frame < 0' "$roms"

# Refused places and conditions.
expect 2 "--break mian_loop: 'mian_loop': column 1: unknown symbol 'mian_loop'" \
  "$runner" --play "$movie" --break mian_loop "$roms"
expect 2 "condition 'a ==': column 5: a value expected" "$runner" --break "irq if a ==" "$roms"
expect 2 "outside the address space" "$runner" --break '$40000' "$roms"
expect 2 "--break and --trace do not go with --record" \
  "$runner" --break irq --record "$work/x.vmovie" "$roms"

# A trace of a few frames: one line an instruction, the demo's waiting folded.
expect 0 "frames at frame skip" "$runner" --seed 1 --frames 3 --trace "$work/trace.txt" "$roms"
grep -q "a loop of" "$work/trace.txt" && grep -q " wait_frame " "$work/trace.txt" || {
  echo "FAILED: the trace has no folded loop or no label:" >&2
  head -20 "$work/trace.txt" | sed 's/^/    /' >&2
  failures=$((failures + 1))
}

expect 0 "--break WHERE" "$runner" --help

rm -rf "$work"
[ "$failures" -eq 0 ]
