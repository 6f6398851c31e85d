#!/usr/bin/env bash
# Writes the generated parts of the demo data into a data directory:
#   tools/demo-data.sh <build-dir> <data-dir>
# the demo scenery (scenery/demo, with its trees) and the simple models
# (models/*.nyx). Each is written again only when its generator is newer
# than it. The rest of the demo data (aircraft, clouds, bindings, options,
# situations) is kept in git under data/.
set -euo pipefail
build=${1:?build directory}
data=${2:?data directory}
bin="$build/tree/bin"

# The demo scenery with its trees (see data/scenery/README.md).
"$(dirname "$0")/demo-scenery.sh" "$build" "$data/scenery/demo"
# Its made-up airspace (kept in git, see data/airspace/demo.txt).
mkdir -p "$data/scenery/demo/airspace"
# (Copied only when it differs, and by a rename: runs side by side read it.)
airspace="$data/scenery/demo/airspace/demo.txt"
if ! cmp -s "$(dirname "$0")/../data/airspace/demo.txt" "$airspace"; then
  cp "$(dirname "$0")/../data/airspace/demo.txt" "$airspace.tmp.$$"
  mv -f "$airspace.tmp.$$" "$airspace"
fi
# The demo models (winch, cable parachutes, a glider and its cockpit, see
# data/models/README.md).
models="$data/models"
if [ ! -f "$models/glider.nyx" ] || [ "$bin/vt_modelgen" -nt "$models/glider.nyx" ]; then
  "$bin/vt_modelgen" -out="$models"
  echo
fi
# The cockpit gauges and their dial faces are made by the build, into the
# runnable tree's instruments directory (tools/modelgen/CMakeLists.txt).
# The fleet's sound samples (see data/sounds/README.md).
sounds="$data/sounds"
if [ ! -f "$sounds/wind.wav" ] || [ "$bin/vt_soundgen" -nt "$sounds/wind.wav" ]; then
  "$bin/vt_soundgen" -out="$sounds" >/dev/null
fi
# The replayed flights of the traffic situation (see data/igc/README.md):
# made up by our IGC writer, a tow from the demo airfield, its release and
# circling climbs.
igc="$data/igc"
mkdir -p "$igc"
if [ ! -f "$igc/replay1.igc" ] || [ "$bin/vt_igcgen" -nt "$igc/replay1.igc" ] || [ "$0" -nt "$igc/replay1.igc" ]; then
  "$bin/vt_igcgen" -out="$igc/replay1.igc" -lat=44.2 -lon=5.9 -elev=540 -start=43200 -heading=5 -climbs=4 \
    -pilot="Ida Replay" -type="LS 8" -comp=R1 -reg=D-VTR1 >/dev/null
  "$bin/vt_igcgen" -out="$igc/replay2.igc" -lat=44.2 -lon=5.9 -elev=540 -start=43500 -heading=355 -climbs=3 -left \
    -pilot="Ole Replay" -type="Std Cirrus" -comp=R2 -reg=D-VTR2 >/dev/null
fi
