# The whole-program runs' shared part, sourced by each area script of
# tools/e2e/ (views.sh, instruments.sh ...), which defines one run_<name>
# function per run and ends with `e2e_main "$@"`:
#   tools/with-xvfb.sh tools/e2e/<area>.sh <build-dir> <run>
#
# Each run has a directory of its own under <build-dir>/e2e/ (its data
# directory of links to the demo data, its installation root with the
# stand-ins, its shots and logs), its own X server (with-xvfb.sh), its own
# ports: runs go side by side. The directory is removed when the run passes
# and kept, with its path printed, when it fails.
#
# Every wait is for something the run can see (a log line, a file, a shot
# that differs or has settled, a process that ended), polled, and bounded
# by E2E_BOUND: a run that gives up says what it waited for.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
what=${2:?run}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ventsim="$build/tree/bin/ventsim"
# The one bound, in seconds, on any single wait of a run (a start, a key's
# effect, a stretch of flight to a log line): generous, since two runs on
# two busy cores draw slowly; the time-out of the test is the last resort.
E2E_BOUND=${VT_E2E_BOUND:-240}

[ -n "${DISPLAY:-}" ] || { echo "e2e: needs a display (run it under tools/with-xvfb.sh)" >&2; exit 2; }
for tool in xdotool import compare convert gpsbabel; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (tools/install-deps.sh)" >&2; exit 2; }
done

