#!/usr/bin/env bash
# Builds the demo scenery (synthetic, see data/scenery/README.md), its trees
# and its tile models with the builders of a build directory, again whenever
# a builder is newer than what it wrote: under a minute on 8 threads.
#   tools/demo-scenery.sh <build-dir> [scenery-dir]
# The scenery directory is data/scenery/demo unless one is given.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
scenery=${2:-"$root/data/scenery/demo"}
builder="$build/tree/bin/vt_terrainbuild"
if [ ! -f "$scenery/terrain.grd" ] || [ ! -f "$scenery/waypoints.cup" ] || [ "$builder" -nt "$scenery/terrain.grd" ]; then
  "$builder" -out="$scenery" -shape=demo -lat=44.2 -lon=5.9 -size=60000 -levels=6 -tin-levels=4 \
    -tex-size=1024 -seed=1 -sun-time=166,14.5
  echo
fi
# Its trees (types, models and atlas beside the builder's forest maps), written
# again after the terrain or whenever the forest builder is newer.
forestbuild="$build/tree/bin/vt_forestbuild"
if [ ! -f "$scenery/forest/trees.tga" ] || [ "$forestbuild" -nt "$scenery/forest/trees.tga" ] ||
  [ "$scenery/terrain.grd" -nt "$scenery/forest/trees.tga" ]; then
  "$forestbuild" -out="$scenery/forest" -tiles=2
  echo
fi
# Its tile models (runway, hangar, parked gliders, windsock, the village's
# houses), which the terrain's model lists place.
modelgen="$build/tree/bin/vt_modelgen"
if [ ! -f "$scenery/models/runway.nyx" ] || [ "$modelgen" -nt "$scenery/models/runway.nyx" ]; then
  "$modelgen" -set=scenery -out="$scenery/models"
  echo
fi
