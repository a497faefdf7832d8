#!/usr/bin/env bash
# The runner's checks as a ROM author's CI job uses them, on the demo: a movie recorded from an
# input script plays back "verified" (exit 0), the same with a frame changed "diverged at frame N"
# (exit 1), a damaged one exits 2 with the reason; a state saved after a run and loaded again
# carries on as the run does; with PNG support, the last picture against a golden one (exit 0 when
# equal, 1 and a difference image when not).
#
#   runner-checks.sh <vorlix-runner> <ROM folder> <work folder> png|no-png
set -u
runner=$1
roms=$2
mkdir -p "$3"
work=$(mktemp -d "$3/runner-XXXXXX")
png=$4
failures=0

# expect <status> <text in the output> <command...>
expect() {
  local status=$1 text=$2
  shift 2
  local output rc=0
  output=$("$@" 2>&1) || rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: $* exited $rc (expected $status) with:" >&2
    echo "$output" | sed 's/^/    /' >&2
    echo "    expected the output to hold: $text" >&2
    failures=$((failures + 1))
  fi
}

cat >"$work/game.txt" <<'EOF'
# the title screen, then a game: 1, the ship right and left, firing
........ 20
.....1.. 4
........ 30
...RF... 90
..L.F... 90
frame-skip 1
...R.... 40
reset
........ 20
EOF

expect 0 "movie of 294 frames saved as $work/game.vmovie" \
  "$runner" --input "$work/game.txt" --seed 7 --record "$work/game.vmovie" "$roms"
expect 0 "verified" "$runner" --play "$work/game.vmovie" "$roms"

# Fire let go for frames 60 to 69, which the game sees.
awk 'length($0) == 8 && /^[.UDLRF123]+$/ { n++ } n >= 60 && n <= 69 && $0 == "...RF..." { $0 = "...R...." } { print }' \
  "$work/game.vmovie" >"$work/changed.vmovie"
expect 1 "diverged at frame " "$runner" --play "$work/changed.vmovie" "$roms"
head -c 1000 "$work/game.vmovie" >"$work/cut.vmovie"
expect 2 "cut.vmovie: line " "$runner" --play "$work/cut.vmovie" "$roms"
expect 2 "not found" "$runner" --play "$work/none.vmovie" "$roms"

# A state after 100 frames, loaded and run 50 more, ends as 150 frames straight do.
expect 0 "state saved as $work/at100.vstate" \
  "$runner" --seed 7 --key 49 --frames 100 --save-state "$work/at100.vstate" "$roms"
expect 0 "state saved" "$runner" --seed 7 --key 49 --frames 150 --save-state "$work/at150.vstate" "$roms"
expect 0 "state saved" "$runner" --load-state "$work/at100.vstate" --key 49 --frames 50 \
  --save-state "$work/loaded150.vstate" "$roms"
if ! cmp -s "$work/at150.vstate" "$work/loaded150.vstate"; then
  echo "FAILED: the state loaded after 100 frames and run 50 more differs from 150 frames straight" >&2
  failures=$((failures + 1))
fi
printf 'not a state' >"$work/junk.vstate"
expect 2 "junk.vstate: not a Vorlix state file" "$runner" --load-state "$work/junk.vstate" "$roms"

if [ "$png" = png ]; then
  expect 0 "picture saved" "$runner" --load-state "$work/at150.vstate" --frames 3 --png "$work/golden.png" "$roms"
  expect 0 "the last picture matches" \
    "$runner" --load-state "$work/at100.vstate" --key 49 --frames 53 --compare "$work/golden.png" "$roms"
  expect 1 "difference image saved as $work/diff.png" \
    "$runner" --load-state "$work/at100.vstate" --key 17 --frames 53 --compare "$work/golden.png" \
    --diff "$work/diff.png" "$roms"
  [ -s "$work/diff.png" ] || { echo "FAILED: no difference image" >&2; failures=$((failures + 1)); }
else
  expect 2 "--compare is not available" "$runner" --compare "$work/golden.png" "$roms"
fi

rm -rf "$work"
[ "$failures" -eq 0 ]
