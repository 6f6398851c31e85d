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
# The demo models (winch, cable parachutes, a glider and its cockpit, see
# data/models/README.md).
models="$data/models"
if [ ! -f "$models/glider.nyx" ] || [ "$bin/vt_modelgen" -nt "$models/glider.nyx" ]; then
  "$bin/vt_modelgen" -out="$models"
  echo
fi
# The cockpit gauges and their dial faces (see tools/modelgen), into the
# runnable tree's instruments directory beside the instrument fonts.
instruments="$build/tree/data/instruments"
if [ ! -f "$instruments/airspeed.nyx" ] || [ "$bin/vt_modelgen" -nt "$instruments/airspeed.nyx" ]; then
  "$bin/vt_modelgen" -set=instruments -out="$instruments"
  echo
fi
# The fleet's sound samples (see data/sounds/README.md).
sounds="$data/sounds"
if [ ! -f "$sounds/wind.wav" ] || [ "$bin/vt_soundgen" -nt "$sounds/wind.wav" ]; then
  "$bin/vt_soundgen" -out="$sounds" >/dev/null
fi
