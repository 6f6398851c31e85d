#!/usr/bin/env bash
# The whole flight frame of ventsim beside its peers, on one private X server
# at the same size, under Mesa's llvmpipe with two threads:
#   tools/bench-frame.sh <build-dir>
# ventsim flies the demo situation (terrain, sky, clouds and the glider, in
# the cockpit and outside); its log gives the time from start to the first
# frame and the drawing rate. The peers (the plain vertex-buffer draw of the
# demo views' triangles and glxgears, tools/framepeers) come from
# VT_FRAME_PEERS, the output of vt_framepeers in the same benchmark run;
# without it glxgears runs here at the same size.
# Aims: at least 30 frames/s; terrain, sky and glider at least 0.9 of the
# plain draw; first frame within 5 s.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
ventsim="$build/tree/bin/ventsim"
width=1024 height=768
if [ ! -x "$ventsim" ]; then
  echo "  ventsim: not built"
  exit 0
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "  flight frame: $tool is not installed"; exit 0; }
done
export LP_NUM_THREADS=2 ALSOFT_DRIVERS=null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vtframe.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
data="$tmp/data"
"$root/tools/flight-data.sh" "$build" "$data"

# One run inside the X server: ventsim paused 6 s, then 12 s in the cockpit
# and 12 s outside; then glxgears for 12 s.
cat >"$tmp/run.sh" <<EOF
set -u
VT_ALERTS=stderr "$ventsim" -datadir="$data" -stn=demo.stn -gui=none >"$tmp/ventsim.out" 2>&1 &
pid=\$!
for _ in \$(seq 1 600); do grep -q "First frame" "$data/ventsim.log" 2>/dev/null && break; sleep 0.1; done
window=\$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
sleep 6
xdotool key --window "\$window" p
sleep 12
xdotool key --window "\$window" F3
sleep 12
xdotool key --window "\$window" ctrl+q; sleep 0.3; xdotool key --window "\$window" y
wait \$pid
if [ -z "${VT_FRAME_PEERS:-}" ] && command -v glxgears >/dev/null; then
  timeout 12 glxgears -geometry ${width}x${height} >"$tmp/gears.out" 2>&1 || true
fi
EOF
"$root/tools/with-xvfb.sh" bash "$tmp/run.sh" >/dev/null 2>&1 || true

log="$data/ventsim.log"
first=$(sed -n 's/.*First frame \([0-9.]*\) s after start.*/\1/p' "$log" | head -n1)
# The last rate of each phase: paused, flying in the cockpit, flying outside.
rates=$(sed -n 's/.*Drawing rate: \([0-9.]*\) frames\/s (\([a-z]*\).*/\2 \1/p' "$log")
paused=$(echo "$rates" | awk '$1 == "paused" { v = $2 } END { print v }')
flying=$(echo "$rates" | awk '$1 == "flying" { print $2 }')
cockpit=$(echo "$flying" | sed -n '2p')
outside=$(echo "$flying" | tail -n1)
gears=$(awk '/frames in/ { v = $(NF - 1) } END { print v }' "$tmp/gears.out" 2>/dev/null || true)
plain="" triangles=""
if [ -n "${VT_FRAME_PEERS:-}" ] && [ -f "$VT_FRAME_PEERS" ]; then
  peer() { awk -v k="$1" '$1 == k { print $2; exit }' "$VT_FRAME_PEERS"; }
  plain=$(peer plain_draw_fps)
  triangles=$(peer triangles_per_frame)
  gears=$(peer glxgears_fps)
fi

echo "  ventsim ${width}x${height}, llvmpipe with LP_NUM_THREADS=2, demo situation:"
awk -v f="$first" 'BEGIN { if (f == "") print "    start to first frame: not measured";
  else printf "    start to first frame: %.2f s (aim: at most 5 s)\n", f }'
for pair in "paused:$paused" "flying, cockpit:$cockpit" "flying, outside:$outside"; do
  label=${pair%%:*} v=${pair#*:}
  awk -v v="$v" -v l="$label" -v p="$plain" -v t="${triangles:+ ($triangles triangles)}" 'BEGIN {
    if (v == "") { printf "    %s: not measured\n", l; exit }
    printf "    %s: %.1f frames/s (aim: at least 30)", l, v
    if (p != "") printf ", %.2f of the plain draw of the demo views%s (%.1f/s; aim: at least 0.9)", v / p, t, p
    printf "\n" }'
done
awk -v g="$gears" 'BEGIN { if (g == "") print "    glxgears: not run"; else printf "    glxgears at the same size: %.1f frames/s\n", g }'
