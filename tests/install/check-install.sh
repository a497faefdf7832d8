#!/usr/bin/env bash
# check-install.sh BUILD FOLDER APP_ID: installs the build, with a umask of 000, under FOLDER
# (made afresh) into three prefixes, a plain one, one with spaces and a long one, and checks what
# each install gives: exactly the files expected, folders 0755 and files 0644 or 0755, the desktop
# entry and the metadata passing their validators, the icon's PNG files of the size their folder
# says, the entry starting the installed demo in real time (its Exec line quoted where the path
# needs it, and the program it names started), the installed help naming the installed ROM sets,
# the installed runner running them, and the manual page read without a warning and naming them.
# Exits 77 (skipped) when a validator is not installed (scripts/install-deps.sh installs them).
set -euo pipefail
build=$1 folder=$2 id=$3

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

rm -rf "$folder"
check() {
local prefix=$1
rm -rf "$prefix"
(umask 000 && cmake --install "$build" --prefix "$prefix" >/dev/null)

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
loose=$(cd "$prefix" && find . \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 ! -perm 0755 \))
[ -z "$loose" ] || fail "installed with a umask of 000, these have other modes: $loose"

echo "desktop-file-validate:"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the desktop entry is not valid"
# Without links (no address given at configure time) the metadata must be valid as a validator
# that checks links sees it; with them, the links are not fetched from here.
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
net=()
grep -q '<url ' "$metainfo" && net=(--no-net)
echo "appstreamcli validate ${net[*]} --pedantic:"
appstreamcli validate "${net[@]}" --pedantic "$metainfo" || fail "the metadata is not valid"

# Width and height from the PNG header, bytes 16 to 23.
for size in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
  read -r -a header < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((header[2] << 8) | header[3])) height=$(((header[6] << 8) | header[7]))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is $width x $height"
done
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the entry names another icon"

roms="$prefix/share/vorlix/roms"
# Quoted as the Desktop Entry rules ask where a path holds a space (the only reserved character
# of these prefixes), as it is where it holds none.
quote() { if [[ $1 == *" "* ]]; then printf '"%s"' "$1"; else printf '%s' "$1"; fi; }
exec_line=$(grep '^Exec=' "$prefix/share/applications/$id.desktop")
[ "$exec_line" = "Exec=$(quote "$prefix/bin/vorlix") --real-time --frame-skip 1 $(quote "$roms/demo")" ] ||
  fail "the entry starts: $exec_line"
# Split as a launcher splits it, then started: the program and the ROM folder are found.
declare -a words
eval "words=(${exec_line#Exec=})"
"${words[0]}" --help >/dev/null || fail "the entry's program cannot be started: ${words[0]}"
[ -d "${words[4]}" ] || fail "the entry's ROM folder is not a folder: ${words[4]}"
grep -qxF "TryExec=$prefix/bin/vorlix" "$prefix/share/applications/$id.desktop" ||
  fail "the entry's TryExec is not the installed program"

"$prefix/bin/vorlix" --help | grep -qxF "This vorlix has them in $roms." ||
  fail "the installed help does not name $roms"
for set in demo selftest; do
  "$prefix/bin/vorlix-runner" --frames 60 "$roms/$set" >/dev/null || fail "the runner cannot run $set"
done

if command -v man >/dev/null; then
  page="$prefix/share/man/man6/vorlix.6"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page: $warnings"
  # Read as text, the lines joined: the path where the ROM sets are, and the examples' commands
  # with the path in quotes where it needs them.
  text=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  joined=$(tr -d ' \n' <<<"$text")
  [[ $joined == *"$(tr -d ' ' <<<"$roms")"* ]] || fail "the manual page does not name $roms"
  shell=$roms/selftest
  [[ $shell == *" "* ]] && shell="'$shell'"
  grep -qF -- "vorlix-runner --frames 600 --png last.png $shell" <<<"$text" ||
    fail "the manual page's example does not run $shell"
fi
echo "installed and checked: $prefix"
}

check "$folder/plain"
check "$folder/with spaces/pre fix"
# Long enough that no line of the manual page holds it: it must break where it reads right.
check "$folder/a-prefix-long-enough-to-fill-a-line-of-the-manual/page-and-more/than-that-still"
