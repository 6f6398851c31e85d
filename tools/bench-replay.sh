#!/usr/bin/env bash
# The replay viewer's frame beside glxgears, on one private X server at the
# same size, under Mesa's llvmpipe with two threads:
#   tools/bench-replay.sh <build-dir>
# vt_replay replays twenty flights of our IGC maker over the demo scenery
# at 32 times the speed, in the spot view with labels and track ribbons;
# the flights are long enough that every replay still flies when the run
# ends. The viewer writes its frame times (VT_FRAME_TIMES); the frames
# from 5 s after the speed-up to the end are taken. In the same X server
# afterwards: the terrain view of the demo scenery (vt_framepeers: its
# views drawn alone, what this renderer takes for that scenery) and
# glxgears.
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
export LP_NUM_THREADS=2 ALSOFT_DRIVERS=null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vtreplay.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
data="$tmp/data"
"$root/tools/flight-data.sh" "$build" "$data"
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rm -f "$data/options.dat"
sed -e 's/^use_remote_control .*/use_remote_control  = true/' -e "s/^remote_control_port .*/remote_control_port = $port/" \
  "$root/data/options.dat" >"$data/options.dat"

# Twenty flights (unless told otherwise) from the demo airfield, a minute
# apart, fanned out. Each replay starts at its own first fix; the run jumps
# past the tows and then flies run_s at x32, so a flight must last longer
# than offset + 32 * run_s plus the seconds before the speed-up.
offset=600 run_s=22
files=()
shortest=""
for i in $(seq 1 "${VT_REPLAY_COUNT:-20}"); do
  f="$tmp/flight$i.igc"
  left=""
  [ $((i % 2)) = 0 ] && left="-left"
  fixes=$("$build/tree/bin/vt_igcgen" -out="$f" -lat=44.2 -lon=5.9 -elev=540 -start=$((43200 + 60 * i)) \
    -heading=$(((i * 18) % 360)) -climbs=10 $left -pilot="Pilot $i" -type="LS 8" -comp="R$i" |
    sed -n 's/.*: \([0-9]*\) fixes.*/\1/p')
  [ -z "$shortest" ] || [ "$fixes" -lt "$shortest" ] && shortest=$fixes
  files+=("$f")
done
# Fixes come every 2 s; 30 s of the run at x1 before the speed-up at most.
flight_s=$((2 * shortest)) needed_s=$((offset + 32 * run_s + 30))

cat >"$tmp/run.sh" <<EOF
set -u
send() { printf '%b' "\$1" >"/dev/udp/127.0.0.1/$port"; }
VT_ALERTS=stderr VT_FRAME_TIMES="$tmp/frames.txt" "$viewer" -datadir="$data" -stn=demo.stn ${files[*]} >"$tmp/viewer.out" 2>&1 &
pid=\$!
for _ in \$(seq 1 900); do grep -q "First frame" "$data/ventsim.log" 2>/dev/null && break; sleep 0.1; done
# Into the flights (after the tows), then at full speed.
send 'OFS $offset\nVIEW 1\nLAB 1\nTRK 1\nSRT 32\n'
date +%s.%N >"$tmp/fast.txt"
sleep $run_s
date +%s.%N >"$tmp/end.txt"
send 'QUIT\n'
for _ in \$(seq 1 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
kill \$pid 2>/dev/null
if [ -x "$build/tree/bin/vt_framepeers" ]; then
  "$build/tree/bin/vt_framepeers" -scenery="$data/scenery/demo" -size=${width}x${height} -rounds=2 -gears=12 \
    >"$tmp/peers.txt" 2>"$tmp/peers.log" || true
elif command -v glxgears >/dev/null; then
  timeout 12 glxgears -geometry ${width}x${height} >"$tmp/gears.out" 2>&1 || true
fi
EOF
"$root/tools/with-xvfb.sh" bash "$tmp/run.sh" >/dev/null 2>&1 || true

log="$data/ventsim.log"
replays=$(grep -c "Replaying " "$log" 2>/dev/null || true)
fast=$(cat "$tmp/fast.txt" 2>/dev/null || true) end=$(cat "$tmp/end.txt" 2>/dev/null || true)
# Frames drawn flying from 5 s after the speed-up to the end: median, 90th
# percentile and the drawing thread's CPU time (median).
stats=""
if [ -s "$tmp/frames.txt" ] && [ -n "$fast" ] && [ -n "$end" ]; then
  column() {
    awk -v a="$fast" -v b="$end" -v c="$1" '$3 == "flying" && $1 > a + 5 && $1 <= b { print $c }' "$tmp/frames.txt" | sort -n
  }
  ms=$(column 2 | awk '{ v[NR] = $1 } END { if (NR) { k = int(NR * 0.9); if (k < 1) k = 1; printf "%d %.1f %.1f", NR, v[int((NR + 1) / 2)], v[k] } }')
  cpu=$(column 4 | awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", v[int((NR + 1) / 2)] }')
  [ -n "$ms" ] && stats="$ms $cpu"
fi
peer() { awk -v k="$1" '$1 == k { print $2; exit }' "$tmp/peers.txt" 2>/dev/null; }
terrain=$(peer terrain_view_fps)
gears=$(peer glxgears_fps)
[ -n "$gears" ] || gears=$(awk '/frames in/ { v = $(NF - 1) } END { print v }' "$tmp/gears.out" 2>/dev/null || true)
echo "  vt_replay ${width}x${height}, llvmpipe with LP_NUM_THREADS=2, ${replays:-0} IGC replays at x32 (flights of ${flight_s} s, the run reaches ${needed_s} s at most):"
[ "$flight_s" -ge "$needed_s" ] || echo "    the flights end before the run: the figures below count ended replays"
awk -v s="$stats" -v t="$terrain" -v g="$gears" 'BEGIN {
  if (s == "") { print "    not measured"; exit }
  split(s, v, " ")
  printf "    frame %.1f ms median, %.1f ms 90th percentile over %d frames (drawing thread %.1f ms CPU; aim: at most 33 ms)\n", v[2], v[3], v[1], v[4]
  if (t != "") printf "    terrain view of the demo scenery alone %.1f ms a frame (replay frame %.2f of it)\n", 1000 / t, v[2] * t / 1000
  if (g != "") printf "    glxgears %.2f ms a frame in the same X server\n", 1000 / g }'
