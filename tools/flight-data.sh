#!/usr/bin/env bash
# A data directory a whole flight runs from:
#   tools/flight-data.sh <build-dir> <dest>
# a copy of the demo data kept in git (about a megabyte: what a run or the
# simulator writes there never reaches the source tree or another run),
# links to the fonts and gauges of the runnable tree, and links to the
# generated scenery, models and sound samples of <build-dir>/demo-data
# (written first), which runs only read. dest must not exist yet.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
data=${2:?destination}
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/tools/demo-data.sh" "$build" "$build/demo-data" >/dev/null
# (The generated parts a `make demo` may have left in data/ stay out.)
mkdir -p "$data"
tar -C "$root/data" --exclude=./scenery/demo --exclude='./models/*.nyx' --exclude='./sounds/*.wav' \
  --exclude='./igc/*.igc' --exclude=./log --exclude=./ventsim.log --exclude=./situation/lastflight.stn -cf - . |
  tar -C "$data" -xf -
rm -rf "$data/scenery/demo" "$data/igc"/*.igc "$data/models"/*.nyx "$data/sounds"/*.wav "$data/situation/lastflight.stn" "$data/log" "$data/ventsim.log"
ln -s "$build/demo-data/scenery/demo" "$data/scenery/demo"
for m in "$build/demo-data/models"/*.nyx; do ln -s "$m" "$data/models/"; done
for link in "$data"/aircraft/*/models; do [ -L "$link" ] && ln -sfn ../../models "$link"; done
for w in "$build/demo-data/sounds"/*.wav; do ln -s "$w" "$data/sounds/"; done
for link in "$data"/aircraft/*/sound; do [ -L "$link" ] && ln -sfn ../../sounds "$link"; done
for f in "$build/tree/data/fonts"/*.ttf; do ln -sf "$f" "$data/fonts/"; done
mkdir -p "$data/igc"
for f in "$build/demo-data/igc"/*.igc; do ln -sf "$f" "$data/igc/"; done
# The instruments' fonts and the gauge models and faces the build writes
# beside them.
mkdir -p "$data/instruments"
for f in "$build/tree/data/instruments"/*; do ln -sf "$f" "$data/instruments/"; done
