#!/usr/bin/env bash
# The whole frame of a shared flight, on one private X server under Mesa's
# llvmpipe with two threads:
#   tools/bench-whole.sh <build-dir> [-minutes=N] [-seconds=S]
# vtserver runs the demo scenery on 127.0.0.1 with cumulus weather; a second
# pilot (vt_mpbot) circles near the glider; ventsim (1024x768, logged in by
# vt_mpbot as the launcher does, sound on OpenAL Soft's null backend) flies
# the demo glider in circles under the autopilot beside a computer pilot's
# glider, in the cockpit view with its panel, the HUD and the variometer
# docked by a double click. After the second pilot's glider has come in:
# S seconds (30) of frame times (VT_FRAME_TIMES), then 20 s timed by pass
# ("PASSES 1" / "PASSES 0" through the remote-control port); the resident
# memory is read N minutes (1) after the start; then glxgears at the same
# size for 10 s.
# Aims: median at least 30 frames/s, 99th percentile at most 50 ms, first
# frame within 5 s of the start, resident memory after 10 minutes at most
# 1.5 GB. The load average is printed beside.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
shift
minutes=1 seconds=30
for arg in "$@"; do
  case "$arg" in
    -minutes=*) minutes=${arg#-minutes=} ;;
    -seconds=*) seconds=${arg#-seconds=} ;;
    *) echo "usage: $0 <build-dir> [-minutes=N] [-seconds=S]" >&2; exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/tree/bin"
for prog in ventsim vtserver vt_mpbot; do
  [ -x "$bin/$prog" ] || { echo "  whole frame: $prog is not built"; exit 0; }
done
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "  whole frame: $tool is not installed"; exit 0; }
done
export LP_NUM_THREADS=2 ALSOFT_DRIVERS=null

