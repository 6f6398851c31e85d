#!/usr/bin/env bash
# The replay viewer's frame beside glxgears, on one private X server at the
# same size, under Mesa's llvmpipe with two threads:
#   tools/bench-replay.sh <build-dir>
# vt_replay replays twenty flights of our IGC maker over the demo scenery
# at 32 times the speed, in the spot view with labels and track ribbons;
# its log gives the drawing rate every 5 s. glxgears runs after it in the
# same X server for 12 s.
# Aim: the viewer's frame at most 33 ms. VT_REPLAY_COUNT replays another
# number of flights (one: the frame without the others' share).
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
viewer="$build/tree/bin/vt_replay"
width=1024 height=768
if [ ! -x "$viewer" ] || [ ! -x "$build/tree/bin/vt_igcgen" ]; then
  echo "  vt_replay: not built"
  exit 0
fi
command -v Xvfb >/dev/null || { echo "  replay frame: Xvfb is not installed"; exit 0; }
export LP_NUM_THREADS=2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vtreplay.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
data="$tmp/data"
"$root/tools/flight-data.sh" "$build" "$data"
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rm -f "$data/options.dat"
sed -e 's/^use_remote_control .*/use_remote_control  = true/' -e "s/^remote_control_port .*/remote_control_port = $port/" \
  "$root/data/options.dat" >"$data/options.dat"

# Twenty flights (unless told otherwise) from the demo airfield, a minute apart, fanned out.
files=()
for i in $(seq 1 "${VT_REPLAY_COUNT:-20}"); do
  f="$tmp/flight$i.igc"
  left=""
  [ $((i % 2)) = 0 ] && left="-left"
  "$build/tree/bin/vt_igcgen" -out="$f" -lat=44.2 -lon=5.9 -elev=540 -start=$((43200 + 60 * i)) \
    -heading=$(((i * 18) % 360)) -climbs=4 $left -pilot="Pilot $i" -type="LS 8" -comp="R$i" >/dev/null
  files+=("$f")
done

cat >"$tmp/run.sh" <<EOF
set -u
send() { printf '%b' "\$1" >"/dev/udp/127.0.0.1/$port"; }
VT_ALERTS=stderr "$viewer" -datadir="$data" -stn=demo.stn ${files[*]} >"$tmp/viewer.out" 2>&1 &
pid=\$!
for _ in \$(seq 1 900); do grep -q "First frame" "$data/ventsim.log" 2>/dev/null && break; sleep 0.1; done
# Into the flights (after the tows), then at full speed.
send 'OFS 1200\nVIEW 1\nLAB 1\nTRK 1\nSRT 32\n'
sleep 22
send 'QUIT\n'
for _ in \$(seq 1 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
kill \$pid 2>/dev/null
command -v glxgears >/dev/null && { timeout 12 glxgears -geometry ${width}x${height} >"$tmp/gears.out" 2>&1 || true; }
EOF
"$root/tools/with-xvfb.sh" bash "$tmp/run.sh" >/dev/null 2>&1 || true

log="$data/ventsim.log"
replays=$(grep -c "Replaying " "$log" 2>/dev/null || true)
# The rates after the first 5 s at full speed.
rate=$(sed -n 's/.*Drawing rate: \([0-9.]*\) frames\/s (flying.*/\1/p' "$log" | tail -n +2 |
  awk '{ s += $1; n++ } END { if (n) printf "%.2f", s / n }')
gears=$(awk '/frames in/ { v = $(NF - 1) } END { print v }' "$tmp/gears.out" 2>/dev/null || true)
echo "  vt_replay ${width}x${height}, llvmpipe with LP_NUM_THREADS=2, ${replays:-0} IGC replays at x32:"
awk -v r="$rate" -v g="$gears" 'BEGIN {
  if (r == "") { print "    not measured"; exit }
  printf "    %.1f ms a frame (%.1f frames/s; aim: at most 33 ms)", 1000 / r, r
  if (g != "") printf "; glxgears %.2f ms a frame in the same X server", 1000 / g
  printf "\n" }'
