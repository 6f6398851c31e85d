#!/usr/bin/env bash
# The main job with the bundled demo data: builds the demo scenery and models,
# draws the scenery's demo views, runs the headless demo flights (the polar
# test pilot flies the Standard Cirrus through the speeds of its file and its
# measured polar is set beside the published one; the tug climbs at full
# power; the sailplane circles in a 2.5 m/s thermal), then flies the
# simulator, in its window when there is a display, else for a set time on a
# private X server with screenshots.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/tree/bin/vt_demoflight"

# The demo scenery with its trees and the demo models (see
# data/scenery/README.md and data/models/README.md), written again whenever
# their generators are newer.
"$root/tools/demo-data.sh" "$build" "$root/data"

# The demo scenery seen from the airfield, on final, along the ridge and from
# 3000 m, drawn headless into <build>/demo-views, after a check that no sky
# shows through the ground in those views.
views="$build/demo-views"
"$build/tree/bin/vt_terrainview" -scenery="$root/data/scenery/demo" -size=1024x768 -check 2>/dev/null |
  grep 'inside the ground' || echo "vt_terrainview: holes in the ground, see above"
"$build/tree/bin/vt_terrainview" -scenery="$root/data/scenery/demo" -size=1024x768 -out="$views" >/dev/null 2>&1 &&
  echo "The demo scenery's views are in $views" || echo "vt_terrainview could not draw the demo views"
echo

# The cloud templates and particle atlas (see data/clouds/SOURCES.md),
# written again whenever the generator is newer.
clouds="$root/data/clouds"
cloudgen="$build/tree/bin/vt_cloudgen"
if [ ! -f "$clouds/cumulus.tif" ] || [ "$cloudgen" -nt "$clouds/cumulus.tif" ]; then
  "$cloudgen" -out="$clouds"
  echo
fi

# The sky textures: sun, lens flare and environment map (see
# data/textures/SOURCES.md), written again whenever the generator is newer.
textures="$root/data/textures"
skytex="$build/tree/bin/vt_skytex"
if [ ! -f "$textures/sun.tif" ] || [ "$skytex" -nt "$textures/sun.tif" ]; then
  "$skytex" -out="$textures"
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

# The simulator on the demo data (the runnable tree's data directory links
# to data/): with a display it opens its window and flies the default
# situation until the user quits (Ctrl+Q, then y). Without one it flies the
# demo situation for a while on a private X server and leaves screenshots.
echo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "ventsim: the flight starts paused; p flies, F2 cockpit, F3 outside view, Ctrl+Q then y ends it (keys: data/help.txt)."
  "$build/tree/bin/ventsim" -gui=none
else
  shots="$build/demo-flight"
  VT_DEMO_SECONDS=${VT_DEMO_SECONDS:-40} "$root/tools/with-xvfb.sh" "$root/tools/demo-flight.sh" "$build" "$shots"
fi
