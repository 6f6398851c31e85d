#!/usr/bin/env bash
# The flight frame while 31 players join a shared flight, beside the same
# flight alone, on one private X server under Mesa's llvmpipe with two
# threads:
#   tools/bench-mp-join.sh <build-dir>
# vtserver runs on the demo scenery; ventsim (1024x768, logged in by
# vt_mpbot as the launcher does) flies the demo situation in its cockpit
# view and writes every frame's time (VT_FRAME_TIMES). After 20 s alone, 31
# vt_mpbot players log in, half a second apart, and fly circles ahead of
# the glider;
# the join stretch ends 2 s after the last one's glider is in the flight;
# then 10 s with all of them flying.
# Aim: the frame time's 99th percentile while they join at most 2 ms above
# the flight alone. The machine's load average is printed beside.
# ventsim runs on two cores of its own (VT_SIM_CORES, default 0,1), the X
# server, vtserver and the bots on the others, so the figure is ventsim's
# own and not the bots' share of its cores.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/tree/bin"
for prog in ventsim vtserver vt_mpbot; do
  [ -x "$bin/$prog" ] || { echo "  $prog: not built"; exit 0; }
done
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "  multiplayer join: $tool is not installed"; exit 0; }
done
export LP_NUM_THREADS=2 ALSOFT_DRIVERS=null
peers=31
sim_cores=${VT_SIM_CORES:-0,1}
# The other cores, for everything but ventsim; none on a machine too small.
other_cores=$(python3 -c '
import os, sys
mine = set()
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    mine.update(range(int(a), int(b or a) + 1))
rest = sorted(set(os.sched_getaffinity(0)) - mine)
print(",".join(map(str, rest)) if len(rest) >= 2 else "")' "$sim_cores")
on_sim="" on_others=""
if [ -n "$other_cores" ]; then
  on_sim="taskset -c $sim_cores"
  on_others="taskset -c $other_cores"
fi

. "$root/tools/common/bench-run.sh"
bench_start vtmpjoin
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$data/servers"
printf 'terrainId = demo\nmp_server_port = %d\n' "$port" >"$data/servers/bench.stn"
# Every player comes from 127.0.0.1: the server takes them all from there.
$on_others timeout -s KILL 400 "$bin/vtserver" -datadir="$data" -stn=bench.stn -per_address=40 >"$tmp/server.out" 2>&1 &
pids="$pids $!"
for _ in $(seq 1 300); do grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null && break; sleep 0.2; done
grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null || { echo "  multiplayer join: vtserver did not start"; exit 0; }
cp "$root/data/situation/demo.stn" "$data/situation/mp.stn"
"$bin/vt_mpbot" -datadir="$data" -port="$port" -nick=pilot -stn="$data/situation/mp.stn" login >/dev/null 2>&1 ||
  { echo "  multiplayer join: the pilot's login was refused"; exit 0; }

# Inside the X server: 20 s alone, then the players, then the end.
cat >"$tmp/run.sh" <<EOF
set -u
VT_ALERTS=stderr VT_FRAME_TIMES="$tmp/frames.txt" $on_sim timeout -s KILL 300 "$bin/ventsim" -datadir="$data" -stn=mp.stn \
  -gui=none >"$tmp/ventsim.out" 2>&1 &
pid=\$!
for _ in \$(seq 1 1200); do grep -q "Loading screen faded out" "$data/ventsim.log" 2>/dev/null && break; sleep 0.1; done
window=\$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
sleep 3
date +%s.%N >"$tmp/alone.start"
sleep 20
date +%s.%N >"$tmp/join.start"
for i in \$(seq 1 $peers); do
  mkdir -p "$tmp/bot\$i"
  # Circles of 150 m, 200 m apart in a row across the glider's way, 1 to 3
  # km ahead of where it starts.
  lat=\$(awk -v i="\$i" 'BEGIN { printf "%.5f", 44.255 + 0.009 * int((i - 1) / 8) }')
  lon=\$(awk -v i="\$i" 'BEGIN { printf "%.5f", 5.8895 + 0.0025 * ((i - 1) % 8) }')
  timeout 150 "$bin/vt_mpbot" -datadir="$tmp/bot\$i" -port=$port -nick=bot\$i -aircraft=stdcirrus \
    -lat=\$lat -lon=\$lon -alt=1250 -duration=90 fly >"$tmp/bot\$i.out" 2>&1 &
  # Half a second apart: the server answers a login after placing the
  # thermals it shares, and a crowd at once outwaits the bots' time-out.
  sleep 0.5
done
for _ in \$(seq 1 1200); do
  [ "\$(grep -c 'VskMPLoaderThread finished' "$data/ventsim.log" || true)" -ge $peers ] && break
  sleep 0.1
done
sleep 2
date +%s.%N >"$tmp/join.end"
sleep 10
date +%s.%N >"$tmp/all.end"
xdotool key --window "\$window" ctrl+q; sleep 0.5; xdotool key --window "\$window" y
wait \$pid
EOF
$on_others "$root/tools/with-xvfb.sh" bash "$tmp/run.sh" >/dev/null 2>&1 || true

joined=$(grep -c 'VskMPLoaderThread finished' "$data/ventsim.log" 2>/dev/null || true)
# VT_BENCH_KEEP=<dir> keeps the logs for a look.
if [ -n "${VT_BENCH_KEEP:-}" ]; then
  mkdir -p "$VT_BENCH_KEEP" && cp "$data/ventsim.log" "$data/vtserver.log" "$tmp"/bot*.out "$tmp/frames.txt" "$VT_BENCH_KEEP"/ 2>/dev/null || true
fi
load=$(cut -d' ' -f1-3 /proc/loadavg)
if [ ! -s "$tmp/frames.txt" ] || [ ! -f "$tmp/join.end" ]; then
  echo "  multiplayer join: not measured (no frame times or the run did not end; $joined players joined)"
  exit 0
fi
# The 99th percentile of the frame times (ms) between two epoch times,
# flying frames only.
p99() {
  awk -v a="$1" -v b="$2" '$1 >= a && $1 < b && $3 == "flying" { print $2 }' "$tmp/frames.txt" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) { print ""; exit } i = int(0.99 * NR + 0.999); if (i < 1) i = 1; printf "%.2f %d\n", v[i], NR }'
}
alone=$(p99 "$(cat "$tmp/alone.start")" "$(cat "$tmp/join.start")")
join=$(p99 "$(cat "$tmp/join.start")" "$(cat "$tmp/join.end")")
all=""
[ -f "$tmp/all.end" ] && all=$(p99 "$(cat "$tmp/join.end")" "$(cat "$tmp/all.end")")
where="ventsim on cores $sim_cores, the rest on $other_cores"
[ -n "$other_cores" ] || where="all on the same cores"
echo "  ventsim 1024x768, llvmpipe with LP_NUM_THREADS=2, demo situation in the cockpit, $where, load average $load:"
awk -v a="$alone" -v j="$join" -v f="$all" -v n="$joined" -v p="$peers" 'BEGIN {
  split(a, x, " "); split(j, y, " "); split(f, z, " ")
  if (x[1] == "" || y[1] == "") { print "    frame p99: not measured"; exit }
  printf "    frame p99 alone: %.2f ms over %d frames; while %d of %d players join: %.2f ms over %d frames\n", x[1], x[2], n, p, y[1], y[2]
  if (z[1] != "") printf "    then all of them flying: %.2f ms over %d frames\n", z[1], z[2]
  printf "    added: %.2f ms (aim: at most 2 ms)\n", y[1] - x[1] }'
# The main thread's processor time a frame (4th column), which a busy
# machine does not stretch: the median alone, while they join, and on the
# first frame after each one came (the aircraft count, 6th column, grew).
awk -v a="$(cat "$tmp/alone.start")" -v j="$(cat "$tmp/join.start")" -v e="$(cat "$tmp/join.end")" '
  function median(list, n,   i, k, t) {
    for (i = 2; i <= n; i++) for (k = i; k > 1 && list[k - 1] > list[k]; k--) { t = list[k]; list[k] = list[k - 1]; list[k - 1] = t }
    return n ? list[int((n + 1) / 2)] : -1 }
  $3 == "flying" && NF >= 6 {
    if ($1 >= a && $1 < j) alone[++na] = $4
    else if ($1 >= j && $1 < e) { if (seen && $6 > last) first[++nf] = $4; else join[++nj] = $4 }
    last = $6; seen = 1 }
  END {
    if (!na || !nj) exit
    printf "    main thread CPU a frame, median: alone %.1f ms, joining %.1f ms, first frame after a join %.1f ms (%d joins)\n",
      median(alone, na), median(join, nj), median(first, nf), nf }' "$tmp/frames.txt"