mkdir -p "$build/e2e"
tmp=$(mktemp -d "$build/e2e/$what.XXXXXX")
sim_pid=""
extra_pids=""
e2e_passed=""
# Ends a process by its own id (a simulator stuck in the driver's buffer
# swap ignores a plain kill: KILL after 5 s), and its children (the
# simulator under its time limit's `timeout`).
end_pid() {
  local pid=$1 kids i
  kill -0 "$pid" 2>/dev/null || return 0
  kids=$(pgrep -P "$pid" 2>/dev/null || true)
  kill "$pid" $kids 2>/dev/null || true
  for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" $kids 2>/dev/null || true
}
cleanup() {
  [ -z "$sim_pid" ] || end_pid "$sim_pid"
  for pid in $extra_pids; do end_pid "$pid"; done
  if [ -n "$e2e_passed" ] && [ -z "${VT_E2E_KEEP:-}" ]; then
    rm -rf "$tmp"
  else
    echo "e2e: the run's shots and logs are kept in $tmp" >&2
  fi
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  # VT_E2E_SHOTS=<dir> also gets what the run left for a look.
  if [ -n "${VT_E2E_SHOTS:-}" ]; then
    mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log" "$VT_E2E_SHOTS"/ 2>/dev/null || true
  fi
  if [ -f "$data/ventsim.log" ]; then
    echo "--- last lines of ventsim.log" >&2
    tail -n 30 "$data/ventsim.log" >&2
  fi
  exit 1
}
# Copies files to VT_E2E_SHOTS=<dir> when it is set (for a look at a run
# that passed).
keep_shots() {
  [ -n "${VT_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$VT_E2E_SHOTS" && cp "$@" "$VT_E2E_SHOTS"/ 2>/dev/null || true
}

# ---- waiting ----

# Polls a command every tenth of a second until it succeeds; fails the run
# naming what it waited for after E2E_BOUND seconds, or at once when the
# simulator being waited on has ended.
wait_until() {  # what is awaited, command...
  local what_for=$1 end=$((SECONDS + E2E_BOUND))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "timed out after $E2E_BOUND s waiting for $what_for"
    if [ -n "$sim_pid" ] && ! kill -0 "$sim_pid" 2>/dev/null; then fail "ventsim ended while waiting for $what_for"; fi
    sleep 0.1
  done
}
# The same, but false after the given seconds instead of failing (for a
# cause sent again when its effect does not come).
poll() {  # seconds, command...
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    if [ -n "$sim_pid" ] && ! kill -0 "$sim_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
}
# Lines of a log matching a basic regular expression (the simulator's log
# unless a file is given).
log_count() {  # pattern, [file]
  local f=${2:-$data/ventsim.log}
  if [ -f "$f" ]; then grep -c -- "$1" "$f" || true; else echo 0; fi
}
log_has_n() { [ "$(log_count "$1" "${3:-}")" -ge "$2" ]; }
# Waits for the n-th line (the first by default) matching the pattern.
wait_log() {  # pattern, [n], [file]
  wait_until "the log line \"$1\"${2:+ (the ${2}th)}" log_has_n "$1" "${2:-1}" "${3:-}"
}
# Waits (seconds) until the log holds a line more than it did (count taken
# before the cause): false when it does not.
log_grows() {  # pattern, count before, seconds
  poll "$3" log_has_n "$1" $(($2 + 1))
}
file_ready() { [ -s "$1" ]; }
wait_file() {  # file
  wait_until "the file ${1##*/}" file_ready "$1"
}

# A key, sent again while the log does not show that it arrived (a key can
# be lost on a busy X server; a second one that arrived would undo the
# first).
key_until() {  # key, log text it leads to, seconds per try
  local before
  before=$(log_count "$2")
  for _ in 1 2 3; do
    xdotool key --window "$window" "$1"
    log_grows "$2" "$before" "${3:-20}" && return 0
  done
  fail "the $1 key did not lead to '$2'"
}

# Seconds of simulated flight in the user's flight log (records of 52
# bytes every half second of flight, each starting with its simulated
# time of day as a float): the last whole record's time less the first's.
flown_seconds() {
  local log="$data/log/flight.log" n
  n=$(($(stat -c %s "$log" 2>/dev/null || echo 0) / 52))
  [ "$n" -ge 2 ] || { echo 0; return; }
  { od -An -tf4 -N4 "$log"; od -An -tf4 -j $(((n - 1) * 52)) -N4 "$log"; } |
    awk 'NR == 1 { a = $1 } NR == 2 { printf "%d", $1 - a }'
}
flown_at_least() { [ "$(flown_seconds)" -ge "$1" ]; }

# ---- the screen ----

# The window's place and size on the screen: wx, wy, ww, wh (pixels).
window_geometry() {
  local geom
  geom=$(xdotool getwindowgeometry --shell "$window")
  wx=$(echo "$geom" | sed -n 's/^X=//p'); wy=$(echo "$geom" | sed -n 's/^Y=//p')
  ww=$(echo "$geom" | sed -n 's/^WIDTH=//p'); wh=$(echo "$geom" | sed -n 's/^HEIGHT=//p')
}
# Screenshots as PNG with the fastest compression (still lossless): the
# default level takes most of a second a shot beside a busy simulator.
import() { command import -quality 10 "$@"; }
# The whole screen into $tmp/<name>.png.
root_shot() { import -window root "$tmp/$1.png"; }
# Pixels that differ between two images (ImageMagick's absolute error at a
# fuzz, 5 % by default).
pixels_differ() {  # image, image, [fuzz]
  compare -metric AE -fuzz "${3:-5%}" "$1" "$2" null: 2>&1 || true
}
# A shot of the screen once the picture has settled: shots half a second
# apart until two in a row agree (in at most <tolerance> pixels, none by
# default), the last kept. A paused view still streams terrain and renews
# its cloud pictures for a while after a change.
settled_shot() {  # file, [tolerance]
  local again="$1.again.png" n
  import -window root "$1"
  settled_again() {
    sleep 0.5
    import -window root "$again"
    n=$(pixels_differ "$1" "$again" 0)
    mv "$again" "$1"
    awk -v n="$n" -v t="${2:-0}" 'BEGIN { exit !(n + 0 <= t) }'
  }
  wait_until "the screen to settle for ${1##*/}" settled_again "$1" "${2:-0}"
}
# True once a shot of the screen into <file> differs from a reference shot
# in at least <pixels> pixels (at a fuzz of 5 %).
screen_differs() {  # file, reference file, pixels
  import -window root "$1"
  awk -v n="$(pixels_differ "$2" "$1")" -v m="$3" 'BEGIN { exit !(n + 0 >= m) }'
}
# A shot of the screen once it differs from the reference, not waiting for
# it to settle: a view that moves on.
differing_shot() {  # file, reference file, pixels
  wait_until "the screen to change from ${2##*/} for ${1##*/}" screen_differs "$1" "$2" "$3"
}
# A shot of the screen once it differs from a reference shot and has then
# settled: what a cause sent just before leads to, however late the frames
# come.
changed_shot() {  # file, reference file, pixels, [tolerance]
  differing_shot "$1" "$2" "$3"
  settled_shot "$1" "${4:-0}"
}
# Waits until the input sent before has been taken: a key bound to nothing
# ("/"), which the simulator logs in a pass after the frame that the
# earlier input led to. For input that logs nothing itself (clicks, pointer
# moves, keys without a line of their own).
events_taken() { key_until slash "Pressed key 47"; }

# Mean colour of a region of a screenshot, relative to the window: "r g b"
# in 0..255. Arguments: image, x, y, width, height (fractions of the window).
region_colour() {
  local geom wx wy ww wh
  window_geometry
  local x y w h
  x=$(awk -v a="$2" -v b="$ww" -v o="$wx" 'BEGIN { printf "%d", o + a * b }')
  y=$(awk -v a="$3" -v b="$wh" -v o="$wy" 'BEGIN { printf "%d", o + a * b }')
  w=$(awk -v a="$4" -v b="$ww" 'BEGIN { printf "%d", a * b }')
  h=$(awk -v a="$5" -v b="$wh" 'BEGIN { printf "%d", a * b }')
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -resize 1x1\! -depth 8 txt:- |
    sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p'
}

# ---- the pointer and the remote-control port ----

# Turns the current view by yaw and pitch degrees with a right drag across
# the window's middle (the whole width is 180 degrees, the height 90), and
# waits for the log to show the look's end. Unlike held pan keys, the angle
# does not depend on how fast frames come.
look_by() {  # yaw, pitch (degrees, positive right and up)
  local dx dy ended
  dx=$(awk -v a="$1" -v w="$ww" 'BEGIN { printf "%d", a / 180 * w }')
  dy=$(awk -v a="$2" -v h="$wh" 'BEGIN { printf "%d", -a / 90 * h }')
  ended=$(log_count "Pointer look ended")
  xdotool mousemove --window "$window" $((ww / 2 - dx / 2)) $((wh / 2 - dy / 2)) mousedown 3
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
  xdotool mousemove --window "$window" $((ww / 2 + dx / 2)) $((wh / 2 + dy / 2)) mouseup 3
  wait_log "Pointer look ended" $((ended + 1))
}

# A UDP port of 127.0.0.1 that nobody uses now.
free_udp_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# The run's options with the remote-control port on a free UDP port, $port;
# send writes lines to it.
remote_control_on() {
  port=$(free_udp_port)
  rm -f "$data/options.dat"
  sed -e 's/^use_remote_control .*/use_remote_control  = true/' -e "s/^remote_control_port .*/remote_control_port = $port/" \
    "$root/data/options.dat" >"$data/options.dat"
}
send() { printf '%b' "$1" >"/dev/udp/127.0.0.1/$port"; }
# A remote line sent again while the log does not show what it leads to
# (a datagram may be lost).
remote_until() {  # line to send, log text it leads to
  local before
  before=$(log_count "$2")
  for _ in 1 2 3; do
    send "$1"
    log_grows "$2" "$before" 20 && return 0
  done
  fail "\"$1\" did not lead to \"$2\""
}

# ---- the simulator ----

# Starts ventsim in the background; waits for its flight screen and for the
# loading screen to fade out. A simulator that outlives its run's time
# limit is killed outright.
start_sim() {
  rm -f "$data/ventsim.log"
  timeout -s KILL "${sim_limit:-600}" "$ventsim" -datadir="$data" "$@" >"$tmp/ventsim.out" 2>&1 &
  sim_pid=$!
  wait_log "Enter flight mode"
  window=$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
  [ -n "$window" ] || fail "no window"
  # The loading screen fades out over the 2 s after the first frame.
  wait_log "Loading screen faded out"
}
sim_ended() { ! kill -0 "$sim_pid" 2>/dev/null; }
# Waits for ventsim to end; its exit status. A simulator that does not end
# shows where its threads are (with gdb, when installed).
wait_sim() {
  local status=0
  if ! poll "$E2E_BOUND" sim_ended; then
    if command -v gdb >/dev/null; then
      gdb -p "$(pgrep -P "$sim_pid" | head -n1)" -batch -ex "thread apply all bt 20" 2>/dev/null |
        grep -E '^(Thread|#)' >&2 || true
    fi
    fail "ventsim did not end within $E2E_BOUND s"
  fi
  wait "$sim_pid" || status=$?
  sim_pid=""
  return $status
}
# Ends the flight: Ctrl+Q, then the answer (y or r) once the log shows the
# question. A key lost on a busy X server is sent again: the answer while
# the question stands (once it is taken the flight is over), else the
# question.
end_sim() {
  local answer=$1 asked cancelled
  for _ in 1 2 3; do
    asked=$(log_count "Asking whether to end the flight")
    cancelled=$(log_count "End of flight cancelled")
    xdotool key --window "$window" ctrl+q || true
    log_grows "Asking whether to end the flight" "$asked" 20 || continue
    for _ in 1 2 3; do
      xdotool key --window "$window" "$answer" 2>/dev/null || true
      if poll 20 sim_ended; then
        # To the focused window xdotool presses by XTEST; when the window
        # is gone before the release, the key stays down and repeats into
        # the next simulator on this display.
        xdotool keyup "$answer" 2>/dev/null || true
        return 0
      fi
      [ "$(log_count "End of flight cancelled")" -gt "$cancelled" ] && break
    done
  done
  sim_ended || fail "ventsim did not end on Ctrl+Q, $answer"
}

# ---- sound ----

# Log lines "Sound at <t> s: vario <v> m/s, airspeed <a> km/h" as "t v a".
sound_lines() { sed -n 's/.*Sound at \([0-9.]*\) s: vario \([-0-9.]*\) m\/s, airspeed \([0-9.]*\) km\/h.*/\1 \2 \3/p' "$1"; }
# A vt_wavscan scan's window nearest each of those lines of a log:
# "t v a rms band_rms peak_hz". Arguments: scan, log.
joined() {
  awk 'NR == FNR { if ($1 !~ /^#/) { n++; T[n] = $1; R[n] = $2; B[n] = $3; P[n] = $4 } next }
    { best = 0; d = 1e9; for (i = 1; i <= n; i++) { e = T[i] - $1; if (e < 0) e = -e; if (e < d) { d = e; best = i } }
      if (best && d < 0.2) print $1, $2, $3, R[best], B[best], P[best] }' "$1" <(sound_lines "$2")
}

# ---- the run ----

# The data directory (links to the demo data, the fonts and the generated
# scenery and models) and the installation root that the simulator starts
# programs from (stand-ins that record their arguments), then the run.
e2e_main() {
  data="$tmp/data"
  "$root/tools/flight-data.sh" "$build" "$data"
  home="$tmp/root"
  mkdir -p "$home/bin"
  for prog in vt_gui ventsim; do
    printf '#!/bin/sh\necho "$@" > "%s/%s.args"\n' "$tmp" "$prog" >"$home/bin/$prog"
    chmod +x "$home/bin/$prog"
  done
  export VT2_HOME="$home" VT_ALERTS=stderr
  local fn="run_${what//-/_}"
  declare -F "$fn" >/dev/null || { echo "e2e: no run \"$what\" in ${0##*/}" >&2; exit 2; }
  "$fn"
  e2e_passed=1
}
