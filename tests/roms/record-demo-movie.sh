#!/bin/sh
# Records roms/demo/game.vmovie as a player would: the window on a desktop (Xvfb and openbox,
# tests/front/on-desktop.sh) in real time, Options > "Record movie from power-on...", a game of
# the demo played for about a minute with keys held for real durations (xdotool), then Options >
# "Stop recording". Screenshots along the way go to the shots folder, to look at. A movie recorded
# again differs from the one committed (another seed, other timings), and plays back as well.
#   tests/roms/record-demo-movie.sh [build folder] [movie] [shots folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
movie=$(realpath -m "${2:-$here/../../roms/demo/game.vmovie}")
shots=$(realpath -m "${3:-$build/tmp/demo-movie-shots}")
mkdir -p "$shots"
rm -f "$movie"
"$here/../front/on-desktop.sh" sh -c '
  vorlix=$1/front/vorlix; demo=$1/roms/demo; movie=$2; out=$3
  hold() { keys=$1; seconds=$2; for k in $keys; do xdotool keydown "$k"; done
           sleep "$seconds"; for k in $keys; do xdotool keyup "$k"; done; }
  shot() { import -window root "$out/$1.png"; }
  options() { xdotool key alt+o; sleep 0.5; xdotool key "$1"; sleep 1; }
  sleep 2   # the window manager ready
  (cd "$demo" && exec "$vorlix" --real-time --frame-skip 1 >"$out/vorlix.log" 2>&1) &
  pid=$!
  sleep 3
  win=$(xdotool search --onlyvisible --name Vor | head -1)
  xdotool windowactivate --sync "$win"; sleep 0.5
  options n   # Record movie from power-on...
  xdotool type --delay 20 "$movie"; sleep 0.3; xdotool key Return; sleep 1.5
  shot 0-title
  hold 1 0.2; sleep 1.5   # a game
  shot 1-game
  round=0
  while [ $round -lt 7 ]; do   # seven rounds of some nine seconds each
    hold "Right Control_L" 0.8; hold Control_L 0.4; hold "Left Control_L" 1.3
    hold Left 0.3; hold "Right Control_R" 1.1; sleep 0.4; hold "Left Control_L" 0.6
    hold "Right Control_L" 1.6; hold Control_L 0.5; hold "Left Control_L" 0.9
    sleep 0.3; hold 1 0.1   # after a game over, the next game
    round=$((round + 1))
    shot "2-round-$round"
  done
  options g   # Stop recording
  shot 3-stopped
  kill $pid; wait $pid 2>/dev/null || true
' record-demo-movie "$build" "$movie" "$shots"
test -s "$movie"
"$build/tools/runner/vorlix-runner" --play "$movie" "$build/roms/demo"
