#!/usr/bin/env bash
# A data directory a whole flight runs from, made of links:
#   tools/flight-data.sh <build-dir> <dest>
# links to every file of the demo data (aircraft copied as links too, so
# their "models" link finds the models here), the fonts of the runnable
# tree, and the generated scenery and models of <build-dir>/demo-data
# (written first). dest must not exist yet.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
data=${2:?destination}
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/tools/demo-data.sh" "$build" "$build/demo-data" >/dev/null
cp -rs "$root/data" "$data"
rm -rf "$data/scenery/demo" "$data/models"/*.nyx "$data/situation/lastflight.stn" "$data/log" "$data/ventsim.log"
ln -s "$build/demo-data/scenery/demo" "$data/scenery/demo"
for m in "$build/demo-data/models"/*.nyx; do ln -s "$m" "$data/models/"; done
for link in "$data"/aircraft/*/models; do [ -L "$link" ] && ln -sfn ../../models "$link"; done
for f in "$build/tree/data/fonts"/*.ttf; do ln -sf "$f" "$data/fonts/"; done
