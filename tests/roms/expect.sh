# Sourced by the runner's check scripts. expect STATUS TEXT COMMAND...: runs the command and counts
# a failure in $failures unless it exits with STATUS and its output holds TEXT; the output stays in
# $output for the checks that follow.
expect() {
  local status=$1 text=$2
  shift 2
  local rc=0
  output=$("$@" 2>&1) || rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: $* exited $rc (expected $status) with:" >&2
    echo "$output" | sed 's/^/    /' >&2
    echo "    expected the output to hold: $text" >&2
    failures=$((failures + 1))
  fi
}
