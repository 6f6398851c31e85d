#!/usr/bin/env bash
# Builds the demo scenery (synthetic, see data/scenery/README.md) and its
# trees with the builders of a build directory, again whenever a builder is
# newer than what it wrote: a few seconds.
#   tools/demo-scenery.sh <build-dir> [scenery-dir]
# The scenery directory is data/scenery/demo unless one is given.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
scenery=${2:-"$root/data/scenery/demo"}
builder="$build/tree/bin/vt_terrainbuild"
if [ ! -f "$scenery/terrain.grd" ] || [ "$builder" -nt "$scenery/terrain.grd" ]; then
  "$builder" -out="$scenery" -shape=demo -lat=44.2 -lon=5.9 -size=60000 -levels=6 -tin-levels=4 \
    -tex-size=128 -seed=1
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