. "$root/tools/common/bench-run.sh"
bench_start vtwhole
free_port() {
  python3 -c "import socket; s = socket.socket(socket.AF_INET, socket.$1); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}
port=$(free_port SOCK_DGRAM)
remote=$(free_port SOCK_DGRAM)

# The flight: the demo glider 1200 m above the valley under cumulus, a
# computer pilot following it; the server gives the same weather.
stn="$tmp/whole.stn"
sed -e 's/^altitude = 700$/altitude = 1200/' -e 's/^multiplayer = false$/multiplayer = true/' \
  "$root/data/situation/demo.stn" >"$stn"
cat >>"$stn" <<'EOF'
flight {
   type = AI
   aircraft_id = stdcirrus
   mode = FOLLOW
   latitude = 44.2470
   longitude = 5.9010
   altitude = 1750
   heading = 0
   airspeed = 30
   pilot_name = Ada Follow
   comp_id = A1
   registration = D-VTA1
}
EOF
mkdir -p "$data/servers"
{ cat "$stn"; printf 'mp_server_port = %d\n' "$port"; } >"$data/servers/whole.stn"
cp "$stn" "$data/situation/whole.stn"
sed -e 's/^use_remote_control .*/use_remote_control  = true/' -e "s/^remote_control_port .*/remote_control_port = $remote/" \
  -e 's/^enable_sound .*/enable_sound       = true/' -e 's/^screen_width .*/screen_width       = 1024/' \
  -e 's/^screen_height .*/screen_height      = 768/' -e 's/^fullscreen .*/fullscreen         = false/' \
  "$root/data/options.dat" >"$data/options.dat.new"
rm -f "$data/options.dat" && mv "$data/options.dat.new" "$data/options.dat"
# The autopilot flies the circles: the demo glider is given one.
glider="$data/aircraft/stdcirrus"
rm -f "$glider/aircraft.cfg"
{ cat "$root/data/aircraft/stdcirrus/aircraft.cfg"; echo "autopilot_file = autopilot.dat"; } >"$glider/aircraft.cfg"
echo "# the holds' defaults" >"$glider/autopilot.dat"

timeout -s KILL $((minutes * 60 + 600)) "$bin/vtserver" -datadir="$data" -stn=whole.stn >"$tmp/server.out" 2>&1 &
pids="$pids $!"
for _ in $(seq 1 300); do grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null && break; sleep 0.2; done
grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null || { echo "  whole frame: vtserver did not start"; exit 0; }
"$bin/vt_mpbot" -datadir="$data" -port="$port" -nick=pilot -stn="$data/situation/whole.stn" login >/dev/null 2>&1 ||
  { echo "  whole frame: the pilot's login was refused"; exit 0; }

# Inside the X server. Waits are bounded and on log lines; the sleeps are
# the measured stretches.
cat >"$tmp/run.sh" <<EOF
set -u
log="$data/ventsim.log"
send() { printf '%b' "\$1" >"/dev/udp/127.0.0.1/$remote"; }
# Waits by the clock, not by a count of polls: a loaded machine polls
# slowly.
wait_log() {  # pattern, tenths of a second; false when it does not come
  local end=\$((SECONDS + \$2 / 10))
  while [ \$SECONDS -le \$end ]; do grep -q "\$1" "\$log" 2>/dev/null && return 0; sleep 0.2; done
  return 1
}
note() { echo "\$(date +%T) \$*" >>"$tmp/timeline"; }
VT_ALERTS=stderr VT_FRAME_TIMES="$tmp/frames.txt" timeout -s KILL $((minutes * 60 + 400)) "$bin/ventsim" \
  -datadir="$data" -stn=whole.stn -gui=none >"$tmp/ventsim.out" 2>&1 &
pid=\$!
echo \$pid >"$tmp/ventsim.pid"
wait_log "Loading screen faded out" 1800 || { echo "no flight screen" >"$tmp/error"; kill \$pid; exit 0; }
date +%s >"$tmp/start.epoch"
window=\$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
note "flight screen"
mkdir -p "$tmp/bot"
# The second pilot circles 300 m ahead of the glider, a little above it.
timeout $((minutes * 60 + 300)) "$bin/vt_mpbot" -datadir="$tmp/bot" -port=$port -nick=second -aircraft=stdcirrus \
  -lat=44.2480 -lon=5.9000 -alt=1800 -duration=$((minutes * 60 + 240)) fly >"$tmp/bot.out" 2>&1 &
echo \$! >"$tmp/bot.pid"
# Cockpit with its panel, the HUD, circles at 20 degrees of bank and
# 90 km/h.
send 'VIEW 0\nCPT 1\nHUD 1\nAPSPD 1 90\nAPROL 1 20\n'
wait_log "VskMPLoaderThread finished" 1200 || echo "the second pilot did not come in" >>"$tmp/notes"
note "second pilot"
# The stdcirrus's variometer, docked by a double click (see the panel run
# of tools/e2e/instruments.sh for its place).
vx=\$((1024 * 668 / 1000)) vy=\$((768 * 458 / 1000))
for _ in 1 2 3 4 5; do
  xdotool mousemove --window "\$window" "\$vx" "\$vy" click --repeat 2 --delay 60 1
  wait_log "Instrument dock: 1 shown" 50 && break
done
grep -q "Instrument dock: 1 shown" "\$log" || echo "no instrument docked" >>"$tmp/notes"
note "docked"
xdotool mousemove --window "\$window" 512 700
sleep 3
date +%s.%N >"$tmp/measure.start"
sleep $seconds
date +%s.%N >"$tmp/measure.end"
# What the measured frames drew, for a look (VT_BENCH_KEEP).
command -v import >/dev/null && import -window root "$tmp/frame.png" 2>/dev/null
note "measured"
send 'PASSES 1\n'
wait_log "Frame passes: timing on" 100
sleep 20
send 'PASSES 0\n'
wait_log "Frame pass reflections" 300 || echo "no frame passes in the log" >>"$tmp/notes"
note "passes"
# The resident memory N minutes after the first frame.
while [ \$((\$(date +%s) - \$(cat "$tmp/start.epoch"))) -lt $((minutes * 60)) ]; do
  kill -0 \$pid 2>/dev/null || break
  sleep 1
done
# The simulator itself, not the timeout around it.
sim=\$(pgrep -P \$pid | head -n1)
awk '/^VmRSS:/ { print \$2 }' /proc/\${sim:-\$pid}/status >"$tmp/rss.kb" 2>/dev/null || true
note "memory"
send 'QUIT\n'
for _ in \$(seq 1 300); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
kill \$pid 2>/dev/null || true
kill \$(cat "$tmp/bot.pid") 2>/dev/null || true
if command -v glxgears >/dev/null; then
  timeout 10 glxgears -geometry 1024x768 >"$tmp/gears.out" 2>&1 || true
fi
EOF
"$root/tools/with-xvfb.sh" bash "$tmp/run.sh" >/dev/null 2>&1 || true

log="$data/ventsim.log"
load=$(cut -d' ' -f1-3 /proc/loadavg)
# VT_BENCH_KEEP=<dir> keeps the logs for a look.
if [ -n "${VT_BENCH_KEEP:-}" ]; then
  mkdir -p "$VT_BENCH_KEEP" && cp "$log" "$data/vtserver.log" "$tmp"/*.out "$tmp/timeline" "$tmp/frame.png" "$tmp/frames.txt" "$VT_BENCH_KEEP"/ 2>/dev/null || true
fi
echo "  whole frame: ventsim 1024x768, llvmpipe with LP_NUM_THREADS=2, shared flight in the cockpit, load average $load:"
if [ -f "$tmp/error" ] || [ ! -f "$tmp/measure.end" ]; then
  echo "    not measured ($(cat "$tmp/error" 2>/dev/null || echo "the run did not end"))"
  exit 0
fi
[ -f "$tmp/notes" ] && sed 's/^/    note: /' "$tmp/notes"
first=$(sed -n 's/.*First frame \([0-9.]*\) s after start.*/\1/p' "$log" | head -n1)
awk -v f="$first" 'BEGIN { if (f == "") print "    start to first frame: not measured";
  else printf "    start to first frame: %.2f s (aim: at most 5 s)\n", f }'
# Frame times (ms) of the measured stretch: the median as a rate, the 99th
# percentile by nearest rank.
awk -v a="$(cat "$tmp/measure.start")" -v b="$(cat "$tmp/measure.end")" '$1 >= a && $1 < b { print $2 }' \
  "$tmp/frames.txt" | sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "    frame rate: not measured"; exit }
    m = v[int(0.5 * NR + 0.999)]; p = v[int(0.99 * NR + 0.999)]
    printf "    median %.1f frames/s (%.2f ms; aim: at least 30), p99 %.2f ms (aim: at most 50) over %d frames\n", 1000 / m, m, p, NR }'
rss=$(cat "$tmp/rss.kb" 2>/dev/null || true)
awk -v r="$rss" -v m="$minutes" 'BEGIN { if (r == "") print "    resident memory: not measured";
  else printf "    resident memory after %d min: %.0f MB (aim: at most 1536 MB after 10 min)\n", m, r / 1024 }'
echo "    time by pass (ms, median/p99; timed frames end each pass with glFinish):"
grep -E "Frame pass(es)? " "$log" | sed -e 's/.*Frame passes over/      over/' -e 's/.*Frame pass /      /' || true
gears=$(awk '/frames in/ { v = $(NF - 1) } END { print v }' "$tmp/gears.out" 2>/dev/null || true)
awk -v g="$gears" 'BEGIN { if (g == "") print "    glxgears: not run"; else printf "    glxgears at the same size: %.1f frames/s\n", g }'
