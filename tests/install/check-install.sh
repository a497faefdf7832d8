#!/usr/bin/env bash
# check-install.sh BUILD PREFIX APP_ID: installs the build into PREFIX, made afresh, and checks
# what an install gives: exactly the files expected, the desktop entry and the metadata passing
# their validators, the icon's PNG files of the size their folder says, the entry starting the
# installed demo in real time, the installed help naming the installed ROM sets, the installed
# runner running them, and the manual page read without a warning. Exits 77 (skipped) when a
# validator is not installed (scripts/install-deps.sh installs them).
set -euo pipefail
build=$1 prefix=$2 id=$3

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

fail() {
  echo "check-install: $*" >&2
  exit 1
}

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

sizes=(16 24 32 48 64 128 256)
expected=(bin/vorlix bin/vorlix-runner bin/vorlix-dap
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" share/man/man6/vorlix.6
  "share/icons/hicolor/scalable/apps/$id.svg")
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x$size/apps/$id.png"); done
for set in demo selftest; do
  for n in 101 102 103 104 106 107 dbg; do expected+=("share/vorlix/roms/$set/zarnoket.$n"); done
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) ||
  fail "the installed files differ from those expected (< expected, > installed)"

echo "desktop-file-validate:"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the desktop entry is not valid"
echo "appstreamcli validate --no-net --pedantic:"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata is not valid"

# Width and height from the PNG header, bytes 16 to 23.
for size in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
  read -r -a header < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((header[2] << 8) | header[3])) height=$(((header[6] << 8) | header[7]))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is $width x $height"
done
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the entry names another icon"

roms="$prefix/share/vorlix/roms"
exec_line=$(grep '^Exec=' "$prefix/share/applications/$id.desktop")
[ "$exec_line" = "Exec=$prefix/bin/vorlix --real-time --frame-skip 1 $roms/demo" ] ||
  fail "the entry starts: $exec_line"

"$prefix/bin/vorlix" --help | grep -qxF "This vorlix has them in $roms." ||
  fail "the installed help does not name $roms"
for set in demo selftest; do
  "$prefix/bin/vorlix-runner" --frames 60 "$roms/$set" >/dev/null || fail "the runner cannot run $set"
done

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/vorlix.6" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page: $warnings"
fi
grep -qF ".IR $roms ;" "$prefix/share/man/man6/vorlix.6" || fail "the manual page does not name $roms"
echo "installed and checked: $prefix"
