#!/bin/sh
# Runs a program on a fresh X server (Xvfb) with a window manager (openbox), then stops both.
# Exits 77, which the test runner reports as skipped, when either is not installed.
for tool in xvfb-run Xvfb openbox xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on-desktop: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox >/dev/null 2>&1 &
  manager=$!
  "$@"
  status=$?
  kill "$manager" 2>/dev/null
  wait "$manager" 2>/dev/null
  exit "$status"' on-desktop "$@"
