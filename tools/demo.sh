#!/usr/bin/env bash
# The main job with the bundled demo data: builds the demo scenery, then, until
# the simulator's window exists, headless demo flights. The polar test pilot
# flies the Standard Cirrus through the speeds of its file in still sea-level
# air and its measured polar is set beside the published one; then the tug
# climbs at full power, and the sailplane circles in a 2.5 m/s thermal.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/tree/bin/vt_demoflight"

# The demo scenery and its trees, built again when a builder is newer.
scenery="$root/data/scenery/demo"
"$root/tools/demo-scenery.sh" "$build"

# The demo models (winch, cable parachutes, a glider and its cockpit, see
# data/models/README.md), written again whenever the generator is newer.
models="$root/data/models"
modelgen="$build/tree/bin/vt_modelgen"
if [ ! -f "$models/glider.nyx" ] || [ "$modelgen" -nt "$models/glider.nyx" ]; then
  "$modelgen" -out="$models"
  echo
fi

# The cloud templates and particle atlas (see data/clouds/SOURCES.md),
# written again whenever the generator is newer.
clouds="$root/data/clouds"
cloudgen="$build/tree/bin/vt_cloudgen"
if [ ! -f "$clouds/cumulus.tif" ] || [ "$cloudgen" -nt "$clouds/cumulus.tif" ]; then
  "$cloudgen" -out="$clouds"
  echo
fi

# The test pilot writes its polar and glide-ratio files into the build
# directory.
(cd "$build" && tree/bin/vt_polartest -datadir="$root/data" -aircraft=stdcirrus \
  "$root/data/aircraft/stdcirrus/polartest.dat")
echo
"$bin" -datadir="$root/data" -aircraft=pawnee -throttle=1 -alt=100 110 188
echo
"$bin" -datadir="$root/data" -aircraft=stdcirrus -thermal=2.5 -circle=40 85

# Until the simulator's window exists: the demo scenery drawn headless from a
# chase camera at a few points of a flight from the airfield to the ridge, a
# box where the aircraft is. The terrain's messages go to a log beside them.
views="$build/terrainview"
mkdir -p "$views"
echo
if "$build/tree/bin/vt_terrainview" -scenery="$scenery" -out="$views" 2>"$views/log.txt"; then
  echo "Terrain views of the demo scenery are in $views"
else
  echo "vt_terrainview failed, see $views/log.txt"
fi
