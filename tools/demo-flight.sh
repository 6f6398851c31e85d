#!/usr/bin/env bash
# The simulator's demo without a display: flies the default situation of the
# demo data on the X server it runs under (tools/with-xvfb.sh) for
# VT_DEMO_SECONDS seconds and writes screenshots of the cockpit and of the
# outside view into <out-dir>:
#   tools/with-xvfb.sh tools/demo-flight.sh <build-dir> <out-dir>
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
out=${2:?output directory}
seconds=${VT_DEMO_SECONDS:-40}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png
data="$build/tree/data"
ventsim="$build/tree/bin/ventsim"

rm -f "$data/ventsim.log"
VT_ALERTS=stderr "$ventsim" -gui=none >"$out/ventsim.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
for _ in $(seq 1 600); do
  grep -q "Enter flight mode" "$data/ventsim.log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "ventsim ended during its start-up, see $data/ventsim.log"; exit 1; }
  sleep 0.1
done
window=$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
sleep 2
shot() { import -window "$window" "$out/$1.png"; }
shot 00-start-paused
xdotool key --window "$window" p
step=$((seconds / 4))
for i in 1 2; do
  sleep "$step"
  shot "0$i-cockpit-$((i * step))s"
done
xdotool key --window "$window" F3
for i in 3 4; do
  sleep "$step"
  shot "0$i-outside-$((i * step))s"
done
xdotool key --window "$window" ctrl+q
sleep 0.5
xdotool key --window "$window" y
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
trap - EXIT
wait "$pid" || true
echo "ventsim flew the demo situation for ${seconds} s; screenshots are in $out"
ls "$out"/*.png | sed 's/^/  /'
