#!/usr/bin/env bash
# Runs a command on a private Xvfb server (X11 with Mesa's GLX) that lives
# as long as the command:
#   tools/with-xvfb.sh <command> [args...]
# Xvfb picks a free display number itself (-displayfd), so parallel runs
# never race for one. The command's exit status is returned.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is not installed (tools/install-deps.sh)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/vtxvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb_pid=$!

# Xvfb writes the display number once it accepts clients (bounded wait).
for _ in $(seq 1 300); do
  if grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then break; fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
display=$(head -n1 "$dir/display")
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb gave no display within 30 s" >&2
  exit 1
fi

set +e
DISPLAY=":$display" "$@"
status=$?
set -e
exit $status
