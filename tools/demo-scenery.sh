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
# Each step marks its end with a stamp written last: a run killed half-way
# (a test's time limit) leaves no stamp, and the next run builds again
# instead of flying over half a scenery.
terrain_done="$scenery/.terrain-done"
if [ ! -f "$terrain_done" ] || [ "$builder" -nt "$terrain_done" ]; then
  rm -f "$terrain_done"
  "$builder" -out="$scenery" -shape=demo -lat=44.2 -lon=5.9 -size=60000 -levels=6 -tin-levels=4 \
    -tex-size=1024 -seed=1 -sun-time=166,14.5
  touch "$terrain_done"
  echo
fi
# Its trees (types, models and atlas beside the builder's forest maps), written
# again after the terrain or whenever the forest builder is newer.
forestbuild="$build/tree/bin/vt_forestbuild"
forest_done="$scenery/forest/.forest-done"
if [ ! -f "$forest_done" ] || [ "$forestbuild" -nt "$forest_done" ] || [ "$terrain_done" -nt "$forest_done" ]; then
  rm -f "$forest_done"
  "$forestbuild" -out="$scenery/forest" -tiles=2
  touch "$forest_done"
  echo
fi
# Its tile models (runway, hangar, parked gliders, windsock, the village's
# houses), which the terrain's model lists place.
modelgen="$build/tree/bin/vt_modelgen"
models_done="$scenery/models/.models-done"
if [ ! -f "$models_done" ] || [ "$modelgen" -nt "$models_done" ]; then
  rm -f "$models_done"
  "$modelgen" -set=scenery -out="$scenery/models"
  touch "$models_done"
  echo
fi
