#!/bin/sh
# The ship's movement in a training game of the demo, in real time on a desktop (Xvfb and
# openbox, tests/front/on-desktop.sh), read from screenshots: Right or Left held for half a
# second after a tap of Alt, after a menu opened with the mouse and closed with Escape, and half
# a second with no key held after Right was released in another window. Needs ImageMagick's
# import, xlogo and python3, which are not dependencies of Vorlix.
#   bench/front/keys-on-desktop.sh [build folder]     (build/release by default)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
"$here/../../tests/front/on-desktop.sh" sh -c '
  vorlix=$1/front/vorlix; demo=$1/roms/demo; out=$2
  hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
  shot() { sleep 0.2; import -window root "$out/$1.png"; }
  start() {
    (cd "$demo" && exec "$vorlix" --real-time --frame-skip 1 >/dev/null 2>&1) &
    pid=$!
    sleep 3
    win=$(xdotool search --onlyvisible --name Vor | head -1)
    xdotool windowactivate --sync "$win"; sleep 0.5
    hold 3 0.2; sleep 3   # a training game, the ship ready
  }
  sleep 2   # the window manager ready
  start
  shot alt0; hold Left 0.5; shot alt1
  hold Alt_L 0.1; sleep 0.3
  shot alt2; hold Right 0.5; shot alt3
  kill $pid; wait $pid 2>/dev/null || true
  start
  xdotool mousemove --window "$win" 20 10 click 1; sleep 0.5   # File
  hold Escape 0.1; sleep 0.3
  shot esc0; hold Right 0.5; shot esc1
  kill $pid; wait $pid 2>/dev/null || true
  xlogo -geometry 200x200+10+10 & logo=$!
  sleep 1
  start
  other=$(xdotool search --class xlogo | head -1)
  shot focus0; xdotool keydown Right; sleep 0.15
  xdotool windowactivate --sync "$other"; sleep 0.2
  xdotool keyup Right; sleep 0.2
  xdotool windowactivate --sync "$win"; sleep 0.3
  shot focus1; sleep 0.5; shot focus2
  kill $pid $logo; wait 2>/dev/null || true
' keys-on-desktop "$build" "$shots" >/dev/null 2>&1
python3 "$here/ship-x.py" "$shots"
