#!/usr/bin/env bash
# The whole simulator in one scripted flight shared with a second pilot on
# vtserver, on a private X server, with its sound written to a WAV file:
#   tools/whole-flight.sh <build-dir> [<out-dir>]
# The run and its checks are the "whole" run of tools/e2e/whole.sh (see
# its header). With <out-dir>, the shots, the WAV, the movie, the IGC file
# and the logs of the run are left there. Status 0 when every check held.
set -euo pipefail
build=${1:?usage: $0 <build-dir> [<out-dir>]}
out=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "$out" ]; then
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
fi
VT_E2E_SHOTS="$out" exec "$root/tools/with-xvfb.sh" "$root/tools/e2e/whole.sh" "$build" whole
