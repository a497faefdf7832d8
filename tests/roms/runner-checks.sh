#!/usr/bin/env bash
# The runner's checks as a ROM author's CI job uses them, on the demo: a movie recorded from an
# input script plays back "verified" (exit 0), the same with a frame changed "diverged at frame N"
# (exit 1), a damaged one exits 2 with the reason; a state saved after a run and loaded again
# carries on as the run does; with PNG support, the last picture against a golden one (exit 0 when
# equal, 1 and a difference image when not); outputs that clash with the run's other files refused
# with status 2 before anything is written, and a write that fails (a device, a full disk) said with
# status 2, no file left and the old one kept; --help.
#
#   runner-checks.sh <vorlix-runner> <ROM folder> <work folder> png|no-png
set -u
runner=$1
roms=$2
mkdir -p "$3"
work=$(mktemp -d "$3/runner-XXXXXX")
png=$4
failures=0

# expect <status> <text in the output> <command...> (expect.sh)
source "$(dirname "$0")/expect.sh"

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

expect 0 "usage: vorlix-runner" "$runner" --help

# unchanged <file> <what it held>: the file still holds exactly that.
unchanged() {
  if ! cmp -s "$1" "$2"; then
    echo "FAILED: $1 was written over" >&2
    failures=$((failures + 1))
  fi
}
cp "$work/at100.vstate" "$work/kept.vstate"
expect 2 "--save-state and --load-state name the same file" \
  "$runner" --load-state "$work/at100.vstate" --frames 5 --save-state "$work/at100.vstate" "$roms"
unchanged "$work/at100.vstate" "$work/kept.vstate"
expect 2 "--record and --input name the same file" \
  "$runner" --input "$work/game.txt" --record "$work/game.txt" "$roms"
# A FIFO of our own stands in for a device: a test that broke would replace the system's.
mkfifo "$work/fifo"
expect 2 "fifo: cannot be written: not a regular file" "$runner" --frames 5 --save-state "$work/fifo" "$roms"
[ -p "$work/fifo" ] || { echo "FAILED: the FIFO was replaced" >&2; failures=$((failures + 1)); }
# A file-size limit stands in for a full disk: the old state stays, and no part of the new one.
expect 2 "kept.vstate: cannot be written: File too large" \
  bash -c 'ulimit -f 1 && exec "$@"' - "$runner" --frames 5 --save-state "$work/kept.vstate" "$roms"
unchanged "$work/kept.vstate" "$work/at100.vstate"
leftovers=$(find "$work" -name '*.part-*')
[ -z "$leftovers" ] || { echo "FAILED: left behind: $leftovers" >&2; failures=$((failures + 1)); }

if [ "$png" = png ]; then
  expect 0 "picture saved" "$runner" --load-state "$work/at150.vstate" --frames 3 --png "$work/golden.png" "$roms"
  expect 0 "the last picture matches" \
    "$runner" --load-state "$work/at100.vstate" --key 49 --frames 53 --compare "$work/golden.png" "$roms"
  expect 1 "difference image saved as $work/diff.png" \
    "$runner" --load-state "$work/at100.vstate" --key 17 --frames 53 --compare "$work/golden.png" \
    --diff "$work/diff.png" "$roms"
  [ -s "$work/diff.png" ] || { echo "FAILED: no difference image" >&2; failures=$((failures + 1)); }
  cp "$work/golden.png" "$work/kept.png"
  expect 2 "--png and --compare name the same file" \
    "$runner" --frames 5 --png "$work/golden.png" --compare "$work/golden.png" "$roms"
  expect 2 "--diff and --compare name the same file" \
    "$runner" --frames 5 --compare "$work/golden.png" --diff "$work/golden.png" "$roms"
  ln -s golden.png "$work/link.png"
  expect 2 "--png and --compare name the same file" \
    "$runner" --frames 5 --png "$work/link.png" --compare "$work/golden.png" "$roms"
  unchanged "$work/golden.png" "$work/kept.png"
  expect 2 "fifo: cannot be written: not a regular file" "$runner" --frames 5 --png "$work/fifo" "$roms"
  expect 2 "full.png: cannot be written: File too large" \
    bash -c 'ulimit -f 1 && exec "$@"' - "$runner" --frames 5 --png "$work/full.png" "$roms"
  [ ! -e "$work/full.png" ] || { echo "FAILED: a part-written full.png" >&2; failures=$((failures + 1)); }
else
  expect 2 "--compare is not available" "$runner" --compare "$work/golden.png" "$roms"
fi

rm -rf "$work"
[ "$failures" -eq 0 ]
