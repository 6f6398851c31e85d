#!/usr/bin/env bash
# ventsim from start to end on a private X server, as a user flies it:
#   tools/with-xvfb.sh tools/ventsim-e2e.sh <build-dir> [<run>]
# where <run> is one of those below (flight when none is given).
#
# flight: the demo situation starts paused; p starts it; after 60 s of
# flight the screen shows terrain under sky and differs from the first
# frame; Ctrl+Q, y ends it: lastflight.igc reads in gpsbabel and the
# launcher (a stand-in that records its arguments) was started with -a.
# A second start ended with Ctrl+Q, r starts a new simulator (a stand-in)
# with the launcher's situation instead.
# bad-input: unknown options and a frame rate of 0 print the usage, a
# missing options file, situation or scenery gives its alert text; each
# ends with status 1.
# sky: the demo situation at 12:00 and at 19:00 in the spot view: at noon,
# after half a minute of flight, cumulus in the sky and, after the
# draw_task key, the task's columns; at 19:00, the view turned to the sun,
# the sun low ahead, above the horizon, and its lens flare: against the
# same view with the flare switched off (lens_flare = false), lighter
# pixels along the line from the sun through the middle of the window, on
# both sides of the middle; the start's view differs in sky colour between
# the two times. One run for each time of day and one without the flare,
# each killed after 150 s at most.
# cameras: the chase (F7), free-flight (F6) and overview (F8) views of the
# paused demo flight, each steered with the mouse as a user does: the free
# camera sped up by a right drag and turned by a left drag, the overview
# turned by a right drag, wheeled in to the glider and centred on the
# ground by a left click. The three views differ; the overview looks down
# on the glider, with no sky in view, until the click leaves it behind.
# pointer: in the cockpit view of the paused demo flight a right drag over
# a quarter of the window turns the view 45 degrees, where it stays after
# the release; the middle of the window shows something else than before.
# panel: in the cockpit view of the paused demo flight the panel's gauges
# are drawn and a click on the variometer reaches it (the log names the
# node); a double click docks it in the lower-left corner (its marks light
# up the dark floor there), and a click on the docked copy reaches it
# through the dock.
# autocam: the automatic camera (Ctrl+B) on the demo flight sped up four
# times: it starts in the spot view and changes every 30 s of flight to
# the moving map (the cockpit view behind it), back to the cockpit, then
# the fly-by and the spot view again, each change written to the log; a
# screenshot of each of the four, the flight paused by the remote port
# while it is taken, and they differ.
# outputs: the demo flight with NMEA on one end of a socat pty pair and
# simmeters telemetry to a UDP port: for 30 s of flight the other end of
# the pair carries sentence sets that gpsbabel reads as a moving track of
# one fix a second, every checksum right, and socat's UDP receiver the
# units line and records of a changing altitude.
# sound: sound on, recorded by OpenAL Soft's wave-file backend (ALSOFT_CONF
# written here): in dense strong thermals the lift tone's strongest
# component lies at 1 + 0.2 v times its sample's 500 Hz, read against the
# simulator's own vario line of each second (one near 2 m/s: 1.4 times);
# in a dive the wind noise above 2500 Hz grows with the airspeed; the
# paused start and a pause between two flying stretches are silent. Two
# short runs, each killed after 60 s at most.
# windows: F1 opens the help window, whose key list stands in tab
# columns; a click on its close square closes it. Return opens the chat;
# a line typed and sent with Return shows as a row with the time stamp
# and "<nick>" in yellow, then the text in white.
# remote: the remote-control port on a free UDP port of 127.0.0.1, fed by
# bash's /dev/udp, in an 800 x 600 window with a 640 x -1 movie and the web
# image configured: "VIEW 1" switches the paused start to the spot view
# (the screen changes) and "PIC" writes screenshot002.jpg under the
# installation root (000 to 004 were there, 002 deleted); the quit
# question (by PIC) and the pause prompt (by Ctrl+S) are in the
# simulator's own screenshots; "PAUSE 0" runs the flight until the web
# image live3d.jpg comes, written while its lock exists, "PAUSE 1" holds
# it; "QUIT" ends it at once with lastflight.igc written and the launcher
# started; ffprobe counts the movie's 640 x 600 frames, those of the
# flying stretch only, 25 to a second of it.
# hud: the demo task flown a few seconds, then paused in the spot view; the
# hud_mode key steps the HUD from 1 to 2, 0 and back to 1. Mode 1's
# flight data at the top and mode 2's info bar at the bottom make the two
# shots differ in those strips; mode 0 has neither (its top is mode 2's,
# its bottom has no bar).
# overlays: two minutes of flight (at eight times the speed, through the
# remote-control port), then paused in the spot view: the "toggle_labels"
# (l) and "track_ribbon" (Shift+L) keys show the glider's label and its
# track ribbon, found by comparing with the shot before the keys.
# multiplayer: vtserver on the demo scenery, the pilot logged in by
# vt_mpbot as the launcher does, ventsim joining with that situation, and a
# second pilot (vt_mpbot flying circles, on aerotow for its first 8 s):
# ventsim takes in the second pilot's glider with its tug and rope, sees
# the tug leave, a chat line typed in ventsim reaches the second pilot, and
# its logout is seen.
# multiplayer-pair: vtserver on the demo scenery and two simulators in
# 400 x 480 windows, each logged in by vt_mpbot from its own data
# directory and driven through its remote-control port: each takes the
# other's glider in and shows it in its spot view (near-white pixels in the
# middle of its window), a chat line goes each way, and when one quits the
# other, still looking at the leaver's glider, shows that it has logged off
# and draws on.
# menus: the menu bar along the top edge shows at the paused start with
# the pointer at the bottom, hides in flight and shows again with the
# pointer at the top; Application, Pause pauses as p does (the log lines
# and the pause prompt in the middle of the screen); n opens "Navigate To:
# (sorted by distance)" with the demo scenery's waypoints.
# aerotow: aerotow.stn; space starts the tug (at 8 times the speed, the
# last 100 m at twice), the tow-heading keys hold it straight, the glider
# is trimmed and held on heading through the remote-control port (no
# stick keys exist); at 200 m
# the spot view from below shows the rope down to the tug ahead; "release"
# (r) once the log names 500 m lets go within 50 m of it, the tug's pilot
# turns away, and the same view no longer shows the rope.
# winch: winch.stn; space starts the winch (at 4 times the speed), the
# glider trimmed back through the remote-control port; the hook opens by
# itself between 30 % and 45 % of the 800 m cable above the field,
# "Winch: Done." follows; paused in the climb, the spot view turned down
# shows the cable's parachute orange ahead of the glider.
# traffic: traffic.stn with the web output on: the log names the two
# computer pilots and the two replays of our IGC maker's files as they
# join; paused in the spot view, "l" shows the labels of the gliders ahead
# of the player (the shots before and after differ in at least three
# separate places); "o" opens the results table (its rows drawn in the
# middle of the window) and the web output writes standings.jpg at once;
# "o" closes it, and in flight 3d.jpg follows again.
# replay: the replay viewer vt_replay on two flights written by vt_igcgen,
# named on its command line: "OFS 1800" to the remote-control port moves
# both half an hour on (the log says so), a pointer drag of the playback
# slider to its start brings them back to the field; held, the two views
# differ, and so does the slider's strip.
# keys: the keys that move parts of the glider, on the flapped
# self-launcher in the spot view 8 m away, each shot taken after the
# model's log line that the part's motion ended: 700 m up, seen from
# behind and below, g raises and lowers the gear twice (the tyre's black
# under the fuselage comes and goes); standing on the runway, seen from
# behind and above once it has come to rest, f five times lowers the flaps
# and c opens the canopy: between the shots the inner trailing edges change
# with the flaps only, the canopy's place with the canopy only.
# radio: the demo flight on the electric self-launcher, flying, in the
# cockpit view: its radio's screen (found by its grey) changes when the
# frequency dialog tunes 122.725 and looks as at the start at 122.70
# again; a click on it and the keys 1 2 2 . 7 2 5 make it look as the
# dialog's 122.725 did (ImageMagick crops of the shots; each shot is
# searched anew, since the cockpit sways).
# gpsnav: the demo flight on a racing glider in the cockpit view, its
# heading held through the remote-control port: flying away from the
# navigator's target, its screen (the right one of the two grey screens)
# shows the full row of steering bars with the arrow; turned towards the
# target (the bearing from the navigator's log line), at most four bars,
# and the bars' strip of the screen differs (ImageMagick crops, each shot
# searched anew).
# map: the demo flight flown a little at eight times the speed, paused,
# then m: the moving map differs from the flight view and shows the demo
# airspace (the filled control zone's red, the restricted zones' blue),
# the glider's green track (zoomed in); the task's blue line and the
# glider's label go with their keys (draw_task Ctrl+D, toggle_labels l
# twice); the readout bar changes with the pointer; m again returns to a
# view like the flight's.
# registration: the demo glider from its left side in the spot view,
# paused at the start, once with its registration and once without (the
# reference): in the glider's part of the window the registration's dark
# letters make the difference.
# passes: the frame's time by pass through the remote-control port:
# "PASSES 1" in the paused cockpit view leaves the picture as it was;
# flying, "PASSES 0" logs each pass's median and 99th percentile; timing
# still on at "QUIT" is logged on the way out.
# windsock: the glider on the grass of the winch situation facing the
# demo airfield's windsock, in a wind of 6 m/s from the west and, in a
# second run, from the east, flown a few seconds: in the spot view the
# sock's orange lies further east with the westerly than with the easterly.
# shadow: the demo glider paused on the runway of the winch situation, the
# spot view turned down over it, once casting its shadow and once not:
# with the shadow many pixels beside the glider are darker, hardly any
# lighter.
# whole (tools/whole-flight.sh): vtserver with its thermals and cumulus,
# the pilot logged in by vt_mpbot and ventsim on an aerotow with the demo
# task and an AI glider, sound into a WAV file; in the cockpit on the
# runway, terrain under sky. On tow: a second pilot (vt_mpbot flying a
# vt_igcgen track) joins, its glider in the spot view and its chat line in
# the chat window, ours reaches it; the chase (glider and rope in the
# middle), fly-by (the glider over the ground), free-flight, overview
# (looking down) and map views, the variometer docked and clicked in the
# dock, the radio tuned to 122.725 (the server hears it), results and
# standings. Released above 500 m, steered by THML to the nearest thermal
# worth flying to under a cloud and circled in it until it lifts the
# glider 100 m; the pause key (in a shared flight: the holds), a PIC
# screenshot and a movie of the next 10 s of flight (its log says each
# second); the second pilot logs out, QUIT. Then: each shot differs from
# the one before, the map shows the airspace and the track, lastflight.igc
# in gpsbabel holds the flight, ffprobe reads 25 frames of 320 x 240 to
# each second recorded, the WAV's vario tone follows the climb and its
# wind noise is louder gliding than standing, the launcher got -a, the
# server logged both logins and logouts, every line on standard error is
# in the log, and the server stops on its control file with status 0.
#
# Everything is written into a temporary directory: a data directory made
# of links to the demo data, the generated scenery and models from
# <build-dir>/demo-data, and an installation root with the stand-ins.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
what=${2:-flight}
root=$(cd "$(dirname "$0")/.." && pwd)
ventsim="$build/tree/bin/ventsim"
[ -n "${DISPLAY:-}" ] || { echo "ventsim-e2e: needs a display (run it under tools/with-xvfb.sh)" >&2; exit 2; }
for tool in xdotool import compare convert gpsbabel; do
  command -v "$tool" >/dev/null || { echo "ventsim-e2e: $tool is not installed (tools/install-deps.sh)" >&2; exit 2; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vte2e.XXXXXX")
sim_pid=""
extra_pids=""
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then kill "$sim_pid" 2>/dev/null || true; fi
  for pid in $extra_pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  # VT_E2E_SHOTS=<dir> keeps what the run left for a look.
  if [ -n "${VT_E2E_SHOTS:-}" ]; then
    mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log" "$VT_E2E_SHOTS"/ 2>/dev/null || true
  fi
  if [ -f "$data/ventsim.log" ]; then
    echo "--- last lines of ventsim.log" >&2
    tail -n 30 "$data/ventsim.log" >&2
  fi
  exit 1
}

# The window's place and size on the screen: wx, wy, ww, wh (pixels).
window_geometry() {
  local geom
  geom=$(xdotool getwindowgeometry --shell "$window")
  wx=$(echo "$geom" | sed -n 's/^X=//p'); wy=$(echo "$geom" | sed -n 's/^Y=//p')
  ww=$(echo "$geom" | sed -n 's/^WIDTH=//p'); wh=$(echo "$geom" | sed -n 's/^HEIGHT=//p')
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
# Turns the current view by yaw and pitch degrees with a right drag across
# the window's middle (the whole width is 180 degrees, the height 90), and
# waits (bounded) for the log to show the look's end. Unlike held pan keys,
# the angle does not depend on how fast frames come.
look_by() {  # yaw, pitch (degrees, positive right and up)
  local dx dy ended
  dx=$(awk -v a="$1" -v w="$ww" 'BEGIN { printf "%d", a / 180 * w }')
  dy=$(awk -v a="$2" -v h="$wh" 'BEGIN { printf "%d", -a / 90 * h }')
  ended=$(grep -c "Pointer look ended" "$data/ventsim.log" || true)
  xdotool mousemove --window "$window" $((ww / 2 - dx / 2)) $((wh / 2 - dy / 2)) mousedown 3
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
  xdotool mousemove --window "$window" $((ww / 2 + dx / 2)) $((wh / 2 + dy / 2)) mouseup 3
  for _ in $(seq 1 300); do
    [ "$(grep -c "Pointer look ended" "$data/ventsim.log" || true)" -gt "$ended" ] && return 0
    sleep 0.1
  done
  fail "no end of the pointer look in the log"
}
# Waits (bounded, seconds) until the log holds a line more than it did
# (count taken before the cause): 0 when it does.
log_grows() {  # pattern, count before, seconds
  local i
  for i in $(seq 1 $(($3 * 10))); do
    [ "$(grep -c "$1" "$data/ventsim.log" || true)" -gt "$2" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A key, sent again while the log does not show that it arrived (a key can
# be lost on a busy X server; a second one that arrived would undo the
# first).
key_until() {  # key, log text it leads to, seconds per try
  local before
  before=$(grep -c -- "$2" "$data/ventsim.log" || true)
  for _ in 1 2 3; do
    xdotool key --window "$window" "$1"
    log_grows "$2" "$before" "${3:-10}" && return 0
  done
  fail "the $1 key did not lead to '$2'"
}

# The data directory: links to the demo data, the fonts and the generated
# scenery and models.
data="$tmp/data"
"$root/tools/flight-data.sh" "$build" "$data"

# The installation root that the simulator starts programs from: stand-ins
# that record their arguments.
home="$tmp/root"
mkdir -p "$home/bin"
for prog in vt_gui ventsim; do
  cat >"$home/bin/$prog" <<EOF
#!/bin/sh
echo "\$@" > "$tmp/$prog.args"
EOF
  chmod +x "$home/bin/$prog"
done
export VT2_HOME="$home" VT_ALERTS=stderr

# Starts ventsim in the background; waits (bounded) for its flight screen.
# A simulator that outlives its run's time limit is killed outright: one
# stuck in the driver's buffer swap ignores a plain kill.
start_sim() {
  rm -f "$data/ventsim.log"
  timeout -s KILL "${sim_limit:-240}" "$ventsim" -datadir="$data" "$@" >"$tmp/ventsim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 600); do
    grep -q "Enter flight mode" "$data/ventsim.log" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during its start-up"
    sleep 0.1
  done
  grep -q "Enter flight mode" "$data/ventsim.log" 2>/dev/null || fail "no flight screen within 60 s"
  window=$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
  [ -n "$window" ] || fail "no window"
  # The loading screen fades out over the 2 s after the first frame.
  for _ in $(seq 1 300); do
    grep -q "Loading screen faded out" "$data/ventsim.log" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended before its loading screen faded out"
    sleep 0.1
  done
  grep -q "Loading screen faded out" "$data/ventsim.log" 2>/dev/null || fail "the loading screen stayed for 30 s"
}

# Waits (bounded) for ventsim to end; its exit status. A simulator that
# does not end shows where its threads are (with gdb, when installed).
wait_sim() {
  local status=0
  for _ in $(seq 1 600); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$sim_pid" 2>/dev/null; then
    if command -v gdb >/dev/null; then
      gdb -p "$sim_pid" -batch -ex "thread apply all bt 20" 2>/dev/null | grep -E '^(Thread|#)' >&2 || true
    fi
    fail "ventsim did not end within 60 s"
  fi
  wait "$sim_pid" || status=$?
  sim_pid=""
  return $status
}

# Ends the flight: Ctrl+Q, then the answer (y or r). A key lost on a busy
# X server is sent again by what the log says: the answer alone while the
# question stands, else the question again.
end_sim() {
  local answer=$1 asked cancelled
  xdotool key --window "$window" ctrl+q
  sleep 0.5
  xdotool key --window "$window" "$answer"
  for _ in 1 2; do
    for _ in $(seq 1 100); do kill -0 "$sim_pid" 2>/dev/null || return 0; sleep 0.1; done
    asked=$(grep -c "Asking whether to end the flight" "$data/ventsim.log" || true)
    cancelled=$(grep -c "End of flight cancelled" "$data/ventsim.log" || true)
    echo "ventsim still running 10 s after Ctrl+Q, $answer (asked $asked, cancelled $cancelled): keys sent again" >&2
    if [ "$asked" -gt "$cancelled" ]; then
      xdotool key --window "$window" "$answer" || true
    else
      xdotool key --window "$window" ctrl+q || true
      sleep 0.5
      xdotool key --window "$window" "$answer" || true
    fi
  done
}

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

# Log lines "Sound at <t> s: vario <v> m/s, airspeed <a> km/h" as "t v a".
sound_lines() { sed -n 's/.*Sound at \([0-9.]*\) s: vario \([-0-9.]*\) m\/s, airspeed \([0-9.]*\) km\/h.*/\1 \2 \3/p' "$1"; }
# A vt_wavscan scan's window nearest each of those lines of a log:
# "t v a rms band_rms peak_hz". Arguments: scan, log.
joined() {
  awk 'NR == FNR { if ($1 !~ /^#/) { n++; T[n] = $1; R[n] = $2; B[n] = $3; P[n] = $4 } next }
    { best = 0; d = 1e9; for (i = 1; i <= n; i++) { e = T[i] - $1; if (e < 0) e = -e; if (e < d) { d = e; best = i } }
      if (best && d < 0.2) print $1, $2, $3, R[best], B[best], P[best] }' "$1" <(sound_lines "$2")
}

if [ "$what" = bad-input ]; then
  expect_exit1() {  # text expected on standard error, then the arguments
    local text=$1 status=0
    shift
    timeout 60 "$ventsim" "$@" >"$tmp/out" 2>&1 || status=$?
    [ "$status" -eq 1 ] || fail "ventsim $* ended with $status, not 1"
    grep -qF -- "$text" "$tmp/out" || { cat "$tmp/out" >&2; fail "ventsim $*: no \"$text\""; }
    echo "ok: $* -> $text"
  }
  expect_exit1 "unknown option: -wx=weather.dat" -datadir="$data" -stn=demo.stn -wx=weather.dat
  expect_exit1 "usage: ventsim" -datadir="$data" -bogus
  expect_exit1 "unknown option: -movie_fps=0" -datadir="$data" -movie_fps=0
  empty="$tmp/empty"
  mkdir -p "$empty"
  expect_exit1 "Failed to read options file!" -datadir="$empty" -stn=demo.stn
  expect_exit1 "Couldn't read startup situation file!" -datadir="$data" -stn=no_such.stn
  sed 's/^terrainId = .*/terrainId = no_such_scenery/' "$root/data/situation/demo.stn" >"$tmp/nowhere.stn"
  rm -f "$data/situation/nowhere.stn"
  cp "$tmp/nowhere.stn" "$data/situation/nowhere.stn"
  expect_exit1 "Initialize scenery failed, see log file data/ventsim.log for details" -datadir="$data" -stn=nowhere.stn
  echo "bad input: all refused"
  exit 0
fi

if [ "$what" = sky ]; then
  sim_limit=150
  # The window's pixels of a screenshot, as "x y r g b" lines, every
  # second pixel each way.
  window_pixels() {
    local geom wx wy ww wh
    window_geometry
    echo "$ww $wh" >"$tmp/size"
    convert "$1" -crop "${ww}x${wh}+${wx}+${wy}" +repage -sample 50% -depth 8 txt:- |
      sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3 \4 \5/p'
  }
  # Every shot is of a paused flight: taken once two screens a second apart
  # agree, so that scenery still streaming in on a busy machine does not
  # count as a difference of the time of day (at most 15 s, then as is).
  still_shot() {
    import -window root "$1"
    for _ in $(seq 1 15); do
      sleep 1
      import -window root "$tmp/again.png"
      if [ "$(compare -metric AE "$1" "$tmp/again.png" null: 2>&1 || true)" = 0 ]; then return; fi
      mv "$tmp/again.png" "$1"
    done
    echo "a screen still changing after 15 s: ${1##*/} taken as it was"
  }
  # One flight at a time of day in the spot view, then Ctrl+Q, y.
  # Arguments: the time, then steps: "key:<keys>" (sent), "pan:<n>" (n
  # presses of Shift+Left: half a degree each while paused), "wait:<s>",
  # "shot:<name>".
  fly_at() {
    local time=$1 step
    shift
    sed -e "s/^time = .*/time = $time/" "$root/data/situation/demo.stn" >"$data/situation/sky.stn"
    start_sim -stn=sky.stn
    key_until F3 "View: spot"
    sleep 2
    for step in "$@"; do
      case $step in
        key:*) xdotool key --window "$window" ${step#key:}; sleep 1 ;;
        pan:*) xdotool key --window "$window" --delay 20 --repeat "${step#pan:}" shift+Left; sleep 1 ;;
        wait:*) sleep "${step#wait:}" ;;
        shot:*)
          still_shot "$tmp/${step#shot:}.png"
          window_pixels "$tmp/${step#shot:}.png" >"$tmp/${step#shot:}.txt" ;;
      esac
    done
    kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the flight at $time"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
    if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$data/ventsim.log" "$VT_E2E_SHOTS/ventsim-$time.log"; fi
  }
  # Noon: the flight runs a while for its thermals to raise their clouds,
  # paused again for the shots. 19:00: the view turned to the sun.
  fly_at 12:00:00 shot:noon0 key:p wait:30 key:p shot:noon key:ctrl+d shot:noon-task
  fly_at 19:00:00 shot:evening0 pan:126 shot:evening
  # The same evening view without the lens flare, everything else as it was.
  rm -f "$data/options.dat"
  sed -e 's/^lens_flare .*/lens_flare         = false/' "$root/data/options.dat" >"$data/options.dat"
  fly_at 19:00:00 pan:126 shot:evening-plain
  # VT_E2E_SHOTS=<dir> keeps the screenshots for a look.
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  read -r ww wh <"$tmp/size"
  w=$((ww / 2)) h=$((wh / 2))

  # Noon: cumulus, white and grey-white, in the upper part of the window.
  # Clouds are grey-white; the sky is bluer (b - r > 28), the hazy
  # ground at the horizon darker.
  clouds=$(awk -v h="$h" '$2 < 0.45 * h && $3 > 185 && $5 - $3 < 26 { n++ } END { print n + 0 }' "$tmp/noon.txt")
  echo "noon: $clouds cloud pixels in the sky (of $((w * h * 45 / 100)))"
  [ "$clouds" -gt 150 ] || fail "no cumulus at noon"

  # The task's columns: translucent red where they stand, nothing else moves
  # (the flight is paused).
  read -r red changed < <(paste -d' ' "$tmp/noon.txt" "$tmp/noon-task.txt" |
    awk '{ d = ($8 - $3) - ($10 - $5); if ($8 != $3 || $9 != $4 || $10 != $5) c++; if (d > 20) r++ } END { print r + 0, c + 0 }')
  echo "draw_task: $changed pixels changed, $red of them redder"
  [ "$red" -gt 200 ] || fail "no task columns after draw_task"

  # The evening sun, turned to: the brightest spot of the upper part (the
  # glare whitens the whole view).
  read -r n sx sy < <(awk -v h="$h" '$2 < 0.6 * h { s = $3 + $4 + $5; b[$1 " " $2] = s; if (s > m) m = s }
    END { for (k in b) if (b[k] >= m - 6) { split(k, p, " "); n++; x += p[1]; y += p[2] }
          if (n) printf "%d %.1f %.1f\n", n, x / n, y / n; else print 0, 0, 0 }' "$tmp/evening.txt")
  echo "evening: sun at ($sx, $sy) of ${w}x${h}, $n pixels"
  awk -v n="$n" -v x="$sx" -v y="$sy" -v w="$w" -v h="$h" 'BEGIN { exit !(n > 3 && y < 0.4 * h && x > 0.3 * w && x < 0.7 * w) }' ||
    fail "no sun ahead in the evening view"
  # Its flare: the pixels the flare lightens against the view without it.
  # Its sprites lie on the line from the sun through the middle of the
  # window, some between the two and some beyond the middle; the glare and
  # everything else are the same in both shots.
  read -r lit near before beyond < <(paste -d' ' "$tmp/evening.txt" "$tmp/evening-plain.txt" |
    awk -v sx="$sx" -v sy="$sy" -v w="$w" -v h="$h" '
      BEGIN { cx = w / 2; cy = h / 2; dx = cx - sx; dy = cy - sy; len = sqrt(dx * dx + dy * dy) }
      ($3 + $4 + $5) - ($8 + $9 + $10) > 24 {
        lit++
        px = $1 - sx; py = $2 - sy
        t = (px * dx + py * dy) / (len * len)
        off = (px * dy - py * dx) / len; if (off < 0) off = -off
        if (off < 0.08 * w) { near++; if (t > 0.2 && t < 0.9) before++; if (t > 1.1) beyond++ }
      }
      END { print lit + 0, near + 0, before + 0, beyond + 0 }')
  echo "evening: the flare lightens $lit pixels, $near of them along the line through the sun" \
    "($before between the sun and the middle, $beyond beyond the middle)"
  awk -v l="$lit" -v n="$near" -v b="$before" -v y="$beyond" 'BEGIN { exit !(l > 100 && n >= 0.9 * l && b > 20 && y > 20) }' ||
    fail "no lens flare along the line through the sun in the evening view"

  # Noon and evening: the sky's colour and the ground's brightness differ.
  # Mean "r g b" of a region of a shot's pixels: x, y, width, height as
  # fractions of the window.
  mean_colour() {
    awk -v w="$w" -v h="$h" -v x0="$2" -v y0="$3" -v x1="$4" -v y1="$5" '
      $1 >= x0 * w && $1 < (x0 + x1) * w && $2 >= y0 * h && $2 < (y0 + y1) * h { r += $3; g += $4; b += $5; n++ }
      END { if (n) printf "%d %d %d\n", r / n, g / n, b / n; else print 0, 0, 0 }' "$1"
  }
  # The same view at both times: the start, still paused.
  for shot in noon0 evening0; do
    read -r sr sg sb < <(mean_colour "$tmp/$shot.txt" 0.05 0.02 0.3 0.08)
    read -r gr gg gb < <(mean_colour "$tmp/$shot.txt" 0.05 0.85 0.9 0.12)
    echo "$shot: sky rgb($sr, $sg, $sb), ground rgb($gr, $gg, $gb)"
    eval "${shot}_sky='$sr $sg $sb'; ${shot}_ground=$(awk -v r="$gr" -v g="$gg" -v b="$gb" 'BEGIN { printf "%d", r + g + b }')"
  done
  sky_diff=$(compare -metric AE -fuzz 8% "$tmp/noon0.png" "$tmp/evening0.png" null: 2>&1 || true)
  echo "noon and evening: $sky_diff pixels differ"
  awk -v a="$noon0_sky" -v b="$evening0_sky" 'BEGIN { split(a, x, " "); split(b, y, " ");
    d = (x[1] - y[1]) ^ 2 + (x[2] - y[2]) ^ 2 + (x[3] - y[3]) ^ 2; exit !(d > 400) }' ||
    fail "the sky's colour is the same at noon and in the evening"
  # The ground keeps its brightness: the daylight level is full from 2
  # degrees of sun up, and at 19:00 in mid-June the sun is 6 degrees up.
  [ "$noon0_ground" -eq "$evening0_ground" ] || fail "the ground's daylight changed with the sun still 6 degrees up"
  echo "sky: ok"
  exit 0
fi

if [ "$what" = cameras ]; then
  sim_limit=90
  start_sim -stn=demo.stn
  window_geometry
  cx=$((ww / 2)) cy=$((wh / 2))
  shot() { import -window root "$tmp/$1.png"; }
  # A drag with the button held: press at the middle, move by dx, dy in
  # steps, hold, release.
  drag() {
    local button=$1 dx=$2 dy=$3 hold=$4 i
    xdotool mousemove --window "$window" "$cx" "$cy" mousedown "$button"
    for i in 1 2 3 4; do
      xdotool mousemove --window "$window" $((cx + dx * i / 4)) $((cy + dy * i / 4))
      sleep 0.05
    done
    sleep "$hold"
    xdotool mouseup "$button"
  }

  xdotool key --window "$window" F7
  sleep 2
  shot chase
  # Free flight from the glider: a tenth of the speed range forward for
  # two seconds, then a turn to the right.
  xdotool key --window "$window" F6
  sleep 1
  drag 3 0 $((-wh / 20)) 2
  drag 1 $((ww / 20)) 0 1
  sleep 1
  shot free
  xdotool key --window "$window" F8
  sleep 2
  shot overview
  # A right drag over a quarter of the width turns the overview 45 degrees.
  drag 3 $((ww / 4)) 0 0.2
  sleep 1
  shot overview-turned
  # 45 wheel steps in: from 10 km to about 90 m.
  xdotool mousemove --window "$window" "$cx" "$cy" click --repeat 45 --delay 30 4
  sleep 2
  shot overview-near
  # A left click stops following: the ground the middle of the view shows
  # becomes the centre, 90 m ahead of the eye, which leaves the glider
  # (700 m above that ground) behind it.
  xdotool click 1
  sleep 2
  shot overview-ground
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended while the cameras were steered"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  grep -q "refused" "$data/ventsim.log" && fail "a camera refused its input"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi

  # The window's part of each shot.
  for s in chase free overview overview-turned overview-near overview-ground; do
    convert "$tmp/$s.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$s-w.png"
  done
  differ() {  # share of the pixels that differ, in per cent
    local n
    n=$(compare -metric AE -fuzz 5% "$tmp/$1-w.png" "$tmp/$2-w.png" null: 2>&1 || true)
    awk -v n="$n" -v t=$((ww * wh)) 'BEGIN { printf "%d", 100 * n / t }'
  }
  for pair in "chase free" "chase overview" "free overview" "overview overview-turned"; do
    set -- $pair
    p=$(differ "$1" "$2")
    echo "$1 / $2: $p % of the pixels differ"
    [ "$p" -ge 20 ] || fail "the $1 and $2 views hardly differ"
  done
  # Looking down 45 degrees from above: ground to the top edge, no sky.
  read -r tr tg tb < <(convert "$tmp/overview-w.png" -crop "$((ww * 9 / 10))x$((wh / 10))+$((ww / 20))+$((wh / 50))" \
    +repage -resize 1x1\! -depth 8 txt:- | sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p')
  echo "overview: top of the window rgb($tr, $tg, $tb)"
  awk -v r="$tr" -v g="$tg" -v b="$tb" 'BEGIN { exit !(b > r + 20 && b > g && b > 100) }' &&
    fail "sky at the top of the overview"
  # Near: the glider in the middle, its white wings seen from above over
  # the fields far below, where the far view has only ground.
  white() {
    convert "$tmp/$1-w.png" -crop "$((ww / 5))x$((wh / 5))+$((ww * 2 / 5))+$((wh * 2 / 5))" +repage \
      -fx "(r > 0.85 && g > 0.85 && b > 0.85) ? 1 : 0" -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  near=$(white overview-near); far=$(white overview)
  echo "overview: $near white pixels in the middle near the glider, $far from 10 km"
  [ "$near" -gt $((far + 150)) ] || fail "no glider in the middle of the near overview"
  ground=$(white overview-ground)
  echo "overview: $ground white pixels in the middle once the click centred it on the ground"
  [ "$ground" -lt $((near / 4)) ] || fail "the left click did not centre the overview on the ground"
  echo "cameras: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = pointer ]; then
  sim_limit=60
  start_sim -stn=demo.stn
  window_geometry
  cx=$((ww / 2)) cy=$((wh / 2))
  shot() {
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
  }
  differ() {  # share of the pixels that differ, in per cent
    local n
    n=$(compare -metric AE -fuzz 5% "$tmp/$1.png" "$tmp/$2.png" null: 2>&1 || true)
    awk -v n="$n" -v t=$((ww * wh)) 'BEGIN { printf "%d", 100 * n / t }'
  }
  xdotool key --window "$window" F2
  sleep 1
  shot ahead
  xdotool mousemove --window "$window" "$cx" "$cy" mousedown 3
  for i in 1 2 3 4; do
    xdotool mousemove --window "$window" $((cx + ww / 16 * i)) "$cy"
    sleep 0.05
  done
  xdotool mouseup 3
  # Moves after the release turn nothing.
  xdotool mousemove --window "$window" 5 5
  # A busy machine draws slowly and takes the events late: the look's end
  # in the log, then a few frames.
  for _ in $(seq 1 300); do grep -q "Pointer look ended" "$data/ventsim.log" && break; sleep 0.1; done
  grep "Pointer look" "$data/ventsim.log" || fail "no pointer look in the log"
  grep -q "Pointer look ended at 45.0," "$data/ventsim.log" || fail "the look did not end 45 degrees to the right"
  # Each turned frame renews the view's impostors: shots until two in a
  # row agree.
  turned=0
  for _ in $(seq 1 15); do
    sleep 1
    [ -f "$tmp/turned.png" ] && cp "$tmp/turned.png" "$tmp/before.png"
    shot turned
    turned=$(differ ahead turned)
    [ "$turned" -ge 20 ] && [ -f "$tmp/before.png" ] && [ "$(differ before turned)" -lt 2 ] && break
  done
  xdotool mousemove --window "$window" "$cx" "$cy"
  sleep 1
  shot still
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the drag"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/ahead.png "$tmp"/turned.png "$tmp"/still.png "$VT_E2E_SHOTS"/; fi
  still=$(differ turned still)
  echo "pointer: $turned % of the pixels differ after the drag, $still % after a move without a button"
  [ "$turned" -ge 20 ] || fail "the right drag did not turn the cockpit view"
  [ "$still" -lt 5 ] || fail "the view moved without a button held"
  echo "pointer: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = panel ]; then
  sim_limit=150
  start_sim -stn=demo.stn
  window_geometry
  shot() {
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
  }
  # Light pixels (half the full grey or more) of a region of a shot (x y w
  # h, window pixels), in thousandths of its area.
  light_in() {
    convert "$tmp/$1.png" -crop "${4}x${5}+${2}+${3}" +repage -colorspace gray -threshold 50% \
      -format '%[fx:int(1000 * mean)]' info:
  }
  # Waits (bounded, tenths of a second) for a log line with the text after
  # the first $2 lines of the log; false when none comes.
  seen_after() {
    local text=$1 from=$2 i
    for i in $(seq 1 "${3:-50}"); do
      tail -n +$((from + 1)) "$data/ventsim.log" | grep -q "$text" && return 0
      kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended while waiting for \"$text\""
      sleep 0.1
    done
    return 1
  }
  lines() { wc -l <"$data/ventsim.log"; }
  # The stdcirrus's variometer sits in the panel's lower right hole, at
  # 65 % of the width and 47 % of the height of the cockpit view; the click
  # goes to its face right of the hub, clear of the needle (which reads 0,
  # to the left). Docked, it takes the lower-left corner's dock unit, a
  # fifth of the width square (corners are the options' dock layout).
  vx=$((ww * 668 / 1000)) vy=$((wh * 458 / 1000))
  unit=$((ww / 5))
  dx=$((unit / 2 + unit / 8)) dy=$((wh - unit / 2 - unit / 16))
  xdotool key --window "$window" F2
  # The pick uses the camera of the last drawn frame: clicks until one
  # reaches the variometer (a plain click changes nothing on it).
  clicked=0
  for _ in $(seq 1 10); do
    from=$(lines)
    xdotool mousemove --window "$window" "$vx" "$vy" click 1
    if seen_after "Instrument click on variometer" "$from" 30; then clicked=1; break; fi
  done
  [ "$clicked" = 1 ] || fail "no click reached the variometer in the cockpit"
  grep "Instrument click on" "$data/ventsim.log" | tail -n 1
  # The panel is drawn: where the click found the variometer, its dial's
  # marks and needle on the dark face, not the panel's even black (a
  # spread of the grey levels, in thousandths).
  shot cockpit
  spread=$(convert "$tmp/cockpit.png" -crop "60x60+$((vx - 44))+$((vy - 24))" +repage -colorspace gray \
    -format '%[fx:int(1000 * standard_deviation)]' info:)
  [ "$spread" -ge 50 ] || fail "no dial drawn where the variometer is (spread $spread)"
  # A double click docks it. Two clicks that a slow frame splits are no
  # double click: sent again only while the dock stays empty.
  docked=0
  for _ in 1 2 3; do
    from=$(lines)
    xdotool mousemove --window "$window" "$vx" "$vy" click --repeat 2 --delay 60 1
    if seen_after "Instrument dock: 1 shown" "$from" 100; then docked=1; break; fi
  done
  [ "$docked" = 1 ] || fail "the double click did not dock the variometer"
  # Drawn in the corner within a few frames: its white marks, figures and
  # needle, where the cockpit's floor was dark (the lowest 40 pixels, with
  # the frame rate's text, left out).
  before=$(light_in cockpit 0 $((wh - unit)) "$unit" $((unit - 40)))
  after=0
  for _ in $(seq 1 20); do
    sleep 0.5
    shot docked
    after=$(light_in docked 0 $((wh - unit)) "$unit" $((unit - 40)))
    [ "$after" -ge $((before + 8)) ] && break
  done
  echo "panel: light pixels of the lower-left corner $before, docked $after (thousandths)"
  [ "$after" -ge $((before + 8)) ] || fail "the docked variometer does not show in the lower-left corner"
  # A click on the docked copy reaches the variometer through the dock.
  from=$(lines)
  xdotool mousemove --window "$window" "$dx" "$dy" click 1
  seen_after "Instrument click on variometer" "$from" 100 || fail "a click in the dock did not reach the variometer"
  tail -n +$((from + 1)) "$data/ventsim.log" | grep -q "hit = variometer" || fail "the dock did not take the click"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/cockpit.png "$tmp"/docked.png "$VT_E2E_SHOTS"/; fi
  echo "panel: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = autocam ]; then
  # Four steps of 30 s of flight after the start, which on two busy cores
  # alone can take a minute and more.
  sim_limit=240
  remote_control_on
  start_sim -stn=demo.stn
  window_geometry
  # The flight held while a shot is taken: on a busy machine a shot can
  # take seconds, and the next switch must not come first. Each remote
  # line is sent again when the log does not show it done.
  remote_until() {  # line to send, log text it leads to
    local try before
    before=$(grep -c "$2" "$data/ventsim.log" || true)
    for try in 1 2 3; do
      send "$1"
      log_grows "$2" "$before" 10 && return 0
    done
    fail "\"$1\" did not lead to \"$2\""
  }
  held_shot() {  # name
    remote_until 'PAUSE 1\n' "Flight paused"
    sleep 1
    import -window root "$tmp/$1.png"
    # A pause sets the time scale back to 1.
    remote_until 'PAUSE 0\nSRT 4\n' "Flight resumed"
  }
  # Waits (bounded, in real seconds) for the n-th log line with the text.
  wait_log() {
    local text=$1 n=${2:-1} i
    for i in $(seq 1 600); do
      [ "$(grep -c "$text" "$data/ventsim.log" 2>/dev/null || true)" -ge "$n" ] && return 0
      kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended while waiting for \"$text\""
      sleep 0.1
    done
    fail "no \"$text\" within 60 s"
  }
  xdotool key --window "$window" p
  # 30 s of flight in about 8 s.
  for _ in 1 2; do xdotool key --window "$window" ctrl+Up; sleep 0.2; done
  xdotool key --window "$window" ctrl+b
  wait_log "Automatic camera on"
  # The spot view hands over to the map, whose period ends back in the
  # cockpit.
  for view in "Automatic camera: map and cockpit:" "Moving map shown:map" "Moving map left:cockpit" \
              "Automatic camera: fly-by:flyby" "Automatic camera: spot:spot"; do
    wait_log "${view%:*}"
    [ -z "${view##*:}" ] || held_shot "${view##*:}"
  done
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  for s in map cockpit flyby spot; do
    convert "$tmp/$s.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$s-w.png"
  done
  for pair in "map cockpit" "map flyby" "map spot" "cockpit flyby" "cockpit spot" "flyby spot"; do
    set -- $pair
    n=$(compare -metric AE -fuzz 5% "$tmp/$1-w.png" "$tmp/$2-w.png" null: 2>&1 || true)
    p=$(awk -v n="$n" -v t=$((ww * wh)) 'BEGIN { printf "%d", 100 * n / t }')
    echo "$1 / $2: $p % of the pixels differ"
    [ "$p" -ge 10 ] || fail "the $1 and $2 views hardly differ"
  done
  echo "autocam: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = outputs ]; then
  sim_limit=120
  command -v socat >/dev/null || fail "socat is not installed (tools/install-deps.sh)"
  udp_port=$(free_udp_port)
  socat pty,raw,echo=0,link="$tmp/nmea-a" pty,raw,echo=0,link="$tmp/nmea-b" 2>/dev/null &
  pty_pid=$!
  socat -u UDP-RECV:"$udp_port",bind=127.0.0.1 - >"$tmp/udp.txt" 2>/dev/null &
  udp_pid=$!
  cat_pid=""
  trap 'kill $pty_pid $udp_pid $cat_pid 2>/dev/null || true; cleanup' EXIT
  for _ in $(seq 1 100); do [ -e "$tmp/nmea-b" ] && break; sleep 0.1; done
  [ -e "$tmp/nmea-b" ] || fail "no pty pair"
  cat "$tmp/nmea-b" >"$tmp/nmea.txt" &
  cat_pid=$!
  rm -f "$data/options.dat"
  { cat "$root/data/options.dat"
    printf 'use_nmea = true\nnmea_port = %s\nnmea_speed = 4800\nnmea_frequency = 1\n' "$tmp/nmea-a"
    printf 'use_output_udp = true\noutput_udp_protocol = SimMeters\noutput_udp_address = localhost\n'
    printf 'output_udp_port = %s\noutput_udp_rate = 5\n' "$udp_port"
  } >"$data/options.dat"
  start_sim -stn=demo.stn
  grep -q "Enabling UDP output: Address = localhost:$udp_port, protocol = SimMeters, 5 Hz" "$data/ventsim.log" ||
    fail "no UDP output line in the log"
  xdotool key --window "$window" p
  sleep 30
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the flight"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  sleep 1
  python3 "$root/sim/outputs/tests/data/nmea_fields.py" "$tmp/nmea.txt" >"$tmp/nmea.fields" ||
    fail "the NMEA output is not well-formed"
  sets=$(grep -c '^GPRMC ' "$tmp/nmea.fields" || true)
  gpsbabel -t -i nmea -f "$tmp/nmea.txt" -o unicsv,utc=0 -F "$tmp/nmea.csv" || fail "gpsbabel could not read the NMEA output"
  # Fixes a second apart on 2004-04-29, and the glider moved between the first and the last.
  read -r fixes seconds moved dates < <(tr -d '\r' <"$tmp/nmea.csv" | awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    { split($col["Time"], t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
      if (n == 0) { a = s; la = $col["Latitude"]; lo = $col["Longitude"] }
      b = s; n++; d = ($col["Latitude"] - la) ^ 2 + ($col["Longitude"] - lo) ^ 2
      if ($col["Date"] != "2004/04/29") bad++ }
    END { printf "%d %d %d %d\n", n, b - a, (d > 1e-8), bad + 0 }')
  echo "outputs: $sets NMEA sets; gpsbabel: $fixes fixes over $seconds s, moved $moved, other dates $dates"
  # A set a second at the frame rates of an idle machine; a slow frame
  # stretches the gaps (the timer must pass a whole second).
  [ "$fixes" -ge 10 ] && [ "$seconds" -ge 15 ] && [ "$moved" = 1 ] && [ "$dates" = 0 ] ||
    fail "the NMEA track does not follow the flight"
  head -c 9 "$tmp/udp.txt" | grep -q "^sys=mts" || fail "no units line first on UDP"
  records=$(grep -c '^tme=' "$tmp/udp.txt" || true)
  altitudes=$(grep -o 'asl=[-0-9.]*' "$tmp/udp.txt" | sort -u | wc -l)
  echo "outputs: $records UDP records, $altitudes altitudes"
  [ "$records" -ge 30 ] && [ "$altitudes" -ge 10 ] || fail "the UDP records do not follow the flight"
  echo "outputs: ok"
  exit 0
fi

if [ "$what" = remote ]; then
  sim_limit=150
  command -v ffprobe >/dev/null || fail "ffprobe is not installed (tools/install-deps.sh)"
  command -v inotifywait >/dev/null || fail "inotifywait is not installed (tools/install-deps.sh)"
  remote_control_on
  # An 800 x 600 window, a movie of 640 x -1 at 25 frames a second and the
  # web image every 10 s of flight.
  mkdir -p "$tmp/web" "$tmp/movies"
  printf '%s\n' "screen_width = 800" "screen_height = 600" "movie_capture = true" "movie_file = $tmp/flight.mpg" \
    "movie_codec = mpeg1video" "movie_fps = 25" "movie_width = 640" "movie_height = -1" \
    "web_output = true" "web_output_interval = 10" "web_image_path = $tmp/web/live.jpg" >>"$data/options.dat"
  # The web image's directory as seen from outside: each file's creation,
  # finished write and deletion in order.
  inotifywait -m -q -e create,close_write,delete --format '%e %f' "$tmp/web" >"$tmp/web.events" 2>/dev/null &
  watch_pid=$!
  extra_pids="$extra_pids $watch_pid"
  # Screenshots 000 to 004 taken, 002 deleted since: the next takes 002.
  for n in 0 1 3 4; do echo x >"$home/screenshot00$n.jpg"; done
  start_sim -stn=demo.stn -movie_path="$tmp/movies"
  grep -q "Remote control listening on 127.0.0.1:$port (UDP)" "$data/ventsim.log" || fail "no remote-control listener"
  grep -q "movie capture: file = $tmp/flight.mpg, fps = 25" "$data/ventsim.log" || fail "no movie opened"
  import -window root "$tmp/start.png"
  send 'VIEW 1\nPIC\n'
  sleep 2
  import -window root "$tmp/spot.png"
  changed=$(compare -metric AE -fuzz 5% "$tmp/start.png" "$tmp/spot.png" null: 2>&1 || true)
  echo "remote: VIEW 1 changed $changed pixels"
  awk -v c="$changed" 'BEGIN { exit !(c + 0 > 50000) }' || fail "VIEW 1 did not change the view"
  [ -s "$home/screenshot002.jpg" ] && [ ! -e "$home/screenshot005.jpg" ] || fail "PIC did not take the deleted number 002"
  shot_size=$(identify -format '%w %h' "$home/screenshot002.jpg")
  echo "remote: PIC wrote screenshot002.jpg, $shot_size"
  [ "$shot_size" = "800 600" ] || fail "the screenshot is not the window's 800 x 600"
  grep -q "Screen shot saved" "$data/ventsim.log" || fail "no log line for the screenshot"

  # The prompts are in the screenshots: the quit question over the pause
  # prompt (by PIC, the keys answer the question), then the pause prompt
  # alone again (Ctrl+S).
  xdotool key --window "$window" ctrl+q
  for _ in $(seq 1 100); do grep -q "Asking whether to end the flight" "$data/ventsim.log" && break; sleep 0.1; done
  grep -q "Asking whether to end the flight" "$data/ventsim.log" || fail "Ctrl+Q did not ask"
  send 'PIC\n'
  for _ in $(seq 1 100); do [ -s "$home/screenshot005.jpg" ] && break; sleep 0.1; done
  [ -s "$home/screenshot005.jpg" ] || fail "PIC at the quit question wrote no screenshot005.jpg"
  xdotool key --window "$window" n
  for _ in $(seq 1 100); do grep -q "End of flight cancelled" "$data/ventsim.log" && break; sleep 0.1; done
  grep -q "End of flight cancelled" "$data/ventsim.log" || fail "n did not cancel the quit question"
  xdotool key --window "$window" ctrl+s
  for _ in $(seq 1 100); do [ -s "$home/screenshot006.jpg" ] && break; sleep 0.1; done
  [ -s "$home/screenshot006.jpg" ] || fail "Ctrl+S wrote no screenshot006.jpg"
  [ "$(grep -c "Screen shot saved" "$data/ventsim.log")" -ge 3 ] || fail "no log line for each screenshot"
  # The middle fifth of the window holds the prompt; the top quarter only
  # the held scene.
  part() { convert "$1" -crop "$3" +repage "$tmp/$2"; }
  for n in 002 005 006; do
    part "$home/screenshot$n.jpg" "mid$n.png" 480x120+160+240
    part "$home/screenshot$n.jpg" "top$n.png" 800x150+0+0
  done
  differ() { compare -metric AE -fuzz 10% "$tmp/$1" "$tmp/$2" null: 2>&1 || true; }
  quit_mid=$(differ mid002.png mid005.png) pause_mid=$(differ mid002.png mid006.png) quit_top=$(differ top002.png top005.png)
  echo "remote: middle of the shots: quit question $quit_mid pixels off the pause prompt, pause again $pause_mid; top $quit_top"
  awk -v n="$quit_mid" 'BEGIN { exit !(n + 0 > 300) }' || fail "the quit question is not in the screenshot"
  awk -v n="$pause_mid" 'BEGIN { exit !(n + 0 < 100) }' || fail "the pause prompt did not come back in the screenshot"
  awk -v n="$quit_top" 'BEGIN { exit !(n + 0 < 100) }' || fail "more than the prompt changed"

  # Ten seconds of flight: the next web image (the first came with the
  # flight screen) comes at 10 s of frame time; the movie records while
  # the flight runs.
  images() { grep -c "web output: $tmp/web/live3d.jpg" "$data/ventsim.log" || true; }
  first_images=$(images)
  send 'PAUSE 0\n'
  for _ in $(seq 1 900); do [ "$(images)" -gt "$first_images" ] && break; sleep 0.1; done
  [ "$(images)" -gt "$first_images" ] || fail "no web image within 90 s of flight"
  send 'PAUSE 1\n'
  for _ in $(seq 1 100); do grep -q "Flight paused" "$data/ventsim.log" && break; sleep 0.1; done
  grep -q "Flight resumed" "$data/ventsim.log" || fail "PAUSE 0 did not resume the flight"
  [ "$(grep -c "Flight paused" "$data/ventsim.log")" -ge 1 ] || fail "PAUSE 1 did not hold the flight"
  # Held: no more frames reach the movie.
  sleep 1
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  for _ in $(seq 1 50); do [ -f "$tmp/vt_gui.args" ] && break; sleep 0.1; done
  [ "$(cat "$tmp/vt_gui.args" 2>/dev/null)" = "-a" ] || fail "the launcher was not started with -a"
  [ -s "$data/log/lastflight.igc" ] || fail "no lastflight.igc after QUIT"
  kill "$watch_pid" 2>/dev/null || true

  # The web image, its lock made before and taken away after the write.
  [ -s "$tmp/web/live3d.jpg" ] && [ ! -e "$tmp/web/live3d.jpg.lock" ] || fail "no live3d.jpg, or its lock left behind"
  [ "$(identify -format '%w %h' "$tmp/web/live3d.jpg")" = "800 600" ] || fail "live3d.jpg is not the window's size"
  order=$(grep -E '^(CREATE|CLOSE_WRITE,CLOSE|DELETE) live3d\.jpg(\.lock)?$' "$tmp/web.events" | grep -v '^CLOSE_WRITE,CLOSE live3d.jpg.lock' |
    awk '{ printf "%s%s ", $1, ($2 ~ /lock$/ ? "(lock)" : "") }')
  echo "remote: web directory events: $order"
  case "$order" in
    "CREATE(lock) CREATE CLOSE_WRITE,CLOSE DELETE(lock) "*) ;;
    *) fail "live3d.jpg was not written inside the life of its lock" ;;
  esac

  # The movie: 640 x 600, every frame of the flying stretch and none of the
  # held ones, 25 to a second of flight. The flight flew from "PAUSE 0"
  # until "PAUSE 1", at least the 10 s the web image needs.
  read -r frames width height < <(ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=nb_read_frames,width,height -of csv=p=0 "$tmp/flight.mpg" | awk -F, '{ print $3, $1, $2 }')
  logged=$(sed -n 's/.*movie capture: \([0-9]*\) frames written.*/\1/p' "$data/ventsim.log")
  echo "remote: movie of $frames frames ($width x $height), $logged written by the simulator"
  [ "$width" = 640 ] && [ "$height" = 600 ] || fail "the movie is not 640 x 600"
  [ "$frames" = "$logged" ] || fail "ffprobe counts other frames than were written"
  [ "$frames" -ge 250 ] && [ "$frames" -le 400 ] || fail "not 25 frames to each second of flight"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  echo "remote: view, screenshots, prompts, web image and movie; pause and quit by UDP lines"
  exit 0
fi

if [ "$what" = overlays ]; then
  sim_limit=90
  remote_control_on
  start_sim -stn=demo.stn
  send 'PAUSE 0\nSRT 8\n'
  sleep 16
  # A busy machine draws slowly: the pause and the resumption are read
  # from the log, not timed.
  paused=$(grep -c "Flight paused" "$data/ventsim.log" || true)
  send 'PAUSE 1\nVIEW 1\nPANH 150\nPANV -15\n'
  log_grows "Flight paused" "$paused" 30 || fail "PAUSE 1 did not pause the flight"
  sleep 3
  import -window root "$tmp/plain.png"
  xdotool key --window "$window" l
  sleep 0.5
  xdotool key --window "$window" shift+l
  sleep 2
  import -window root "$tmp/overlays.png"
  # The label sits on the glider, under the pause prompt: seen in flight.
  resumed=$(grep -c "Flight resumed" "$data/ventsim.log" || true)
  send 'PAUSE 0\nSRT 1\n'
  log_grows "Flight resumed" "$resumed" 30 || fail "PAUSE 0 did not resume the flight"
  sleep 1.5
  import -window root "$tmp/running.png"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the flight"
  window_geometry
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  changed=$(compare -metric AE -fuzz 8% "$tmp/plain.png" "$tmp/overlays.png" null: 2>&1 || true)
  # The ribbon's green band, and the label's yellow stripe on the glider
  # in the middle of the window.
  count() { convert "$1" -fx "$2 ? 1 : 0" -format '%[fx:int(mean * w * h + 0.5)]' info:; }
  middle() { convert "$1" -crop "400x200+$((wx + ww / 2 - 200))+$((wy + wh / 2 - 100))" +repage "$tmp/$2"; }
  middle "$tmp/plain.png" plain-middle.png
  middle "$tmp/running.png" running-middle.png
  green_test='(g > 0.5 && r < 0.35 && b < 0.35)' yellow_test='(r > 0.8 && g > 0.7 && b < 0.25)'
  green0=$(count "$tmp/plain.png" "$green_test") green=$(count "$tmp/overlays.png" "$green_test")
  yellow0=$(count "$tmp/plain-middle.png" "$yellow_test") yellow=$(count "$tmp/running-middle.png" "$yellow_test")
  echo "overlays: $changed pixels changed by the keys; ribbon green $green0 -> $green; label yellow $yellow0 -> $yellow"
  awk -v c="$changed" 'BEGIN { exit !(c + 0 > 300) }' || fail "the keys changed nothing"
  [ "$green" -gt $((green0 + 100)) ] || fail "no green track ribbon in the view"
  [ "$yellow" -gt $((yellow0 + 30)) ] || fail "no label on the glider"
  exit 0
fi

if [ "$what" = map ]; then
  remote_control_on
  start_sim -stn=demo.stn
  grep -q "Airspace: 1 file(s), 4 airspace(s)" "$data/ventsim.log" || fail "the demo airspace was not read"
  send 'PAUSE 0\nSRT 8\n'
  sleep 5
  send 'PAUSE 1\n'
  sleep 1.5
  window_geometry
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
  import -window root "$tmp/flight.png"
  # A key sent again while the log does not show what it leads to.
  key_until() {
    local key=$1 line=$2 before
    before=$(grep -c "$line" "$data/ventsim.log" || true)
    for _ in 1 2 3; do
      xdotool key --window "$window" "$key"
      for _ in $(seq 1 30); do
        [ "$(grep -c "$line" "$data/ventsim.log" || true)" -gt "$before" ] && { sleep 1.5; return 0; }
        sleep 0.1
      done
    done
    fail "the $key key did not lead to \"$line\""
  }
  key_until m "Moving map shown"
  import -window root "$tmp/map.png"
  # The readout bar follows the pointer.
  xdotool mousemove --window "$window" $((ww / 4)) $((wh / 4))
  sleep 1.5
  import -window root "$tmp/pointer.png"
  # Without the task line, then without the label (mode 1 -> 2 -> 0).
  xdotool key --window "$window" ctrl+d
  sleep 1.5
  import -window root "$tmp/notask.png"
  xdotool key --window "$window" l
  sleep 0.5
  xdotool key --window "$window" l
  sleep 1.5
  import -window root "$tmp/nolabel.png"
  # Zoomed in eight times about the glider: its short track shows.
  xdotool key --window "$window" space plus plus plus
  sleep 1.5
  import -window root "$tmp/zoomed.png"
  key_until m "Moving map left"
  import -window root "$tmp/back.png"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended on the map"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  crop() { convert "$1" -crop "${ww}x$4+$wx+$((wy + $3))" +repage "$tmp/$2"; }
  for shot in flight map pointer notask nolabel zoomed back; do crop "$tmp/$shot.png" "w-$shot.png" 0 "$wh"; done
  crop "$tmp/map.png" bar-map.png $((wh - 40)) 40
  crop "$tmp/pointer.png" bar-pointer.png $((wh - 40)) 40
  differ() { compare -metric AE -fuzz 8% "$tmp/$1" "$tmp/$2" null: 2>&1 || true; }
  count() { convert "$tmp/$1" -fx "$2 ? 1 : 0" -format '%[fx:int(mean * w * h + 0.5)]' info:; }
  map_flight=$(differ w-map.png w-flight.png) back_flight=$(differ w-back.png w-flight.png)
  bar=$(differ bar-map.png bar-pointer.png)
  task=$(differ w-pointer.png w-notask.png) label=$(differ w-notask.png w-nolabel.png)
  red=$(count w-map.png '(r > 0.45 && g < 0.3 && b < 0.3)') red0=$(count w-flight.png '(r > 0.45 && g < 0.3 && b < 0.3)')
  blue=$(count w-map.png '(b > 0.7 && r < 0.3 && g < 0.3)')
  green=$(count w-zoomed.png '(g > 0.7 && r < 0.35 && b < 0.35)')
  # The HUD's pause notice over the map: a blue box across the middle.
  convert "$tmp/w-map.png" -crop 180x24+$((ww / 2 - 90))+$((wh / 2 - 12)) +repage "$tmp/middle-map.png"
  hud=$(count middle-map.png '(b > r + 0.2 && b > g + 0.15)')
  echo "map: differs from the flight view in $map_flight pixels, back $back_flight; readout $bar;" \
    "task $task, label $label; red $red (flight $red0), blue $blue, green $green, HUD notice $hud"
  awk -v n="$map_flight" -v a="$((ww * wh / 4))" 'BEGIN { exit !(n + 0 > a) }' || fail "the map looks like the flight view"
  awk -v n="$back_flight" -v m="$map_flight" 'BEGIN { exit !(n + 0 < m / 4) }' || fail "m did not return to the flight view"
  awk -v n="$bar" 'BEGIN { exit !(n + 0 > 20) }' || fail "the readout did not follow the pointer"
  awk -v n="$task" 'BEGIN { exit !(n + 0 > 100) }' || fail "no task on the map"
  awk -v n="$label" 'BEGIN { exit !(n + 0 > 100) }' || fail "no label on the map"
  [ "$red" -gt $((red0 + 1000)) ] || fail "no filled control zone on the map"
  [ "$blue" -gt 200 ] || fail "no restricted zones on the map"
  [ "$green" -gt 10 ] || fail "no track on the map"
  [ "$hud" -gt 2000 ] || fail "no HUD notice over the map"
  echo "map: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = multiplayer ]; then
  sim_limit=90
  port=$(free_udp_port)
  mkdir -p "$data/servers"
  printf 'terrainId = demo\nmp_server_port = %d\n' "$port" >"$data/servers/e2e.stn"
  timeout -s KILL 150 "$build/tree/bin/vtserver" -datadir="$data" -stn=e2e.stn >"$tmp/server.out" 2>&1 &
  extra_pids="$extra_pids $!"
  for _ in $(seq 1 300); do grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null && break; sleep 0.2; done
  grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null || { cat "$tmp/server.out" >&2; fail "vtserver did not start"; }
  # The pilot's login, as the launcher does it (the same data directory,
  # so the same machine identifier), writes the situation's
  # multiplayer keys; a second pilot flies circles and says hello.
  mkdir -p "$tmp/robot"
  cp "$root/data/situation/demo.stn" "$data/situation/mp.stn"
  "$build/tree/bin/vt_mpbot" -datadir="$data" -port="$port" -nick=e2epilot -stn="$data/situation/mp.stn" login \
    >"$tmp/login.out" 2>&1 || { cat "$tmp/login.out" >&2; fail "the pilot's login was refused"; }
  start_sim -stn=mp.stn
  grep -q "Connection OK, player ID" "$data/ventsim.log" || fail "ventsim did not join the server"
  timeout 60 "$build/tree/bin/vt_mpbot" -datadir="$tmp/robot" -port="$port" -nick=robot -duration=20 -aerotow=8 \
    -chat=3:hello-glider -record="$tmp/robot.txt" fly >"$tmp/robot.out" 2>&1 &
  robot=$!
  extra_pids="$extra_pids $robot"
  for _ in $(seq 1 300); do grep -q "Player robot joined" "$data/ventsim.log" && break; sleep 0.1; done
  grep -q "Player robot joined" "$data/ventsim.log" || {
    grep -E "Player|Multiplayer|CONNECT|Connection|Loader|aircraft init|refused|VskClient" "$data/ventsim.log" >&2
    cat "$tmp/robot.out" >&2
    fail "the second pilot's glider never joined the flight"
  }
  xdotool key --window "$window" Return
  sleep 1
  xdotool type --window "$window" --delay 60 "hi robot"
  xdotool key --window "$window" Return
  wait "$robot" || { cat "$tmp/robot.out" >&2; fail "the second pilot's flight failed"; }
  for _ in $(seq 1 100); do grep -q "AIRCRAFT_DISCONNECT: robot" "$data/ventsim.log" && break; sleep 0.1; done
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the shared flight"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$data/ventsim.log" "$data/vtserver.log" "$tmp/robot.txt" "$VT_E2E_SHOTS"/; fi
  grep -q "CHAT_MSG player=[0-9]* text=hi robot" "$tmp/robot.txt" || { cat "$tmp/robot.txt" >&2; fail "the chat line never reached the second pilot"; }
  grep -q "AIRCRAFT_DISCONNECT: robot" "$data/ventsim.log" || fail "the second pilot's logout was not seen"
  grep -q "Player robot is on aerotow" "$data/ventsim.log" || fail "the second pilot's tug never came"
  grep -q "TOWPLANE_INACTIVE: robot" "$data/ventsim.log" || fail "the second pilot's tug never left"
  echo "multiplayer: joined, saw the second pilot join on aerotow, its tug leave and itself leave; chat reached it"
  exit 0
fi

if [ "$what" = multiplayer-pair ]; then
  # Two simulators under one X server, small windows side by side, each
  # driven through its own remote-control port.
  port=$(free_udp_port)
  mkdir -p "$data/servers"
  printf 'terrainId = demo\nmp_server_port = %d\n' "$port" >"$data/servers/e2e.stn"
  timeout -s KILL 300 "$build/tree/bin/vtserver" -datadir="$data" -stn=e2e.stn >"$tmp/server.out" 2>&1 &
  extra_pids="$extra_pids $!"
  for _ in $(seq 1 300); do grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null && break; sleep 0.2; done
  grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null || { cat "$tmp/server.out" >&2; fail "vtserver did not start"; }
  data_a="$data" data_b="$tmp/data-b"
  "$root/tools/flight-data.sh" "$build" "$data_b"
  # Each pilot: options with its remote port and a 400 x 480 window (the
  # glider in its middle stays clear of the chat box at the bottom), the
  # demo situation (the second 1.6 km west of the first, so a view of one
  # glider never holds the other), logged in by vt_mpbot as the launcher
  # does, from its own data directory (its own machine identifier).
  pair_setup() {  # data directory, nick, longitude
    local d=$1 rc
    rc=$(free_udp_port)
    rm -f "$d/options.dat"
    sed -e 's/^use_remote_control .*/use_remote_control  = true/' -e "s/^remote_control_port .*/remote_control_port = $rc/" \
      -e 's/^screen_width .*/screen_width = 400/' -e 's/^screen_height .*/screen_height = 480/' \
      "$root/data/options.dat" >"$d/options.dat"
    echo "$rc" >"$d/remote.port"
    sed -e "s/^longitude = .*/longitude = $3/" "$root/data/situation/demo.stn" >"$d/situation/mp.stn"
    "$build/tree/bin/vt_mpbot" -datadir="$d" -port="$port" -nick="$2" -stn="$d/situation/mp.stn" login \
      >"$d/login.out" 2>&1 || { cat "$d/login.out" >&2; fail "$2's login was refused"; }
  }
  pair_setup "$data_a" anna 5.9
  pair_setup "$data_b" bert 5.88
  to() { printf '%b' "$2" >"/dev/udp/127.0.0.1/$(cat "$1/remote.port")"; }
  # Waits (bounded, seconds) for a line of a simulator's log.
  log_has() {  # data directory, extended regular expression, seconds
    for _ in $(seq 1 $(($3 * 10))); do
      grep -qE -- "$2" "$1/ventsim.log" 2>/dev/null && return 0
      sleep 0.1
    done
    return 1
  }
  pair_fail() {
    echo "--- last lines of the second simulator's log" >&2
    tail -n 30 "$data_b/ventsim.log" >&2 || true
    fail "$@"
  }
  # Starts one simulator and finds its window (the one not there before);
  # the window goes to x on the screen's top row.
  pair_start() {  # data directory, x; sets pair_pid, pair_window
    local d=$1 before w
    before=$(xdotool search --onlyvisible --name '^Ventara$' 2>/dev/null || true)
    timeout -s KILL 240 "$ventsim" -datadir="$d" -stn=mp.stn >"$d/ventsim.out" 2>&1 &
    pair_pid=$!
    extra_pids="$extra_pids $pair_pid"
    for _ in $(seq 1 1200); do
      grep -q "Enter flight mode" "$d/ventsim.log" 2>/dev/null && break
      kill -0 "$pair_pid" 2>/dev/null || { cat "$d/ventsim.out" >&2; pair_fail "a simulator ended during its start-up"; }
      sleep 0.1
    done
    grep -q "Enter flight mode" "$d/ventsim.log" 2>/dev/null || pair_fail "no flight screen within 120 s"
    grep -q "Connection OK, player ID" "$d/ventsim.log" || pair_fail "a simulator did not join the server"
    pair_window=""
    for _ in $(seq 1 300); do
      for w in $(xdotool search --onlyvisible --name '^Ventara$' 2>/dev/null || true); do
        echo "$before" | grep -qx "$w" || pair_window=$w
      done
      [ -n "$pair_window" ] && break
      sleep 0.1
    done
    [ -n "$pair_window" ] || pair_fail "no window of the new simulator"
    xdotool windowmove "$pair_window" "$2" 0
  }
  # Each glider held level by the autopilot from its start (in a shared
  # flight the pause key does that).
  pair_start "$data_a" 0
  pid_a=$pair_pid win_a=$pair_window
  echo "multiplayer-pair: anna's simulator flying after $SECONDS s"
  to "$data_a" 'PAUSE 1\n'
  pair_start "$data_b" 512
  pid_b=$pair_pid win_b=$pair_window
  echo "multiplayer-pair: bert's simulator flying after $SECONDS s"
  to "$data_b" 'PAUSE 1\n'

  log_has "$data_a" "Player bert joined" 90 || pair_fail "anna's simulator never took bert's glider in"
  log_has "$data_b" "Player anna joined" 90 || pair_fail "bert's simulator never took anna's glider in"
  # Each looks at the other's glider (the second aircraft of its list) from
  # behind.
  for d in "$data_a" "$data_b"; do to "$d" 'AC 2\nVIEW 1\n'; done
  # Whitish pixels (the gliders' paint in the sun) in the middle of a
  # simulator's window: the glider the spot view keeps there.
  glider_pixels() {  # shot, window
    local geom x y w h
    geom=$(xdotool getwindowgeometry --shell "$2")
    x=$(echo "$geom" | sed -n 's/^X=//p'); y=$(echo "$geom" | sed -n 's/^Y=//p')
    w=$(echo "$geom" | sed -n 's/^WIDTH=//p'); h=$(echo "$geom" | sed -n 's/^HEIGHT=//p')
    convert "$1" -crop "$((w / 2))x$((h / 2))+$((x + w / 4))+$((y + h / 4))" +repage \
      -fuzz 20% -fill white -opaque "rgb(242,242,237)" -fill black +opaque white \
      -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  seen_a=0 seen_b=0
  # Shots for at most 90 s, while both simulators run.
  until=$(($(date +%s) + 90))
  while [ "$(date +%s)" -lt "$until" ]; do
    kill -0 "$pid_a" 2>/dev/null && kill -0 "$pid_b" 2>/dev/null || pair_fail "a simulator ended in the shared flight"
    sleep 0.5
    import -window root "$tmp/pair.png"
    seen_a=$(glider_pixels "$tmp/pair.png" "$win_a")
    seen_b=$(glider_pixels "$tmp/pair.png" "$win_b")
    [ "$seen_a" -ge "${pair_glider_min:-150}" ] && [ "$seen_b" -ge "${pair_glider_min:-150}" ] && break
  done
  cp "$tmp/pair.png" "$tmp/pair-seen.png"
  echo "multiplayer-pair: the other's glider in the middle of each window: $seen_a and $seen_b pixels ($SECONDS s)"
  [ "$seen_a" -ge "${pair_glider_min:-150}" ] || pair_fail "anna's window does not show bert's glider ($seen_a pixels)"
  [ "$seen_b" -ge "${pair_glider_min:-150}" ] || pair_fail "bert's window does not show anna's glider ($seen_b pixels)"
  # Chat both ways, each line said once: it must arrive. (The remote
  # command keeps the blank after CHAT.)
  say() {  # speaker's data directory, text, listener's data directory, expected line
    to "$1" "CHAT $2\n"
    log_has "$3" "$4" 30
  }
  say "$data_a" "hello bert" "$data_b" "Chat line: <anna> +hello bert" || pair_fail "anna's chat never reached bert"
  say "$data_b" "hi anna" "$data_a" "Chat line: <bert> +hi anna" || pair_fail "bert's chat never reached anna"
  # bert quits while anna still looks at his glider: she sees him log off
  # and flies on without him.
  to "$data_b" 'QUIT\n'
  for _ in $(seq 1 600); do kill -0 "$pid_b" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid_b" 2>/dev/null && pair_fail "bert's simulator did not end within 60 s of QUIT"
  wait "$pid_b" || pair_fail "bert's simulator ended with status $?"
  log_has "$data_a" "Chat line: <system> bert has logged off" 30 || pair_fail "anna never saw bert log off"
  # Two more drawing-rate lines: frames ran after he left.
  rates=$(grep -c "Drawing rate" "$data_a/ventsim.log" || true)
  for _ in $(seq 1 300); do
    [ "$(grep -c "Drawing rate" "$data_a/ventsim.log" || true)" -ge $((rates + 2)) ] && break
    kill -0 "$pid_a" 2>/dev/null || pair_fail "anna's simulator ended after bert left the glider she viewed"
    sleep 0.1
  done
  to "$data_a" 'QUIT\n'
  for _ in $(seq 1 600); do kill -0 "$pid_a" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid_a" 2>/dev/null && pair_fail "anna's simulator did not end within 60 s of QUIT"
  wait "$pid_a" || pair_fail "anna's simulator ended with status $?"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then
    mkdir -p "$VT_E2E_SHOTS" && cp "$tmp/pair-seen.png" "$VT_E2E_SHOTS"/
    cp "$data_a/ventsim.log" "$VT_E2E_SHOTS/anna.log"; cp "$data_b/ventsim.log" "$VT_E2E_SHOTS/bert.log"
  fi
  echo "multiplayer-pair: each saw the other's glider, chat went both ways, bert's logoff reached anna"
  exit 0
fi

if [ "$what" = windows ]; then
  sim_limit=55
  cp "$root/data/situation/demo.stn" "$data/situation/chat.stn"
  echo "mp_nick = e2epilot" >>"$data/situation/chat.stn"
  start_sim -stn=chat.stn
  window_geometry
  # The options' screen is the window: the help window 400 x 300 in its
  # middle, its text 5 in from the left, tab columns 75 apart, from 24
  # below its top; the chat 400 x 150 with its lowest row's baseline 66 up.
  hl=$((ww / 2 - 200)) ht=$((wh / 2 - 150))
  # Pixels of a region (window x, y, width, height) passing an fx test.
  count() {
    convert "$1" -crop "$4x$5+$((wx + $2))+$((wy + $3))" +repage -fx "$6 ? 1 : 0" \
      -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  white="(r > 0.7 && g > 0.7 && b > 0.7)"
  import -window root "$tmp/before.png"
  xdotool key --window "$window" F1
  sleep 2
  import -window root "$tmp/help.png"
  # Ink where the second column starts, little just before it.
  col1=$(count "$tmp/help.png" $((hl + 80)) $((ht + 24)) 6 270 "$white")
  gap=$(count "$tmp/help.png" $((hl + 72)) $((ht + 24)) 6 270 "$white")
  col0=$(count "$tmp/help.png" $((hl + 5)) $((ht + 24)) 6 270 "$white")
  echo "help: $col0 white pixels at the first column's start, $gap before the second, $col1 at its start"
  [ "$col0" -gt 30 ] && [ "$col1" -gt 30 ] && [ "$col1" -gt $((3 * gap)) ] || fail "no tab columns in the help window"
  # The close square in the top-right corner.
  xdotool mousemove --window "$window" $((hl + 400 - 8)) $((ht + 8)) click 1
  sleep 1.5
  import -window root "$tmp/closed.png"
  # The paused view as it was before F1.
  region() { convert "$1" -crop "400x300+$((wx + hl))+$((wy + ht))" +repage "$tmp/$2"; }
  region "$tmp/before.png" before-help.png
  region "$tmp/help.png" open-help.png
  region "$tmp/closed.png" closed-help.png
  open=$(compare -metric AE -fuzz 5% "$tmp/before-help.png" "$tmp/open-help.png" null: 2>&1 || true)
  left=$(compare -metric AE -fuzz 5% "$tmp/before-help.png" "$tmp/closed-help.png" null: 2>&1 || true)
  echo "help: $open pixels differ from the view before F1 while open, $left once closed"
  awk -v o="$open" -v l="$left" 'BEGIN { exit !(o + 0 > 60000 && l + 0 < 600) }' || fail "the help window did not close"

  xdotool key --window "$window" Return
  sleep 1
  xdotool type --window "$window" --delay 60 "hello glider"
  xdotool key --window "$window" Return
  sleep 1
  import -window root "$tmp/chat.png"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended in the chat"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  # The row: yellow stamp and sender from its left end, white text after.
  # The yellow's extent: "hh:mm:ss", 5, "<e2epilot>" (about 100 pixels;
  # an empty nick would give about 60).
  row_y=$((wh - 66 - 14)) cl=$((wx + ww / 2 - 200 + 5))
  read -r ylo yhi < <(convert "$tmp/chat.png" -crop "300x18+$cl+$((wy + row_y))" +repage -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 && $3 > 130 && $4 > 130 && $5 < $3 - 60 { if (lo == "" || $1 < lo) lo = $1; if ($1 > hi) hi = $1 }
      END { print (lo == "" ? -1 : lo), (hi == "" ? -1 : hi) }')
  # The text is white at the pop-up's 0.8 over the blue: light grey.
  text=$(count "$tmp/chat.png" $((ww / 2 - 200 + 5 + yhi + 4)) "$row_y" 100 18 "(r > 0.6 && g > 0.6 && b > 0.6)")
  echo "chat: yellow from $ylo to $yhi, $text white pixels after it"
  [ "$ylo" -ge 0 ] && [ "$ylo" -le 3 ] || fail "no stamp at the chat row's start"
  [ "$yhi" -ge 85 ] && [ "$yhi" -le 140 ] || fail "the stamp and <e2epilot> do not span the yellow part"
  [ "$text" -gt 30 ] || fail "no text after the sender"
  echo "windows: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = hud ]; then
  sim_limit=55
  start_sim -stn=demo.stn
  window_geometry
  key_until F3 "View: spot"
  xdotool key --window "$window" p
  sleep 4
  xdotool key --window "$window" p
  sleep 1.5
  # The key, again when the log does not show the mode it leads to.
  hud_key() {
    local before
    before=$(grep -c "HUD mode $1" "$data/ventsim.log" || true)
    for _ in 1 2 3; do
      xdotool key --window "$window" h
      for _ in $(seq 1 30); do
        [ "$(grep -c "HUD mode $1" "$data/ventsim.log" || true)" -gt "$before" ] && { sleep 1; return 0; }
        sleep 0.1
      done
    done
    fail "the hud_mode key did not reach mode $1"
  }
  import -window root "$tmp/mode1.png"
  hud_key 2
  import -window root "$tmp/mode2.png"
  hud_key 0
  import -window root "$tmp/mode0.png"
  hud_key 1
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended while the HUD was switched"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  # Strips of the window: the top 60 rows (flight data, navigation line)
  # and the bottom 30 (the info bar).
  strip() { convert "$1" -crop "${ww}x$3+$wx+$((wy + $2))" +repage "$tmp/$4"; }
  for m in 0 1 2; do
    strip "$tmp/mode$m.png" 0 60 "top$m.png"
    strip "$tmp/mode$m.png" $((wh - 30)) 30 "bottom$m.png"
  done
  differ() { compare -metric AE -fuzz 8% "$tmp/$1" "$tmp/$2" null: 2>&1 || true; }
  top12=$(differ top1.png top2.png) bottom12=$(differ bottom1.png bottom2.png)
  top02=$(differ top0.png top2.png) top01=$(differ top0.png top1.png) bottom02=$(differ bottom0.png bottom2.png)
  echo "hud: modes 1 and 2 differ in $top12 pixels at the top, $bottom12 at the bottom;" \
    "mode 0 from 1 at the top $top01, from 2 at the top $top02, at the bottom $bottom02"
  awk -v n="$top12" 'BEGIN { exit !(n + 0 > 300) }' || fail "modes 1 and 2 look alike at the top"
  awk -v n="$bottom12" -v a="$((ww * 30 / 2))" 'BEGIN { exit !(n + 0 > a) }' || fail "modes 1 and 2 look alike at the bottom"
  awk -v n="$top01" 'BEGIN { exit !(n + 0 > 300) }' || fail "mode 0 shows the flight data"
  awk -v n="$top02" 'BEGIN { exit !(n + 0 < 100) }' || fail "mode 0 shows something at the top"
  awk -v n="$bottom02" -v a="$((ww * 30 / 2))" 'BEGIN { exit !(n + 0 > a) }' || fail "mode 0 shows the info bar"
  # The info bar is blue over the scene; mode 0's bottom is the scene. (The
  # window is gone by now: its geometry is the one read at the start.)
  blue() {
    convert "$tmp/$1" -crop "$((ww * 2 / 5))x12+$((ww * 3 / 10))+16" +repage -resize 1x1\! -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\3/p'
  }
  b2=$(blue bottom2.png) b0=$(blue bottom0.png)
  echo "hud: blue at the bottom $b2 in mode 2, $b0 in mode 0"
  awk -v a="$b2" -v b="$b0" 'BEGIN { exit !(a > b + 40) }' || fail "no blue info bar in mode 2"
  echo "hud: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = traffic ]; then
  sim_limit=90
  remote_control_on
  web="$tmp/web"
  mkdir -p "$web"
  sed -i -e 's/^web_output .*/web_output = true/' -e 's/^web_output_interval .*/web_output_interval = 1/' \
    "$data/options.dat"
  echo "web_image_path = $web/live.jpg" >>"$data/options.dat"
  start_sim -stn=traffic.stn
  joined=$(grep -c "Other flight added" "$data/ventsim.log" || true)
  for who in "AI A1" "AI B2" "IGC R1" "IGC R2"; do
    grep -q "Other flight added: $who " "$data/ventsim.log" || fail "$who did not join"
  done
  # Waits (bounded, 30 s) for a file to appear.
  wait_file() {
    for _ in $(seq 1 300); do [ -s "$1" ] && return 0; kill -0 "$sim_pid" 2>/dev/null || return 1; sleep 0.1; done
    return 1
  }
  # A shot once two in a row agree: the frame has settled.
  settled_shot() {
    import -window root "$1"
    for _ in $(seq 1 20); do
      sleep 0.5
      import -window root "$tmp/again.png"
      if [ "$(compare -metric AE "$1" "$tmp/again.png" null: 2>&1 || true)" = 0 ]; then return; fi
      mv "$tmp/again.png" "$1"
    done
  }
  # Waits (bounded, 20 s) for the nth log line with that text.
  wait_log() {
    for _ in $(seq 1 200); do
      [ "$(grep -c "$1" "$data/ventsim.log" 2>/dev/null || true)" -ge "$2" ] && return 0
      sleep 0.1
    done
    return 1
  }
  # A moment of flight places the labels, then the spot view, held.
  send 'PAUSE 0\n'
  wait_log "Flight resumed" 1 || fail "the flight did not start"
  sleep 1
  send 'PAUSE 1\nVIEW 1\n'
  wait_log "Flight paused" 1 || fail "the flight was not held"
  settled_shot "$tmp/plain.png"
  xdotool key --window "$window" l
  settled_shot "$tmp/labels.png"
  window_geometry
  # The labels: separate patches of change between the two shots.
  compare -fuzz 8% "$tmp/plain.png" "$tmp/labels.png" -compose src -highlight-color white -lowlight-color black \
    "$tmp/label-diff.png" 2>/dev/null || true
  patches=$(convert "$tmp/label-diff.png" -colorspace gray -threshold 50% -morphology dilate disk:6 \
    -define connected-components:verbose=true -define connected-components:area-threshold=20 \
    -connected-components 8 null: 2>/dev/null | awk 'NR > 1 && / gray\(255\)| srgb\(255,255,255\)/ { n++ } END { print n + 0 }')
  echo "traffic: $joined flights joined, $patches label patches"
  [ "$patches" -ge 3 ] || fail "labels of fewer than three aircraft seen ($patches)"

  # The results table: its key, the log line, the standings web image.
  wait_file "$web/live3d.jpg" || fail "no web image of the flight"
  rm -f "$web/live3d.jpg" "$web/livestandings.jpg"
  xdotool key --window "$window" o
  wait_file "$web/livestandings.jpg" || fail "no standings.jpg while the results are open"
  grep -q "Results menu opened" "$data/ventsim.log" || fail "no results menu"
  settled_shot "$tmp/results.png"
  middle() { convert "$1" -crop "600x300+$((wx + ww / 2 - 300))+$((wy + wh / 2 - 150))" +repage "$tmp/$2"; }
  middle "$tmp/labels.png" labels-middle.png
  middle "$tmp/results.png" results-middle.png
  table=$(compare -metric AE -fuzz 8% "$tmp/labels-middle.png" "$tmp/results-middle.png" null: 2>&1 || true)
  echo "traffic: the table changed $table pixels of the middle"
  awk -v c="$table" 'BEGIN { exit !(c + 0 > 20000) }' || fail "no results table in the middle of the window"
  [ ! -f "$web/live3d.jpg" ] || fail "3d.jpg written while the results are open"
  xdotool key --window "$window" o
  send 'PAUSE 0\n'
  wait_file "$web/live3d.jpg" || fail "no 3d.jpg once the results are closed"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$web"/*.jpg "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  echo "traffic: ok"
  exit 0
fi

if [ "$what" = replay ]; then
  # The viewer (vt_replay) instead of the simulator, on two flights of our
  # IGC maker named on its command line; the situation gives the scenery.
  ventsim="$build/tree/bin/vt_replay"
  sim_limit=240
  remote_control_on
  "$build/tree/bin/vt_igcgen" -out="$tmp/one.igc" -lat=44.2 -lon=5.9 -elev=540 -start=43200 -heading=5 -climbs=4 \
    -pilot="Ida Replay" -type="LS 8" -comp=R1 >/dev/null
  "$build/tree/bin/vt_igcgen" -out="$tmp/two.igc" -lat=44.2 -lon=5.9 -elev=540 -start=43260 -heading=355 -climbs=3 -left \
    -pilot="Ole Replay" -type="Std Cirrus" -comp=R2 >/dev/null
  start_sim -stn=demo.stn "$tmp/one.igc" "$tmp/two.igc"
  [ "$(grep -c "Replaying " "$data/ventsim.log" || true)" = 2 ] || fail "the two IGC files are not both replayed"
  grep -q "Replay viewer: 2 aircraft" "$data/ventsim.log" || fail "the viewer does not hold just the two replays"
  # Waits (bounded, 20 s) for the nth log line with that text.
  wait_log() {
    for _ in $(seq 1 200); do
      [ "$(grep -c "$1" "$data/ventsim.log" 2>/dev/null || true)" -ge "$2" ] && return 0
      kill -0 "$sim_pid" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  # A shot once two in a row agree: the frame has settled.
  settled_shot() {
    import -window root "$1"
    for _ in $(seq 1 20); do
      sleep 0.5
      import -window root "$tmp/again.png"
      if [ "$(compare -metric AE "$1" "$tmp/again.png" null: 2>&1 || true)" = 0 ]; then return; fi
      mv "$tmp/again.png" "$1"
    done
  }
  # Held replays redraw but do not move: each jump is stepped by a frame
  # before the pause holds it for the shot.
  hold() {
    local n=$1
    send 'PAUSE 1\n'
    wait_log "Flight paused" "$n" || fail "the replay was not held"
  }
  window_geometry
  # Half an hour on by the remote-control port: both gliders in the air.
  send 'VIEW 1\nOFS 1800\n'
  wait_log "Replay time moved by +1800 s" 1 || fail "OFS 1800 did not move the replay"
  # Lines run after the frame's step: the pause comes a frame later.
  hold 1
  settled_shot "$tmp/later.png"
  # The slider dragged to its start by the pointer, as a user does: both
  # gliders back on the field. The slider runs along the controls, 85
  # pixels above the window's bottom edge, 360 pixels long.
  send 'PAUSE 0\n'
  wait_log "Flight resumed" 2 || fail "the replay did not run again"
  sy=$((wh - 85))
  xdotool mousemove --window "$window" $((ww / 2)) "$sy"
  sleep 0.3
  xdotool mousedown 1
  for x in $((ww / 2 - 60)) $((ww / 2 - 120)) $((ww / 2 - 240)); do
    xdotool mousemove --window "$window" "$x" "$sy"
    sleep 0.1
  done
  xdotool mouseup 1
  wait_log "Replay time set to" 1 || fail "the slider drag did not set the replay time"
  set_to=$(grep "Replay time set to" "$data/ventsim.log" | tail -n1 | sed 's/.*set to \([0-9]*\) s.*/\1/')
  echo "replay: the slider set the replay time to $set_to s"
  [ "$set_to" -lt 44000 ] || fail "the slider did not go back to the start ($set_to s)"
  hold 2
  settled_shot "$tmp/start.png"
  changed=$(compare -metric AE -fuzz 5% "$tmp/later.png" "$tmp/start.png" null: 2>&1 || true)
  echo "replay: $changed pixels differ between the two replay times"
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 10000) }' || fail "the view did not change with the replay time"
  # The knob moved along the slider: the strip of the controls differs.
  strip() { convert "$1" -crop "380x30+$((wx + ww / 2 - 190))+$((wy + wh - 100))" +repage "$tmp/$2"; }
  strip "$tmp/later.png" later-strip.png
  strip "$tmp/start.png" start-strip.png
  knob=$(compare -metric AE -fuzz 5% "$tmp/later-strip.png" "$tmp/start-strip.png" null: 2>&1 || true)
  echo "replay: $knob pixels of the slider differ"
  awk -v n="$knob" 'BEGIN { exit !(n + 0 > 50) }' || fail "the slider's knob did not move"
  send 'QUIT\n'
  wait_sim || fail "vt_replay ended with status $? after QUIT"
  [ ! -f "$tmp/vt_gui.args" ] || fail "the viewer started the launcher"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  echo "replay: ok"
  exit 0
fi

if [ "$what" = menus ]; then
  sim_limit=60
  start_sim -stn=demo.stn
  window_geometry
  shot() { import -window root "$tmp/$1.png"; }
  # The bar's strip (the top 30 rows, right of the buttons) against the
  # rows below it: the strip's translucent blue takes most of the red and
  # green away. Prints the ratio of r + g, strip over below.
  strip_ratio() {
    local a b
    a=$(convert "$tmp/$1.png" -crop "$((ww / 2))x24+$((wx + ww / 3))+$((wy + 3))" +repage -resize 1x1\! -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),.*/\1 \2/p' | awk '{ print $1 + $2 }')
    b=$(convert "$tmp/$1.png" -crop "$((ww / 2))x24+$((wx + ww / 3))+$((wy + 36))" +repage -resize 1x1\! -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),.*/\1 \2/p' | awk '{ print $1 + $2 }')
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 1) }'
  }
  # The pause prompt's blue box in the middle of the window (the glider's
  # white and the fields' greens and browns are not that blue).
  prompt_blue() {
    convert "$tmp/$1.png" -crop "300x40+$((wx + ww / 2 - 150))+$((wy + wh / 2 - 20))" +repage \
      -fx "(b > r + 0.3 && b > g + 0.3) ? 1 : 0" -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  # The spot view: sky above the glider, under the strip.
  key_until F3 "View: spot"
  xdotool mousemove --window "$window" $((ww / 2)) $((wh - 10))
  sleep 1.5
  shot paused
  xdotool key --window "$window" p
  sleep 1.5
  shot flying
  xdotool mousemove --window "$window" $((ww / 2)) 10
  sleep 1.5
  shot flying-top
  # The Application button at (70, 15) from the top left; its menu's rows
  # from 45 down, each a third of the height the bar's trace gives.
  xdotool mousemove --window "$window" 70 15 click 1
  sleep 1
  shot menu
  half=$(sed -n 's/^Menu pos y = [0-9.]* - 30 - \([0-9.]*\) - 15 = .*/\1/p' "$tmp/ventsim.out" | head -n1)
  [ -n "$half" ] || fail "no menu opened by the Application button"
  pause_y=$(awk -v h="$half" 'BEGIN { printf "%d", 45 + 2 * h / 3 * 1.5 }')
  xdotool mousemove --window "$window" 70 "$pause_y" click 1
  sleep 1
  shot menu-paused
  # The same by the key: p flies on, p pauses again.
  xdotool mousemove --window "$window" $((ww / 2)) $((wh - 10))
  xdotool key --window "$window" p
  sleep 1
  shot flying-again
  xdotool key --window "$window" p
  sleep 1
  shot key-paused
  xdotool key --window "$window" n
  sleep 1.5
  shot navigate
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended in the menus"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi

  for s in paused flying flying-top menu-paused; do eval "ratio_${s//-/_}=$(strip_ratio "$s")"; done
  echo "strip over below (r + g): paused $ratio_paused, flying $ratio_flying, pointer at the top $ratio_flying_top"
  awk -v r="$ratio_paused" 'BEGIN { exit !(r < 0.6) }' || fail "no bar at the paused start with the pointer at the bottom"
  awk -v r="$ratio_flying" 'BEGIN { exit !(r > 0.8) }' || fail "the bar stays in flight with the pointer at the bottom"
  awk -v r="$ratio_flying_top" 'BEGIN { exit !(r < 0.6) }' || fail "no bar with the pointer at the top"
  # Paused by p's key as the menu sent it: the same log lines and prompt.
  toggles=$(grep -o "Flight \(paused\|resumed\)" "$data/ventsim.log" | tr '\n' ' ')
  echo "pause log: $toggles"
  [ "$toggles" = "Flight resumed Flight paused Flight resumed Flight paused " ] ||
    fail "Application, Pause and p do not pause and resume alike"
  for s in flying menu-paused flying-again key-paused; do eval "blue_${s//-/_}=$(prompt_blue "$s")"; done
  echo "pause prompt (blue box pixels): flying $blue_flying, after Application, Pause $blue_menu_paused," \
    "flying again $blue_flying_again, after p $blue_key_paused"
  [ "$blue_flying" -lt 300 ] && [ "$blue_flying_again" -lt 300 ] || fail "a prompt in flight"
  [ "$blue_key_paused" -gt 1500 ] || fail "no pause prompt after p"
  awk -v a="$blue_key_paused" -v b="$blue_menu_paused" 'BEGIN { exit !(b > 0.9 * a && b < 1.1 * a) }' ||
    fail "the prompt after Application, Pause is not the one p gives"
  # The waypoint menu: its title in the log with the waypoints it lists,
  # and its box over the middle of the screen.
  line=$(grep "Waypoint menu opened" "$data/ventsim.log" | head -n1)
  echo "${line#*] }"
  echo "$line" | grep -q "Navigate To: (sorted by distance), [1-9][0-9]* waypoints" || fail "no waypoint menu sorted by distance"
  changed=$(compare -metric AE -fuzz 5% "$tmp/menu-paused.png" "$tmp/navigate.png" null: 2>&1 || true)
  echo "navigate: $changed pixels differ from the paused view"
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 50000) }' || fail "no waypoint menu on the screen"
  echo "menus: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = registration ]; then
  sim_limit=120
  cfg="$data/aircraft/stdcirrus/aircraft.cfg"
  # One paused start in the spot view, turned to the glider's left side.
  # Arguments: the registration line's replacement, the shot's name.
  side_shot() {
    rm -f "$cfg"
    sed -e "s/^aircraft_reg = .*/$1/" "$root/data/aircraft/stdcirrus/aircraft.cfg" >"$cfg"
    start_sim -stn=demo.stn
    key_until F3 "View: spot"
    sleep 1
    xdotool key --window "$window" --delay 20 --repeat "${reg_pan:-150}" shift+Left
    sleep 3
    import -window root "$tmp/$2.png"
    local geom wx wy ww wh
    window_geometry
    # The middle of the window, where the spot view keeps the glider.
    convert "$tmp/$2.png" -crop "$((ww / 2))x$((wh / 2))+$((wx + ww / 4))+$((wy + wh / 4))" +repage "$tmp/$2-crop.png"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
  }
  side_shot "aircraft_reg = D-5353" marked
  side_shot "aircraft_reg = # none" reference
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  # Pixels that differ, and of those how many are darker with the registration.
  changed=$(compare -metric AE -fuzz 10% "$tmp/marked-crop.png" "$tmp/reference-crop.png" null: 2>&1 || true)
  darker=$(convert "$tmp/reference-crop.png" "$tmp/marked-crop.png" -fx "(u.intensity - v.intensity) > 0.12 ? 1 : 0" \
    -format "%[fx:int(mean * w * h + 0.5)]" info:)
  echo "registration: $changed pixels differ from the reference, $darker of them darker"
  awk -v n="$changed" -v d="$darker" 'BEGIN { exit !(n + 0 > 40 && d + 0 > 30) }' ||
    fail "no registration on the glider's side"
  echo "registration: ok"
  exit 0
fi

if [ "$what" = windsock ]; then
  sim_limit=120
  # The glider on the demo airfield's grass, 30 m south of the windsock (it
  # stands 380 m along runway 10 from the runway's middle, 45 m to its
  # right: 21.7 m north, 382.0 m west of 44.2 N 5.9 E), facing north with
  # the parking brake set, in a wind of 6 m/s at the ground from the given
  # direction. Flown for 12 s for the sock to settle, paused, shot in the
  # spot view. Arguments: where the wind comes from, the shot's name.
  sock_shot() {
    sed -e 's/^latitude = .*/latitude = 44.199928/' -e 's/^longitude = .*/longitude = 5.895208/' \
      -e 's/^yaw = .*/yaw = 0/' -e 's/^winchlaunch = .*/winchlaunch = false/' \
      -e "s/^   simple {/   wind_layer {\n      altitude = 0\n      direction = $1\n      strength = 6\n   }\n&/" \
      "$root/data/situation/winch.stn" >"$data/situation/sock.stn"
    start_sim -stn=sock.stn
    window_geometry
    key_until F3 "View: spot"
    sleep 1
    key_until ctrl+period "Parking brake set"
    sleep 1
    key_until p "Flight resumed"
    sleep 12
    key_until p "Flight paused"
    sleep 2
    import -window root "$tmp/$2.png"
    # The middle of the window, where the sock stands over the glider.
    convert "$tmp/$2.png" -crop "$((ww * 2 / 5))x$((wh / 2))+$((wx + ww * 3 / 10))+$((wy + wh / 10))" +repage "$tmp/$2-crop.png"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
  }
  sock_shot 270 westerly
  sock_shot 90 easterly
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  # The sock's orange pixels and their mean column: blown to the east
  # (right) by the westerly, to the west by the easterly.
  orange() {
    convert "$1" -depth 8 txt:- |
      sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \3 \4 \5/p' |
      awk '$2 > 170 && $3 > 50 && $3 < 150 && $4 < 90 { n++; x += $1 } END { if (n) printf "%d %.1f\n", n, x / n; else print 0, 0 }'
  }
  read -r wn wx_ < <(orange "$tmp/westerly-crop.png")
  read -r en ex < <(orange "$tmp/easterly-crop.png")
  echo "windsock: westerly $wn orange pixels about column $wx_, easterly $en about column $ex"
  awk -v wn="$wn" -v en="$en" -v w="$wx_" -v e="$ex" 'BEGIN { exit !(wn > 20 && en > 20 && w - e > 8) }' ||
    fail "the windsock does not turn with the wind"
  echo "windsock: ok"
  exit 0
fi

if [ "$what" = shadow ]; then
  sim_limit=120
  cfg="$data/aircraft/stdcirrus/aircraft.cfg"
  rm -f "$data/options.dat"
  sed -e 's/^terrain_shadows .*/terrain_shadows    = true/' "$root/data/options.dat" >"$data/options.dat"
  # One paused start in the spot view, looking down on the glider from
  # above. Arguments: the shadow line's replacement, the shot's name.
  top_shot() {
    rm -f "$cfg"
    sed -e "s/^   shadow = .*/   $1/" "$root/data/aircraft/stdcirrus/aircraft.cfg" >"$cfg"
    start_sim -stn=winch.stn
    window_geometry
    key_until F3 "View: spot"
    look_by 0 -35
    sleep 1
    import -window root "$tmp/$2.png"
    convert "$tmp/$2.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$2-win.png"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
  }
  top_shot "shadow = true" shadow
  top_shot "shadow = false" plain
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  darker=$(convert "$tmp/plain-win.png" "$tmp/shadow-win.png" -fx "(u.intensity - v.intensity) > 0.08 ? 1 : 0" \
    -format "%[fx:int(mean * w * h + 0.5)]" info:)
  lighter=$(convert "$tmp/shadow-win.png" "$tmp/plain-win.png" -fx "(u.intensity - v.intensity) > 0.08 ? 1 : 0" \
    -format "%[fx:int(mean * w * h + 0.5)]" info:)
  echo "shadow: $darker pixels darker with the shadow, $lighter lighter"
  awk -v d="$darker" -v l="$lighter" 'BEGIN { exit !(d + 0 > 200 && l + 0 < d / 4) }' || fail "no shadow under the glider"
  echo "shadow: ok"
  exit 0
fi

if [ "$what" = keys ]; then
  sim_limit=180
  # The winch situation's calm, cloudless air, on the flapped self-launcher,
  # without the winch: name, altitude above the ground, speed.
  situation() {
    sed -e 's/^aircraftId = .*/aircraftId = antares20e/' -e "s/^altitude = .*/altitude = $2/" \
      -e "s/^speed = .*/speed = $3/" -e 's/^winchlaunch = .*/winchlaunch = false/' \
      "$root/data/situation/winch.stn" >"$data/situation/$1.stn"
  }
  # A motion's key, then the models' line that it ended: from then on every
  # frame shows its end.
  motion() {  # key, arrival text, end text
    local before
    before=$(grep -c "$3" "$data/ventsim.log" || true)
    key_until "$1" "$2"
    log_grows "$3" "$before" 60 || fail "no end of '$3' in the log"
  }
  # The spot view turned by yaw and pitch, the flight running.
  spot_view() {
    key_until F3 "View: spot"
    window_geometry
    look_by "$1" "$2"
    key_until p "Flight resumed"
  }
  shot() { import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"; }
  # A box of the window (x, y, width, height as fractions) cut from a shot.
  box() {  # shot, x, y, w, h, name of the cut
    local geometry
    geometry=$(awk -v x="$2" -v y="$3" -v w="$4" -v h="$5" -v W="$ww" -v H="$wh" \
      'BEGIN { printf "%dx%d+%d+%d", w * W, h * H, x * W, y * H }')
    convert "$tmp/$1.png" -crop "$geometry" +repage "$tmp/$6.png"
  }
  # Pixels that differ between two shots within a box (x, y, w, h).
  differ() {  # shot, shot, x, y, w, h
    box "$1" "$3" "$4" "$5" "$6" cut1
    box "$2" "$3" "$4" "$5" "$6" cut2
    compare -metric AE -fuzz 4% "$tmp/cut1.png" "$tmp/cut2.png" null: 2>&1 || true
  }
  # Pixels darker than the shaded airframe within a box: the tyre's black.
  black() {  # shot, x, y, w, h
    box "$1" "$2" "$3" "$4" "$5" cut1
    convert "$tmp/cut1.png" -fx "intensity < 0.12 ? 1 : 0" -format "%[fx:int(mean * w * h + 0.5)]" info:
  }

  # The spot camera 8 m from the glider (15 by default): wheel, flaps and
  # canopy large in the view.
  rm -f "$data/options.dat"
  sed -e 's/^cam_zoom_dist .*/cam_zoom_dist   = 8/' "$root/data/options.dat" >"$data/options.dat"

  # In the air, from behind and below: the gear up and down, twice.
  situation keys-air 700 30
  start_sim -stn=keys-air.stn
  spot_view 0 30
  for i in 1 2; do
    motion g "Gear going up" "gear up"
    shot "up$i"
    motion g "Gear going down" "gear down"
    shot "down$i"
  done
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"

  # On the ground, at rest, from behind and above: the canopy shut, the
  # flaps down, then the canopy open. Each shot follows the end of a canopy
  # motion, so frames with the flaps' last step have been drawn.
  situation keys-ground 0 0
  start_sim -stn=keys-ground.stn
  spot_view 0 -10
  # Canopy cycles until two shots after them agree in the middle of the
  # window: the glider has come to rest on its wheel and a wing tip. On a
  # loaded machine the flight runs slower than the clock and its last rocking
  # dies out over more cycles.
  settled=""
  for i in $(seq 16); do
    motion c "Canopy opening" "canopy open"
    motion c "Canopy closing" "canopy closed"
    shot shut
    if [ "$i" -gt 1 ]; then
      n=$(differ shut before 0.1 0.1 0.75 0.65)
      echo "keys: $n pixels moved in canopy cycle $i"
      [ "${n%%.*}" -lt 50 ] && { settled=yes; break; }
    fi
    mv "$tmp/shut.png" "$tmp/before.png"
  done
  [ -n "$settled" ] || fail "the glider did not come to rest on the ground"
  for _ in 1 2 3 4 5; do key_until f "Flaps at"; done
  grep -q "Flaps at 1.00" "$data/ventsim.log" || fail "five flap steps did not reach the last"
  motion c "Canopy opening" "canopy open"
  motion c "Canopy closing" "canopy closed"
  shot flaps
  motion c "Canopy opening" "canopy open"
  shot open
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi

  # The gear: the tyre's black under the fuselage, in the middle of the
  # window, while down; at most a sliver of it while up. Counted rather
  # than compared: the flying glider's attitude moves its outline between
  # shots.
  wheel="0.35 0.45 0.3 0.3"
  up1=$(black up1 $wheel) up2=$(black up2 $wheel) down1=$(black down1 $wheel) down2=$(black down2 $wheel)
  echo "keys: tyre pixels with the gear up $up1, $up2; down $down1, $down2"
  for d in "$down1" "$down2"; do
    for u in "$up1" "$up2"; do
      [ "$d" -ge $((2 * u + 50)) ] || fail "the gear looks alike down and up"
    done
  done
  # Flaps and canopy: the glider at rest, each box changes with its part
  # only: the inner trailing edges left and right of the fuselage, the
  # canopy above the wing root.
  left="0.05 0.35 0.37 0.2" right="0.55 0.3 0.42 0.25" canopy="0.45 0.27 0.1 0.16"
  fl=$(differ shut flaps $left) fr=$(differ shut flaps $right) fc=$(differ shut flaps $canopy)
  ol=$(differ flaps open $left) or=$(differ flaps open $right) oc=$(differ flaps open $canopy)
  echo "keys: flaps down: $fl, $fr pixels changed at the flaps, $fc at the canopy;" \
    "canopy open: $ol, $or at the flaps, $oc at the canopy"
  # (The parts change 4000 to 6000 pixels; an edge a pixel off, some tens.)
  [ "${fl%%.*}" -gt 1000 ] && [ "${fr%%.*}" -gt 1000 ] || fail "no flaps down at the wings' inner trailing edges"
  [ "${oc%%.*}" -gt 1000 ] || fail "no canopy open above the wing root"
  [ "${fc%%.*}" -lt 300 ] || fail "the canopy moved with the flaps"
  [ "${ol%%.*}" -lt 300 ] && [ "${or%%.*}" -lt 300 ] || fail "the flaps moved with the canopy"
  echo "keys: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = radio ]; then
  sim_limit=180
  # The electric self-launcher, whose panel holds the radio.
  sed -e 's/^aircraftId = .*/aircraftId = antares20e/' "$root/data/situation/demo.stn" >"$data/situation/radio.stn"
  start_sim -stn=radio.stn
  window_geometry
  xdotool key --window "$window" F2
  # Instruments are drawn while the flight runs: its three glass screens
  # made their images once their targets are made.
  xdotool key --window "$window" p
  for _ in $(seq 1 300); do
    [ "$(grep -c "VskDigitalScreen: init FBO" "$data/ventsim.log" || true)" -ge 3 ] && break
    sleep 0.1
  done
  [ "$(grep -c "VskDigitalScreen: init FBO" "$data/ventsim.log" || true)" -ge 3 ] || fail "the glass screens were not drawn"
  shot() {
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
  }
  # The radio's screen: the largest patch of its light grey in a shot
  # (the cockpit sways a little in flight, so each shot is searched).
  find_radio() {
    convert "$tmp/$1.png" -fuzz 1% -fill white -opaque "#999999" -fill black +opaque white \
      -define connected-components:verbose=true -connected-components 4 null: |
      awk '/srgb\(255,255,255\)/ && $4 > best { best = $4; box = $2 } END { print box }'
  }
  sleep 1
  shot start
  box=$(find_radio start)
  echo "radio: its screen at $box in the window"
  rw=${box%%x*} rest=${box#*x}
  rh=${rest%%+*}
  [ "$rw" -ge 20 ] && [ "$rw" -le 300 ] && [ "$rh" -ge 8 ] && [ "$rh" -le 150 ] || fail "no radio screen found ($box)"
  # A shot's radio screen, brought to the size of the first.
  crop() {
    local b
    b=$(find_radio "$1")
    [ -n "$b" ] || fail "no radio screen in the shot $1"
    convert "$tmp/$1.png" -crop "$b" +repage -resize "${rw}x${rh}!" "$tmp/$1-radio.png"
  }
  # Pixels of the radio's screen that differ between two crops.
  differ() { compare -metric AE -fuzz 12% "$tmp/$1-radio.png" "$tmp/$2-radio.png" null: 2>&1 || true; }
  # Waits (bounded) for the n-th log line with the text.
  wait_log() {
    for _ in $(seq 1 200); do
      [ "$(grep -c "$2" "$data/ventsim.log" || true)" -ge "$1" ] && return 0
      sleep 0.1
    done
    fail "no \"$2\" in the log (wanted $1)"
  }
  # The radio tuned through the frequency dialog (Ctrl+Shift+/): the
  # reference for what typing on the radio must show. Arguments: keys.
  dialog() {
    xdotool key --window "$window" ctrl+shift+slash
    sleep 0.5
    xdotool key --window "$window" --delay 50 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool key --window "$window" --delay 50 "$@" Return
  }
  # The typed frequency must look as the dialog's; the dialog's 122.725
  # must differ from 122.70 more than 122.70 differs from itself later.
  small=$((rw * rh / 25)) large=$((rw * rh / 10))
  # Shots of the radio until its screen differs from the other crop in
  # fewer (same) or at least (differs) that many pixels; the frames that
  # draw it come late on a busy machine. Arguments: shot, same|differs,
  # other shot, pixels.
  shot_until() {
    local n
    for _ in $(seq 1 40); do
      sleep 0.3
      shot "$1"
      crop "$1"
      n=$(differ "$1" "$3")
      if [ "$2" = same ]; then [ "$n" -lt "$4" ] && return 0; else [ "$n" -ge "$4" ] && return 0; fi
    done
    # Not reached: the checks at the end say which.
    return 0
  }
  shot before
  crop before
  dialog 1 2 2 period 7 2 5
  wait_log 1 "VskCommRadio: update frq"
  shot_until reference differs before "$large"
  dialog 1 2 2 period 7 0
  wait_log 2 "VskCommRadio: update frq"
  shot_until restored same before "$large"
  # A click on the radio's screen, then the keys of 122.725.
  box=$(find_radio restored)
  rx=${box#*+} ry=${rx#*+} rx=${rx%%+*}
  xdotool mousemove --window "$window" $((rx + rw / 2)) $((ry + rh / 2)) click 1
  wait_log 1 "VskCommRadio: entry started"
  xdotool key --window "$window" --delay 100 1 2 2 period 7 2 5
  wait_log 1 "VskCommRadio: tuned 122.725"
  shot_until typed same reference "$small"
  xdotool key --window "$window" p
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  tuned=$(differ before reference) restored=$(differ before restored) typed=$(differ typed reference)
  echo "radio: $tuned of $((rw * rh)) pixels change from 122.70 to 122.725, $restored back at 122.70," \
    "$typed differ between typed and tuned 122.725"
  [ "$tuned" -ge "$large" ] || fail "tuning 122.725 did not change the radio's screen"
  [ "$restored" -lt "$large" ] || fail "122.70 again does not look as at the start"
  [ "$typed" -lt "$small" ] || fail "the typed frequency does not show as 122.725"
  echo "radio: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = gpsnav ]; then
  sim_limit=400
  # A racing glider, whose panel holds the navigator and the L-NAV.
  sed -e 's/^aircraftId = .*/aircraftId = ventus2/' "$root/data/situation/demo.stn" >"$data/situation/gpsnav.stn"
  remote_control_on
  start_sim -stn=gpsnav.stn
  window_geometry
  echo "gpsnav: flight screen after $SECONDS s"
  xdotool key --window "$window" F2
  xdotool key --window "$window" p
  # The navigator draws its bars from its second fix on.
  steering() { grep "VskGPSNav: steering" "$data/ventsim.log" | tail -n1 | sed 's/.*steering //'; }
  for _ in $(seq 1 300); do
    [ "$(grep -c "VskGPSNav: steering" "$data/ventsim.log" || true)" -ge 2 ] && break
    kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended in flight"
    sleep 0.1
  done
  [ "$(grep -c "VskGPSNav: steering" "$data/ventsim.log" || true)" -ge 2 ] || fail "the navigator drew no steering bars"
  shot() {
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
  }
  # The navigator's screen: of the grey screens at least half as large as
  # the largest, the one furthest right (the L-NAV sits left of it).
  find_nav() {
    convert "$tmp/$1.png" -fuzz 1% -fill white -opaque "#999999" -fill black +opaque white \
      -define connected-components:verbose=true -connected-components 4 null: |
      awk '/srgb\(255,255,255\)/ { n++; area[n] = $4; box[n] = $2; if ($4 > best) best = $4 }
           END { x = -1; for (i = 1; i <= n; i++) if (area[i] * 2 >= best) {
                   split(box[i], p, "+"); if (p[2] > x) { x = p[2]; pick = box[i] } }
                 print pick }'
  }
  # The bars' strip: the middle eighth of the screen's height; 1 when the
  # shot shows no navigator screen (a hard turn greys the pilot's view).
  strip() {
    local b w h rest
    b=$(find_nav "$1")
    [ -n "$b" ] || return 1
    w=${b%%x*} rest=${b#*x} h=${rest%%+*}
    [ "$w" -ge 20 ] && [ "$w" -le 400 ] && [ "$h" -ge 20 ] && [ "$h" -le 400 ] || return 1
    convert "$tmp/$1.png" -crop "$b" +repage -resize 128x128\! -crop 128x14+0+57 +repage "$tmp/$1-bars.png"
  }
  # Shots (bounded) until one shows the navigator's screen, its strip cut.
  bars_shot() {
    for _ in $(seq 1 30); do
      shot "$1"
      strip "$1" && return 0
      sleep 0.3
    done
    fail "no navigator screen in 30 shots ($(find_nav "$1"))"
  }
  differ() { compare -metric AE -fuzz 15% "$tmp/$1-bars.png" "$tmp/$2-bars.png" null: 2>&1 || true; }
  # Waits (bounded) for a steering line whose bar count passes the test.
  # Arguments: awk condition on the count b, what is awaited.
  wait_bars() {
    local line
    for _ in $(seq 1 900); do
      line=$(steering)
      echo "$line" | awk -v FS=', ' "{ b = \$2 + 0; exit !($1) }" && return 0
      kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended while $2"
      sleep 0.1
    done
    fail "the bars never showed $2 (last: $line)"
  }
  bearing() { steering | sed 's/.*to bearing \([0-9.-]*\),.*/\1/'; }
  # Away from the target first: the full row of bars and the arrow.
  away=$(awk -v b="$(bearing)" 'BEGIN { printf "%d", (b + 180) % 360 }')
  # The turns at four times the speed: a slow machine draws few frames.
  send "SRT 4\nAPHDG 1 $away\n"
  wait_bars "b == 5" "the target behind"
  before_state=$(steering)
  # The screen's image follows the log line with the next frames: shots
  # until two in a row agree on the bars.
  bars_shot away
  for _ in $(seq 1 20); do
    sleep 0.3
    cp "$tmp/away-bars.png" "$tmp/last-bars.png"
    bars_shot away
    [ "$(differ away last)" -lt 40 ] && break
  done
  echo "gpsnav: heading $away, $before_state, screen at $(find_nav away) ($SECONDS s)"
  # Turned towards it: at most four bars, no arrow.
  toward=$(bearing)
  send "APHDG 1 $toward\n"
  wait_bars "b <= 4" "the target ahead"
  after_state=$(steering)
  n=0
  for _ in $(seq 1 40); do
    sleep 0.3
    bars_shot turned
    n=$(differ away turned)
    [ "$n" -ge 40 ] && break
  done
  echo "gpsnav: heading $toward, $after_state; $n pixels of the bars' strip differ ($SECONDS s)"
  xdotool key --window "$window" p
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  [ "$n" -ge 40 ] || fail "the navigator's steering bars did not change in the turn"
  echo "gpsnav: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = sound ]; then
  # Sound on, written by OpenAL Soft's wave-file backend at 22050 Hz mono.
  sim_limit=60
  rm -f "$data/options.dat"
  sed 's/^enable_sound .*/enable_sound       = true/' "$root/data/options.dat" >"$data/options.dat"
  # Flies the situation: a paused stretch (the start), then the steps
  # ("fly:<s>", "pause:<s>"), then Ctrl+Q, y. Arguments: the name, the
  # situation's weather and start lines (sed expressions), the steps.
  sound_run() {
    local name=$1 edits=$2 step
    shift 2
    printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 22050\nsample-type = int16\n[wave]\nfile = %s\n' \
      "$tmp/$name.wav" >"$tmp/alsoft-$name.conf"
    sed -e "$edits" "$root/data/situation/demo.stn" >"$data/situation/$name.stn"
    ALSOFT_DRIVERS=wave ALSOFT_CONF="$tmp/alsoft-$name.conf" start_sim -stn="$name.stn"
    grep -q "Got OpenAL" "$data/ventsim.log" || fail "no sound device in $name"
    sleep 2
    for step in "$@"; do
      case $step in
        fly:*) xdotool key --window "$window" p; sleep "${step#fly:}"; xdotool key --window "$window" p ;;
        pause:*) sleep "${step#pause:}" ;;
      esac
    done
    kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the $name run"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
    cp "$data/ventsim.log" "$tmp/$name.log"
    "$build/tree/bin/vt_wavscan" -hop=0.25 -lo=150 -hi=2000 -band=2500 "$tmp/$name.wav" >"$tmp/$name.scan" ||
      fail "no readable recording of the $name run"
    if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp/$name".{wav,log,scan} "$tmp/ventsim.out" "$VT_E2E_SHOTS"/; fi
  }

  # A climb: dense strong thermals around the start, no wind or turbulence.
  # The lift tone (lift.wav, 500 Hz) plays at 1 + 0.2 v of its frequency.
  sound_run climb 's/^   max_num_thermals = .*/   max_num_thermals = 400/; s/^   thermal_area = .*/   thermal_area = 2/;
    s/^   thermal_radius = .*/   thermal_radius = 1000/; s/^   thermal_strength = .*/   thermal_strength = 12/;
    s/^   turbulence_strength = .*/   turbulence_strength = 0/; s/^   max_num_sink = .*/   max_num_sink = 0/;
    s/^      wind_str = .*/      wind_str = 0/' fly:25
  joined "$tmp/climb.scan" "$tmp/climb.log" >"$tmp/climb.joined"
  # Climbs of 1 to 4 m/s: the strongest component at 500 (1 + 0.2 v) Hz
  # within 3 %; one of them within 0.3 m/s of 2 m/s (1.4 times 500 Hz).
  read -r climbs bad near nv nf < <(awk '$2 >= 1 && $2 <= 4 { n++; want = 500 * (1 + 0.2 * $2);
      if ($6 < 0.97 * want || $6 > 1.03 * want) { b++; print "off: " $0 > "/dev/stderr" }
      d = $2 - 2; if (d < 0) d = -d; if (!m || d < md) { m = 1; md = d; v = $2; f = $6 } }
    END { printf "%d %d %.2f %.2f %.1f\n", n, b, md, v, f }' "$tmp/climb.joined")
  echo "climb: $climbs seconds climbing 1-4 m/s; nearest 2 m/s: vario $nv m/s, tone peak $nf Hz (ratio $(awk -v f="$nf" 'BEGIN { printf "%.3f", f / 500 }'))"
  [ "$climbs" -gt 0 ] || fail "no climb of 1-4 m/s in the climb run"
  [ "$bad" -eq 0 ] || fail "the lift tone is off its pitch in $bad seconds"
  awk -v d="$near" 'BEGIN { exit !(d <= 0.3) }' || fail "no second of the climb run near 2 m/s"

  # A dive: nose down, no thermals; the wind noise (above 2500 Hz only the
  # wind sample sounds) grows with the airspeed. Paused before, between
  # and after: silent.
  sound_run dive 's/^   max_num_thermals = .*/   max_num_thermals = 0/; s/^   max_num_sink = .*/   max_num_sink = 0/;
    s/^   turbulence_strength = .*/   turbulence_strength = 0/; s/^      wind_str = .*/      wind_str = 0/;
    s/^altitude = .*/altitude = 1500/; s/^pitch = .*/pitch = -40/; s/^speed = .*/speed = 25/' fly:7 pause:4 fly:2
  joined "$tmp/dive.scan" "$tmp/dive.log" >"$tmp/dive.joined"
  read -r a0 w0 a1 w1 < <(awk 'NR == 1 { a0 = $3; w0 = $5 } NR <= 7 && $3 > a1 { a1 = $3; w1 = $5 }
    END { print a0, w0, a1, w1 }' "$tmp/dive.joined")
  echo "dive: wind noise RMS $w0 at $a0 km/h, $w1 at $a1 km/h"
  awk -v a0="$a0" -v a1="$a1" -v w0="$w0" -v w1="$w1" 'BEGIN { exit !(a1 > a0 + 40 && w1 > 2 * w0) }' ||
    fail "the wind noise does not grow through the dive"
  # Silence: every window before the first line, and a stretch of at least
  # 2 s between the two flying stretches.
  first=$(sound_lines "$tmp/dive.log" | awk 'NR == 1 { print $1 }')
  read -r before loud_before silent_run < <(awk -v t0="$first" '/^#/ { next }
    $1 < t0 - 0.4 { n++; if ($2 > 1e-4) l++ }
    $1 > t0 + 1 { if ($2 < 1e-4) { run++; if (run > best) best = run } else run = 0 }
    END { print n + 0, l + 0, best * 0.25 }' "$tmp/dive.scan")
  echo "paused: $before windows before the flight ($loud_before not silent), longest silence in flight ${silent_run} s"
  [ "$before" -gt 4 ] && [ "$loud_before" -eq 0 ] || fail "the paused start is not silent"
  awk -v s="$silent_run" 'BEGIN { exit !(s >= 2) }' || fail "the pause between the flying stretches is not silent"
  echo "sound: ok"
  exit 0
fi

if [ "$what" = passes ]; then
  sim_limit=150
  remote_control_on
  start_sim -stn=demo.stn
  grep -q "Remote control listening on 127.0.0.1:$port (UDP)" "$data/ventsim.log" || fail "no remote-control listener"
  window_geometry
  rates() { grep -c "Drawing rate" "$data/ventsim.log" || true; }
  # The window above its lowest 40 pixels (the frame rate's text).
  shot() {
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x$((wh - 40))+${wx}+${wy}" +repage "$tmp/$1.png"
  }
  send 'VIEW 0\nCPT 1\n'
  n=$(rates)
  log_grows "Drawing rate" "$n" 30 || fail "no drawing rate in the log"
  shot plain
  # Timed, the world is drawn a part at a time: the paused cockpit view
  # looks as before.
  send 'PASSES 1\n'
  log_grows "Frame passes: timing on" 0 10 || fail "PASSES 1 did not turn the timing on"
  n=$(rates)
  log_grows "Drawing rate" "$n" 30 || fail "no drawing rate while timed"
  shot timed
  changed=$(compare -metric AE -fuzz 5% "$tmp/plain.png" "$tmp/timed.png" null: 2>&1 || true)
  echo "passes: timed frame differs from the plain one in $changed pixels"
  awk -v c="$changed" -v a="$((ww * (wh - 40)))" 'BEGIN { exit !(c + 0 <= a / 500) }' ||
    fail "the timed frame does not look like the plain one"
  # Flying: the report on "PASSES 0", every pass named with its median and
  # 99th percentile; terrain, sky, cockpit and swap take time.
  send 'PAUSE 0\n'
  n=$(rates)
  log_grows "Drawing rate: .*flying" "$(grep -c "Drawing rate: .*flying" "$data/ventsim.log" || true)" 40 ||
    fail "the flight did not fly"
  send 'PASSES 0\n'
  log_grows "Frame pass reflections" 0 10 || fail "PASSES 0 wrote no report"
  grep -E "Frame pass(es)? " "$data/ventsim.log" | sed 's/^/passes: /'
  frames=$(sed -n 's/.*Frame passes over \([0-9]*\) frames.*/\1/p' "$data/ventsim.log" | head -n1)
  [ "${frames:-0}" -ge 10 ] || fail "fewer than 10 frames timed ($frames)"
  for pass in events update pre-render sky terrain aircraft clouds "other scene" cockpit "HUD and windows" outputs swap; do
    grep -q "Frame pass $pass: [0-9.]*/[0-9.]*$" "$data/ventsim.log" || fail "no line for the pass $pass"
  done
  for pass in sky terrain cockpit swap; do
    median=$(sed -n "s/.*Frame pass $pass: \([0-9.]*\)\/.*/\1/p" "$data/ventsim.log" | head -n1)
    awk -v m="$median" 'BEGIN { exit !(m > 0) }' || fail "the pass $pass took no time"
  done
  # Still timed at the end of the flight: reported on the way out.
  send 'PASSES 1\n'
  log_grows "Frame passes: timing on" 1 10 || fail "PASSES 1 did not turn the timing on again"
  n=$(rates)
  log_grows "Drawing rate" "$n" 30 || fail "no drawing rate while timed again"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  [ "$(grep -c "Frame passes over" "$data/ventsim.log")" = 2 ] || fail "no report at the end of the flight"
  echo "passes: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = aerotow ] || [ "$what" = winch ]; then
  sim_limit=200
  shot() { import -window root "$tmp/$1.png"; }
  # Pixels of a colour class in a part of a shot: image, x, y, width and
  # height as fractions of the window, fx expression of the class.
  # The window's place, read while it is open.
  count_in() {
    local x y w h
    x=$(awk -v a="$2" -v b="$ww" -v o="$wx" 'BEGIN { printf "%d", o + a * b }')
    y=$(awk -v a="$3" -v b="$wh" -v o="$wy" 'BEGIN { printf "%d", o + a * b }')
    w=$(awk -v a="$4" -v b="$ww" 'BEGIN { printf "%d", a * b }')
    h=$(awk -v a="$5" -v b="$wh" 'BEGIN { printf "%d", a * b }')
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fx "$6 ? 1 : 0" -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  # Waits (bounded, seconds) for a pattern in the simulator's output or log.
  wait_for() {  # file, pattern, seconds
    local i
    for i in $(seq 1 $(($3 * 10))); do
      grep -q "$2" "$1" 2>/dev/null && return 0
      kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended waiting for \"$2\""
      sleep 0.1
    done
    return 1
  }
  # The pilot's hand on the stick: trim and the autopilot's heading hold
  # through the remote-control port (the demo glider given an autopilot
  # for the run), as no stick keys exist.
  remote_control_on
  glider="$data/aircraft/stdcirrus"
  rm -f "$glider/aircraft.cfg"
  { cat "$root/data/aircraft/stdcirrus/aircraft.cfg"; echo "autopilot_file = autopilot.dat"; } >"$glider/aircraft.cfg"
  echo "# the holds' defaults" >"$glider/autopilot.dat"
  start_sim -stn="$what.stn"
  grep -q "Remote control listening on 127.0.0.1:$port (UDP)" "$data/ventsim.log" || fail "no remote-control listener"
  window_geometry
  xdotool key --window "$window" p
  sleep 1
  xdotool key --window "$window" space
fi

if [ "$what" = aerotow ]; then
  # A key lost on a busy X server is sent once more.
  wait_for "$tmp/ventsim.out" "Tow activated" 10 || { xdotool key --window "$window" space; wait_for "$tmp/ventsim.out" "Tow activated" 10; } ||
    fail "space did not start the tow"
  # The tug straight ahead (a step right and back), the glider trimmed for
  # the towing speed and held on the runway's heading.
  xdotool key --window "$window" --delay 200 ctrl+Right ctrl+Left
  send 'TRM 0.08\nAPHDG 1 280\n'
  faster() { xdotool key --window "$window" --delay 200 ctrl+Up ctrl+Up ctrl+Up; }
  faster
  # The log names each 100 m of the climb on tow. At 200 m, paused, the
  # spot view turned up 20 degrees from below the glider: the rope down to
  # the tug ahead against the sky.
  wait_for "$data/ventsim.log" "On tow: 200 m above the ground" 90 || fail "no climb to 200 m on tow within 90 s"
  xdotool key --window "$window" p F3
  sleep 1
  xdotool key --window "$window" --delay 20 --repeat 60 shift+Up
  sleep 2
  shot towing
  xdotool key --window "$window" p
  faster
  # The last 100 m at twice the speed only: a frame held up by a busy
  # machine then climbs a few metres, not a hundred.
  wait_for "$data/ventsim.log" "On tow: 400 m above the ground" 90 || fail "no climb to 400 m on tow within 90 s more"
  xdotool key --window "$window" --delay 200 ctrl+Down ctrl+Down
  wait_for "$data/ventsim.log" "On tow: 500 m above the ground" 40 || fail "no climb to 500 m on tow within 40 s more"
  xdotool key --window "$window" r
  wait_for "$data/ventsim.log" "Release key at" 10 || fail "no release"
  released=$(sed -n 's/.*Release key at \([0-9-]*\) m above the ground.*/\1/p' "$data/ventsim.log" | head -n1)
  echo "aerotow: released at $released m above the ground"
  [ "$released" -ge 450 ] && [ "$released" -le 550 ] || fail "released at $released m, not at 500 m"
  wait_for "$tmp/ventsim.out" "Towplane: Glider release" 10 || fail "the tug did not notice the release"
  # Half a minute later, the same view: the tug has turned away.
  sleep 4
  xdotool key --window "$window" p
  sleep 2
  shot away
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended after the release"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  # The rope: a dark line from the glider's nose, in the middle of the
  # view, down to the tug below it against the sky; gone with the tug
  # after the release.
  dark='r < 0.3 && g < 0.3 && b < 0.35'
  ahead=$(count_in "$tmp/towing.png" 0.4 0.58 0.25 0.3 "$dark")
  after=$(count_in "$tmp/away.png" 0.4 0.58 0.25 0.3 "$dark")
  echo "aerotow: $ahead rope pixels below the glider on tow, $after after the release"
  [ "$ahead" -gt 60 ] || fail "no tug ahead on its rope"
  [ "$after" -lt $((ahead / 4)) ] || fail "the rope still hangs below the glider after the release"
  echo "aerotow: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = winch ]; then
  wait_for "$data/ventsim.log" "Winch launch started" 10 || fail "space did not start the winch"
  # Trimmed back for the climb, wings level on the runway's heading.
  send 'TRM 0.25\nAPHDG 1 280\n'
  faster() { xdotool key --window "$window" --delay 200 ctrl+Up ctrl+Up; }
  faster
  # In the climb, paused, the spot view turned down over the glider: the
  # cable ahead of it with its parachute, closed while the glider hangs on
  # it.
  wait_for "$data/ventsim.log" "On the winch: 100 m above the ground" 60 || fail "no climb to 100 m on the winch within 60 s"
  # A key lost on a busy X server is sent once more.
  paused=$(grep -c "Flight paused" "$data/ventsim.log" || true)
  is_paused() { [ "$(grep -c "Flight paused" "$data/ventsim.log" || true)" -gt "$paused" ]; }
  for _ in 1 2; do
    xdotool key --window "$window" p
    for _ in $(seq 1 100); do is_paused && break; sleep 0.1; done
    is_paused && break
  done
  is_paused || fail "no pause in the climb"
  key_until F3 "View: spot"
  look_by 0 -45
  # Each turned frame renews the view's impostors: shots until two in a
  # row agree.
  for i in $(seq 1 10); do
    sleep 1
    shot "parachute$i"
    [ "$i" -gt 1 ] && [ "$(compare -metric AE -fuzz 5% "$tmp/parachute$((i - 1)).png" "$tmp/parachute$i.png" null: 2>&1 || true)" -lt 2000 ] && break
  done
  mv "$tmp/parachute$i.png" "$tmp/parachute.png"
  xdotool key --window "$window" p
  faster
  wait_for "$data/ventsim.log" "Winch launch: released at" 60 || fail "no release within 60 s"
  released=$(sed -n 's/.*Winch launch: released at \([0-9-]*\) m above the ground.*/\1/p' "$data/ventsim.log" | head -n1)
  echo "winch: released at $released m above the ground, $((released * 100 / 800)) % of the cable"
  [ "$released" -ge 240 ] && [ "$released" -le 360 ] || fail "released at $released m, not between 30 % and 45 % of 800 m"
  wait_for "$tmp/ventsim.out" "Winch: Done." 40 || fail "no \"Winch: Done.\""
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended after the launch"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  # Its orange, lit and shaded (the HUD's red text kept out of the box).
  orange=$(count_in "$tmp/parachute.png" 0.1 0.1 0.8 0.83 'r > 0.55 && g < 0.55 * r && b < 0.15')
  echo "winch: $orange parachute pixels in the view in the climb"
  [ "$orange" -gt 20 ] || fail "no parachute in view"
  echo "winch: ok ($SECONDS s)"
  exit 0
fi

if [ "$what" = whole ]; then
  # The whole simulator in one flight shared on vtserver with a second
  # pilot; see the header. Checks that need the end of the flight (IGC,
  # movie, sound, logs) follow the quit.
  command -v ffprobe >/dev/null || fail "ffprobe is not installed (tools/install-deps.sh)"
  out_dir=${VT_E2E_SHOTS:-}
  # A failure keeps the server's log, the second pilot's record and the
  # simulator's standard error beside the shots.
  fail() {
    if [ -n "$out_dir" ]; then
      mkdir -p "$out_dir" && cp "$tmp"/*.png "$tmp/ventsim.out" "$tmp/ventsim.err" "$tmp/robot.txt" "$tmp/robot.out" \
        "$data/ventsim.log" "$data/vtserver.log" "$out_dir"/ 2>/dev/null || true
    fi
    echo "FAILED: $*" >&2
    [ -f "$data/ventsim.log" ] && { echo "--- last lines of ventsim.log" >&2; tail -n 30 "$data/ventsim.log" >&2; }
    exit 1
  }
  # The server's port (remote_control_on takes $port for its own).
  mp_port=$(free_udp_port)
  # The server's weather: its thermals are the shared flight's, about one
  # to each 1.2 km square around the pilots.
  mkdir -p "$data/servers"
  { printf 'terrainId = demo\nmp_server_port = %d\n' "$mp_port"
    printf 'weather {\n   max_num_thermals = 200\n   thermal_strength = 4\n   thermal_radius = 500\n'
    printf '   thermal_ceiling = 2400\n   thermal_area = 6\n   thermal_dist = 1200\n   cumulus_prob = 1\n'
    printf '   cumulus_base = 1800\n}\n'
  } >"$data/servers/whole.stn"
  timeout -s KILL 900 "$build/tree/bin/vtserver" -datadir="$data" -stn=whole.stn >"$tmp/server.out" 2>&1 &
  server_pid=$!
  extra_pids="$extra_pids $server_pid"
  for _ in $(seq 1 300); do grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null && break; sleep 0.2; done
  grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null || { cat "$tmp/server.out" >&2; fail "vtserver did not start"; }

  # The pilot's situation: the aerotow from the demo airfield with the demo
  # task, an AI glider circling near the field, cumulus over the server's
  # thermals, logged in as the launcher does.
  sed -n '/^task {/,$p' "$root/data/situation/demo.stn" >"$tmp/task.part"
  sed -e 's/^   cumulus_prob = .*/   cumulus_prob = 1/' -e 's/^   cumulus_base = .*/   cumulus_base = 1800/' \
    -e 's/^   thermal_ceiling = .*/   thermal_ceiling = 2400/' -e 's/^   thermal_strength = .*/   thermal_strength = 4/' \
    -e 's/^   max_num_thermals = .*/   max_num_thermals = 200/' "$root/data/situation/aerotow.stn" >"$data/situation/whole.stn"
  { cat "$tmp/task.part"
    printf 'flight {\n   type = AI\n   aircraft_id = ls8\n   mode = FOLLOW\n   latitude = 44.21\n   longitude = 5.89\n'
    printf '   altitude = 1400\n   heading = 90\n   airspeed = 28\n   pilot_name = Ada Follow\n   glider_type = LS 8\n'
    printf '   comp_id = A1\n   registration = D-VTA1\n}\n'
  } >>"$data/situation/whole.stn"
  "$build/tree/bin/vt_mpbot" -datadir="$data" -port="$mp_port" -nick=pilot -stn="$data/situation/whole.stn" login \
    >"$tmp/login.out" 2>&1 || { cat "$tmp/login.out" >&2; fail "the pilot's login was refused"; }

  # Options: the remote port, an 800 x 600 window, sound into a WAV file,
  # a movie of 320 x 240 at 25 frames a second of flight (mpeg1video knows
  # no slower rate) once Ctrl+Y starts it.
  remote_control_on
  printf '%s\n' "screen_width = 800" "screen_height = 600" "enable_sound = true" "movie_capture = true" \
    "movie_file = $tmp/whole.mpg" "movie_codec = mpeg1video" "movie_fps = 25" "movie_width = 320" \
    "movie_height = 240" >>"$data/options.dat"
  printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 22050\nsample-type = int16\n[wave]\nfile = %s\n' \
    "$tmp/whole.wav" >"$tmp/alsoft-whole.conf"
  # The demo glider with an autopilot for the holds steered by remote words.
  glider="$data/aircraft/stdcirrus"
  rm -f "$glider/aircraft.cfg"
  { cat "$root/data/aircraft/stdcirrus/aircraft.cfg"; echo "autopilot_file = autopilot.dat"; } >"$glider/aircraft.cfg"
  echo "# the holds' defaults" >"$glider/autopilot.dat"

  # ventsim with its standard error apart from its output, so that each
  # of its lines can be looked for in the log.
  rm -f "$data/ventsim.log"
  ALSOFT_DRIVERS=wave ALSOFT_CONF="$tmp/alsoft-whole.conf" timeout -s KILL "${sim_limit:-720}" \
    "$ventsim" -datadir="$data" -stn=whole.stn >"$tmp/ventsim.out" 2>"$tmp/ventsim.err" &
  sim_pid=$!
  # Waits (bounded, seconds) for the n-th log line matching the pattern.
  wait_log() {  # pattern, seconds, [n]
    local i n
    for i in $(seq 1 $(($2 * 10))); do
      n=$(grep -c -- "$1" "$data/ventsim.log" 2>/dev/null || true)
      [ "${n:-0}" -ge "${3:-1}" ] && return 0
      kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended waiting for \"$1\""
      [ -z "${robot:-}" ] || kill -0 "$robot" 2>/dev/null || [ -n "${robot_done:-}" ] ||
        { cat "$tmp/robot.out" >&2; fail "the second pilot ended waiting for \"$1\""; }
      sleep 0.1
    done
    return 1
  }
  wait_log "Enter flight mode" 120 || fail "no flight screen within 120 s"
  wait_log "Loading screen faded out" 60 || fail "the loading screen stayed"
  grep -q "Connection OK, player ID" "$data/ventsim.log" || fail "ventsim did not join the server"
  grep -q "Remote control listening on 127.0.0.1:$port (UDP)" "$data/ventsim.log" || fail "no remote-control listener"
  grep -q "Got OpenAL" "$data/ventsim.log" || fail "no sound device"
  window=$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
  [ -n "$window" ] || fail "no window"
  window_geometry
  echo "whole: flying on the server after $SECONDS s"

  # Shots: the window's part of the screen, each in the list in order.
  shots=""
  shot() {  # name
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
    shots="$shots $1"
  }
  # Pixels of a region (window x, y, width, height) passing an fx test.
  count() {  # shot, x, y, w, h, test
    convert "$tmp/$1.png" -crop "$4x$5+$2+$3" +repage -fx "$6 ? 1 : 0" -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  # Mean colour "r g b" (0..255) of a region of a shot.
  mean_rgb() {  # shot, x, y, w, h
    convert "$tmp/$1.png" -crop "$4x$5+$2+$3" +repage -resize 1x1\! -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p'
  }
  # Sky in one region, ground colours in another. Arguments: shot, then
  # the two regions as x y w h in thousandths of the window (by default
  # the upper half below the HUD's top line and the bottom tenth). Under
  # cumulus the sky region is mostly cloud: it must be sky or cloud (blue
  # at least as much as green) nearly everywhere and clear blue somewhere.
  sky_and_ground() {
    local n blue skyish gr gg gb
    set -- "$1" ${2:-50 80 900 400} ${3:-50 880 900 100}
    local sx=$((ww * $2 / 1000)) sy=$((wh * $3 / 1000)) sw=$((ww * $4 / 1000)) sh=$((wh * $5 / 1000))
    n=$((sw * sh))
    blue=$(count "$1" "$sx" "$sy" "$sw" "$sh" "(b > r + 0.08 && b > g && b > 0.4)")
    skyish=$(count "$1" "$sx" "$sy" "$sw" "$sh" "(b >= g && b + 0.03 >= r)")
    read -r gr gg gb < <(mean_rgb "$1" $((ww * $6 / 1000)) $((wh * $7 / 1000)) $((ww * $8 / 1000)) $((wh * $9 / 1000)))
    echo "whole: $1: sky or cloud in $((100 * skyish / n)) % of the top, clear blue in $((100 * blue / n)) %; bottom rgb($gr, $gg, $gb)"
    [ $((skyish * 10)) -ge $((n * 7)) ] && [ $((blue * 50)) -ge "$n" ] || fail "no sky at the top of $1"
    awk -v r="$gr" -v g="$gg" -v b="$gb" 'BEGIN { exit !(g > b + 10 && r + g + b > 90) }' || fail "no ground at the bottom of $1"
  }
  white="(r > 0.85 && g > 0.85 && b > 0.85)"
  middle_white() { count "$1" $((ww * 2 / 5)) $((wh * 2 / 5)) $((ww / 5)) $((wh / 5)) "$white"; }
  # The shot taken again a second later, at most N times, until a counter
  # (a command given the shot's name) reaches its least; its last count is
  # left in $counted.
  shot_until() {  # shot, times, least, counter...
    local name=$1 times=$2 least=$3 i
    shift 3
    for i in $(seq 1 "$times"); do
      counted=$("$@" "$name")
      [ "$counted" -ge "$least" ] && return 0
      [ "$i" -lt "$times" ] || return 0
      sleep 1
      shots=${shots% "$name"}
      shot "$name"
    done
  }
  # Waits for a view's frames to settle: shots until two a second apart
  # differ in under 3 % of their pixels (at most 10 s), the last kept.
  settled() {  # name
    local i n
    shot "$1"
    for i in $(seq 1 10); do
      sleep 1
      cp "$tmp/$1.png" "$tmp/$1-prev.png"
      import -window root "$tmp/$1-root.png"
      convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
      n=$(compare -metric AE -fuzz 5% "$tmp/$1-prev.png" "$tmp/$1.png" null: 2>&1 || true)
      awk -v n="$n" -v t=$((ww * wh)) 'BEGIN { exit !(n + 0 < t * 0.03) }' && return 0
    done
    return 0
  }
  key() { xdotool key --window "$window" "$@"; }

  # 1. On the runway, in the cockpit: terrain under the sky, the panel.
  # (The sky through the canopy over the panel, the grass left of the
  # runway beside it.)
  key F2
  settled cockpit
  sky_and_ground cockpit "300 150 400 60" "0 420 250 50"

  # The aerotow: the tug held straight, the glider trimmed and held on
  # the runway's heading. The second pilot, the views, the dock, the radio
  # and the results are tried while it climbs.
  # (The tug's pilot says so on standard error, which the log copies.)
  key space
  wait_log "Tow activated" 10 || { key space; wait_log "Tow activated" 10 || fail "space did not start the tow"; }
  key --delay 200 ctrl+Right ctrl+Left
  send 'TRM 0.08\nAPHDG 1 280\n'

  # 2. The second pilot joins: vt_mpbot flying an IGC track of our maker
  # from its release on, saying hello until it is heard, for 150 s.
  igc_out=$("$build/tree/bin/vt_igcgen" -out="$tmp/robot.igc" -lat=44.2 -lon=5.9 -elev=540 -start=50400 \
    -heading=280 -climbs=4 -pilot="Robot Pilot" -comp=RB -reg=D-VTRB)
  release=$(echo "$igc_out" | sed -n 's/.*release \([0-9]*\) s after.*/\1/p')
  mkdir -p "$tmp/robot"
  chats=""
  for t in 3 8 13 18; do chats="$chats -chat=$t:hello-from-robot"; done
  timeout 240 "$build/tree/bin/vt_mpbot" -datadir="$tmp/robot" -port="$mp_port" -nick=robot -duration=150 \
    -igc="$tmp/robot.igc" -igc_start="$release" $chats -record="$tmp/robot.txt" fly >"$tmp/robot.out" 2>&1 &
  robot=$!
  extra_pids="$extra_pids $robot"
  wait_log "Player robot joined" 60 || { cat "$tmp/robot.out" >&2; fail "the second pilot never joined"; }
  wait_log "Chat line: <robot> *hello-from-robot" 60 || fail "the second pilot's chat never came"
  # Its glider in the spot view: the last aircraft of the list (the AC
  # lines past its end change nothing).
  send 'AC 2\nAC 3\nAC 4\nAC 5\nAC 6\nAC 7\nAC 8\nVIEW 1\n'
  sleep 1
  shot robot
  shot_until robot 30 150 middle_white
  seen=$counted
  echo "whole: the second pilot's glider: $seen white pixels in the middle of the spot view"
  [ "$seen" -ge 150 ] || fail "the second pilot's glider is not in the spot view"
  # The chat: its lines pop the chat window up; Return makes it take our
  # line, whose Return sends it.
  send 'AC 1\n'
  key F3
  sleep 1
  shot before-chat
  key Return
  # (Until the window shows the change: a slow frame can take longer than
  # a second to show it.)
  for _ in $(seq 1 10); do
    sleep 1
    shot chat
    n=$(compare -metric AE -fuzz 5% "$tmp/before-chat.png" "$tmp/chat.png" null: 2>&1 || true)
    awk -v n="$n" -v t=$((ww * wh)) 'BEGIN { exit !(n + 0 >= t / 100) }' && break
    shots=${shots% chat}
  done
  case " $shots " in *" chat "*) ;; *) shots="$shots chat" ;; esac
  yellow="(r > 0.7 && g > 0.6 && b < 0.3)"
  cy0=$(count before-chat $((ww / 2 - 200)) $((wh - 160)) 400 150 "$yellow")
  cy1=$(count chat $((ww / 2 - 200)) $((wh - 160)) 400 150 "$yellow")
  echo "whole: yellow chat stamps in the chat window's place: $cy0 before Return, $cy1 after"
  [ "$cy1" -ge 40 ] || fail "no chat lines in the chat window"
  xdotool type --window "$window" --delay 60 "hello robot"
  key Return
  # (Our own lines are not logged: the second pilot's record, read at
  # the end, shows that it arrived.) Escape puts the chat window away once
  # the second pilot has said all it says.
  wait_log "Chat line: <robot> *hello-from-robot" 60 4 || fail "the second pilot's four chat lines never came"
  sleep 1
  key Escape
  # From here on it may end its flight at any time.
  robot_done=1

  # 3. On tow, the views while it climbs.
  wait_log "On tow: 100 m above the ground" 180 || fail "no climb to 100 m on tow"
  key F7
  settled chase
  # (The glider, its rope and the tug in the middle: against cumulus its
  # white is no mark, its dark outlines and the rope are.)
  chase=$(count chase $((ww * 3 / 10)) $((wh * 7 / 20)) $((ww * 2 / 5)) $((wh * 3 / 10)) "(r + g + b < 0.45)")
  echo "whole: chase view: $chase dark pixels of the glider and its rope in the middle"
  [ "$chase" -ge 100 ] || fail "no glider in the middle of the chase view"
  # (The ground in the lower left, clear of the chat window's place.)
  sky_and_ground chase "50 80 900 400" "20 780 200 120"
  # The fly-by camera waits beside the path, above or below the glider:
  # the glider in view over the ground, the sky only when it looks up.
  # (It is put 100 m ahead and again once the glider is 200 m past: flying
  # away the glider is a few pixels, so shots until one has it near.)
  key F5
  settled flyby
  # (Seen level from afar the ground low in the view is haze: shots until
  # one holds both the glider and ground.)
  wide_white() { count "$1" $((ww / 5)) $((wh / 5)) $((ww * 3 / 5)) $((wh * 3 / 5)) "$white"; }
  lower_left() { mean_rgb "$1" $((ww / 50)) $((wh * 78 / 100)) $((ww / 5)) $((wh * 12 / 100)); }
  is_ground() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(g > b + 10 && r + g + b > 90) }'; }
  glider_over_ground() {
    if is_ground $(lower_left "$1"); then wide_white "$1"; else echo 0; fi
  }
  shot_until flyby 15 50 glider_over_ground
  flyby=$(wide_white flyby)
  read -r fr fg fb < <(lower_left flyby)
  echo "whole: fly-by view: $flyby white pixels of the glider, lower left rgb($fr, $fg, $fb)"
  [ "$flyby" -ge 50 ] || fail "no glider in the fly-by view"
  is_ground "$fr" "$fg" "$fb" || fail "no ground in the fly-by view"
  key F6
  settled free
  key F8
  settled overview
  read -r tr tg tb < <(mean_rgb overview $((ww / 20)) $((wh / 50)) $((ww * 9 / 10)) $((wh / 10)))
  awk -v r="$tr" -v g="$tg" -v b="$tb" 'BEGIN { exit !(b > r + 20 && b > g && b > 100) }' &&
    fail "sky at the top of the overview, which looks down"
  key_until m "Moving map shown"
  settled map
  key_until m "Moving map left"
  # 4. On tow: the dock, the radio, the results.
  # The dock: the variometer docked by a double click in the cockpit,
  # then clicked in the dock's lower-left unit.
  # (Settled: on a slow frame the overview may still be on screen a
  # second after the key.)
  key F2
  settled cockpit-tow
  vx=$((ww * 668 / 1000)) vy=$((wh * 458 / 1000))
  unit=$((ww / 5))
  docked=0
  for _ in 1 2 3 4 5; do
    from=$(grep -c "Instrument dock: 1 shown" "$data/ventsim.log" || true)
    xdotool mousemove --window "$window" "$vx" "$vy" click --repeat 2 --delay 60 1
    if log_grows "Instrument dock: 1 shown" "$from" 10; then docked=1; break; fi
  done
  [ "$docked" = 1 ] || fail "the double click did not dock the variometer"
  settled dock
  before=$(count cockpit-tow 0 $((wh - unit)) "$unit" $((unit - 40)) "(r + g + b > 1.5)")
  after=$(count dock 0 $((wh - unit)) "$unit" $((unit - 40)) "(r + g + b > 1.5)")
  echo "whole: light pixels in the dock's corner: $before before, $after docked"
  [ "$after" -ge $((before + unit * unit / 125)) ] || fail "the docked variometer does not show in the corner"
  # (Again if missed: on a slow frame a click can come before the dock
  # takes clicks.)
  reached=0
  for _ in 1 2 3; do
    clicks=$(grep -c "hit = variometer" "$data/ventsim.log" || true)
    xdotool mousemove --window "$window" $((unit / 2 + unit / 8)) $((wh - unit / 2 - unit / 16)) click 1
    if log_grows "hit = variometer" "$clicks" 10; then reached=1; break; fi
  done
  [ "$reached" = 1 ] || fail "a click in the dock did not reach the variometer"
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
  # The radio tuned through the frequency dialog: the channel reaches the
  # server.
  # A chat window popped up by a line (the second pilot's logoff) takes
  # Return before the dialog does: Escape puts it away first.
  key Escape
  sleep 0.5
  key ctrl+shift+slash
  sleep 0.5
  key --delay 50 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  key --delay 50 1 2 2 period 7 2 5
  sleep 0.5
  shot radio
  key Return
  for _ in $(seq 1 100); do grep -q "Player pilot changed to channel 189 (122.725)" "$data/vtserver.log" && break; sleep 0.1; done
  grep -q "Player pilot changed to channel 189 (122.725)" "$data/vtserver.log" || fail "the radio's 122.725 did not reach the server"
  # Results and standings, by remote words, each shown a moment.
  key F3
  settled spot
  send 'RSLT 1\n'
  wait_log "Results menu opened" 10 || fail "no results menu"
  settled results
  send 'RSLT 0\nSPLT 1\n'
  sleep 1
  settled standings
  send 'SPLT 0\n'

  # 5. Release once the log names 500 m above the ground.
  wait_log "On tow: 500 m above the ground" 300 || fail "no climb to 500 m on tow"
  key_until r "Release key at"
  released=$(sed -n 's/.*Release key at \([0-9-]*\) m above the ground.*/\1/p' "$data/ventsim.log" | head -n1)
  echo "whole: released at $released m above the ground ($SECONDS s)"
  [ "$released" -ge 500 ] || fail "released at $released m, not above 500 m"

  # 6. To the nearest thermal worth flying to (THML: lifting now and for
  # some minutes yet) under a cloud, then circling in it until it has
  # lifted the glider 100 m above the lowest point of the circling.
  thermal() {  # sets t_dist t_bearing t_lift t_cloud t_alt from a fresh THML line
    local before line
    before=$(grep -c "Nearest thermal" "$data/ventsim.log" || true)
    send 'THML\n'
    log_grows "Nearest thermal" "$before" 10 || fail "no answer to THML"
    line=$(grep "Nearest thermal" "$data/ventsim.log" | tail -n1)
    t_dist=$(echo "$line" | sed -n 's/.*Nearest thermal: \([0-9]*\) m away.*/\1/p')
    t_bearing=$(echo "$line" | sed -n 's/.*at bearing \([0-9]*\),.*/\1/p')
    t_lift=$(echo "$line" | sed -n 's/.*, \([-0-9.]*\) m\/s at its core.*/\1/p')
    t_cloud=$(echo "$line" | sed -n 's/.*cloud \([a-z]*\);.*/\1/p')
    t_alt=$(echo "$line" | sed -n 's/.*aircraft at \([-0-9]*\) m.*/\1/p')
  }
  # Fast while far from it, slower near it and circling.
  reached=0
  until=$((SECONDS + 240))
  while [ "$SECONDS" -lt "$until" ]; do
    thermal
    [ -n "$t_dist" ] || { sleep 2; continue; }
    if [ "$t_dist" -le 150 ]; then reached=1; break; fi
    if [ "$t_dist" -gt 700 ]; then speed=130; else speed=90; fi
    send "APHDG 1 $t_bearing\nAPSPD 1 $speed\n"
    sleep 2
  done
  send 'APSPD 1 90\n'
  [ "$reached" = 1 ] || fail "the glider never reached a thermal (last: $t_dist m at $t_bearing)"
  echo "whole: in a thermal of $t_lift m/s at its core at $t_alt m, cloud $t_cloud ($SECONDS s)"
  [ "$t_cloud" = yes ] || fail "the thermal reached has no cloud"
  send 'APHDG 0\nAPROL 1 35\n'
  low=$t_alt
  climbed=0
  until=$((SECONDS + 240))
  while [ "$SECONDS" -lt "$until" ]; do
    sleep 3
    thermal
    [ "$t_alt" -lt "$low" ] && low=$t_alt
    [ $((t_alt - low)) -ge 100 ] && { climbed=1; break; }
    # Drifted out (or this one is spent and another named): to its core,
    # then circling again.
    if [ "${t_dist:-0}" -gt 300 ]; then send "APROL 0\nAPHDG 1 $t_bearing\n"; sleep 4; send 'APHDG 0\nAPROL 1 35\n'; fi
  done
  echo "whole: circling from $low m up to $t_alt m ($SECONDS s)"
  [ "$climbed" = 1 ] || fail "the thermal did not lift the glider 100 m"
  key F7
  settled thermal

  # 7. The pause key (in a shared flight it hands the glider to the holds),
  # a screenshot by the remote word, 10 s of flight into the movie.
  # The holds let go first, so that the key takes them up again (its
  # notice, "Auto Pilot ON", makes the shot differ).
  send 'APSPD 0\nAPROL 0\n'
  sleep 1
  key p
  sleep 1
  shot paused
  shots_before=$(grep -c "Screen shot saved" "$data/ventsim.log" || true)
  send 'PIC\n'
  log_grows "Screen shot saved" "$shots_before" 20 || fail "PIC took no screenshot"
  # The movie's frames run on flight time: its tenth second is said.
  key ctrl+y
  wait_log "movie capture: 10 s of flight recorded" 180 || fail "no 10 s of flight in the movie"
  key ctrl+y

  # 8. The second pilot's logout, then the end: QUIT.
  wait "$robot" || { cat "$tmp/robot.out" >&2; fail "the second pilot's flight failed"; }
  wait_log "Chat line: <system> robot has logged off" 30 || fail "the second pilot's logout was not seen"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  for _ in $(seq 1 50); do [ -f "$tmp/vt_gui.args" ] && break; sleep 0.1; done
  # The server's log is written as players come and go.
  for _ in $(seq 1 100); do grep -q "Player [0-9]* (pilot) logged out" "$data/vtserver.log" && break; sleep 0.1; done
  if [ -n "$out_dir" ]; then
    mkdir -p "$out_dir"
    cp "$tmp"/*.png "$tmp/whole.wav" "$tmp/whole.mpg" "$tmp/robot.txt" "$tmp/ventsim.err" "$data/ventsim.log" \
      "$data/vtserver.log" "$data/log/lastflight.igc" "$out_dir"/ 2>/dev/null || true
    cp "$home"/screenshot*.jpg "$out_dir"/ 2>/dev/null || true
  fi

  # ---- checks after the flight ----
  [ "$(cat "$tmp/vt_gui.args" 2>/dev/null)" = "-a" ] || fail "the launcher was not started with -a"
  # Each shot differs from the one before it.
  prev=""
  for s in $shots; do
    if [ -n "$prev" ]; then
      n=$(compare -metric AE -fuzz 5% "$tmp/$prev.png" "$tmp/$s.png" null: 2>&1 || true)
      p=$(awk -v n="$n" -v t=$((ww * wh)) 'BEGIN { printf "%.1f", 100 * n / t }')
      echo "whole: $prev -> $s: $p % of the pixels differ"
      awk -v p="$p" 'BEGIN { exit !(p >= 1) }' || fail "the $s shot hardly differs from $prev"
    fi
    prev=$s
  done
  # The map: the control zone's red, the restricted zones' blue, the
  # glider's green track.
  red=$(count map 0 0 "$ww" "$wh" '(r > 0.45 && g < 0.3 && b < 0.3)')
  blue=$(count map 0 0 "$ww" "$wh" '(b > 0.7 && r < 0.3 && g < 0.3)')
  green=$(count map 0 0 "$ww" "$wh" '(g > 0.7 && r < 0.35 && b < 0.35)')
  echo "whole: map: red $red, blue $blue, green $green pixels"
  [ "$red" -gt 600 ] && [ "$blue" -gt 120 ] || fail "no airspace on the map"
  [ "$green" -gt 10 ] || fail "no track on the map"
  # The standings plot and the results table in the middle of the window.
  for s in results standings; do
    n=$(compare -metric AE -fuzz 8% "$tmp/spot.png" "$tmp/$s.png" null: 2>&1 || true)
    echo "whole: $s: $n pixels differ from the spot view before"
    awk -v n="$n" 'BEGIN { exit !(n + 0 > 20000) }' || fail "no $s window"
  done
  # The chat: ours reached the second pilot.
  grep -q "CHAT_MSG player=[0-9]* text=hello robot" "$tmp/robot.txt" || fail "our chat line never reached the second pilot"
  # The server saw both log in and out.
  for nick in pilot robot; do
    grep -q "LOGIN($nick)" "$data/vtserver.log" || fail "no login of $nick in the server's log"
    grep -q "Player [0-9]* ($nick) logged out" "$data/vtserver.log" || fail "no logout of $nick in the server's log"
  done
  grep -q "Other flight added: AI A1" "$data/ventsim.log" || fail "the AI glider did not join"
  # The simulator's screenshot.
  ls "$home"/screenshot*.jpg >/dev/null 2>&1 || fail "no screenshot under the installation root"
  # lastflight.igc: the fixes of the whole flight, from the runway to
  # above the release.
  igc="$data/log/lastflight.igc"
  gpsbabel -t -i igc -f "$igc" -o unicsv -F "$tmp/track.csv" || fail "gpsbabel could not read lastflight.igc"
  read -r fixes span low high < <(tr -d '\r' <"$tmp/track.csv" | awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    { split($col["Time"], t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]; a = $col["Altitude"] + 0
      if (n == 0) { s0 = s; lo = a; hi = a } n++; s1 = s; if (a < lo) lo = a; if (a > hi) hi = a }
    END { printf "%d %d %d %d\n", n, s1 - s0, lo, hi }')
  echo "whole: lastflight.igc: $fixes fixes over $span s, from $low m to $high m"
  [ "$fixes" -ge 60 ] && [ "$span" -ge 120 ] && [ $((high - low)) -ge 550 ] || fail "lastflight.igc does not hold the flight"
  # The movie: the 10 s of flight and the few frames until the second
  # Ctrl+Y at 25 frames a second, as ffprobe reads it.
  read -r frames width height < <(ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=nb_read_frames,width,height -of csv=p=0 "$tmp/whole.mpg" | awk -F, '{ print $3, $1, $2 }')
  logged=$(sed -n 's/.*movie capture: \([0-9]*\) frames written.*/\1/p' "$data/ventsim.log")
  echo "whole: movie of $frames frames ($width x $height), $logged written"
  [ "$width" = 320 ] && [ "$height" = 240 ] || fail "the movie is not 320 x 240"
  [ "$frames" = "$logged" ] || fail "ffprobe counts other frames than were written"
  [ "$frames" -ge 250 ] && [ "$frames" -le 325 ] || fail "not 25 frames to each second of the 10 s recorded"
  # The sound: the vario's tone at 1 + 0.2 v of 500 Hz while climbing,
  # the wind noise (above 2500 Hz) louder gliding than standing.
  "$build/tree/bin/vt_wavscan" -hop=0.25 -lo=150 -hi=2000 -band=2500 "$tmp/whole.wav" >"$tmp/whole.scan" ||
    fail "no readable recording of the flight"
  joined "$tmp/whole.scan" "$data/ventsim.log" >"$tmp/whole.joined"
  read -r climbs good < <(awk '$2 >= 1 && $2 <= 4 { n++; want = 500 * (1 + 0.2 * $2)
      if ($6 >= 0.97 * want && $6 <= 1.03 * want) g++ } END { print n + 0, g + 0 }' "$tmp/whole.joined")
  echo "whole: $climbs seconds climbing 1-4 m/s, the tone on its pitch in $good"
  [ "$climbs" -ge 5 ] && [ $((good * 4)) -ge $((climbs * 3)) ] || fail "the vario tone does not follow the climb"
  # (Standing: before the tow, whose engine roars above 2500 Hz too;
  # gliding: after the release, the tug gone. Medians: the wheels settling
  # at the start thump once.)
  sed '/Tow activated/q' "$data/ventsim.log" >"$tmp/before-tow.log"
  sed -n '/Release key at/,$p' "$data/ventsim.log" >"$tmp/after-release.log"
  median() { sort -g | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : -1 }'; }
  still=$(joined "$tmp/whole.scan" "$tmp/before-tow.log" | awk '$3 < 5 { print $5 }' | median)
  gliding=$(joined "$tmp/whole.scan" "$tmp/after-release.log" | awk '$3 > 70 && $3 < 140 { print $5 }' | median)
  echo "whole: wind noise RMS $still standing before the tow, $gliding gliding after the release"
  awk -v s="$still" -v g="$gliding" 'BEGIN { exit !(s >= 0 && g > 2 * s && g > 0) }' ||
    fail "the wind noise does not follow the airspeed"
  # Standard error: every line also in the log.
  missing=0
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    grep -qF -- "$line" "$data/ventsim.log" || { echo "whole: on stderr only: $line" >&2; missing=$((missing + 1)); }
  done <"$tmp/ventsim.err"
  [ "$missing" = 0 ] || fail "$missing lines on standard error are not in the log"
  # The server stopped by its control file, as its operator stops it: its
  # own end (a sanitizer build checks for leaks there) with status 0.
  echo 0 >"$data/servers/whole.kill"
  for _ in $(seq 1 300); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$server_pid" 2>/dev/null && fail "vtserver did not stop on its control file"
  status=0
  wait "$server_pid" || status=$?
  [ "$status" = 0 ] || { cat "$tmp/server.out" >&2; fail "vtserver ended with status $status after its control file"; }
  echo "whole: ok ($SECONDS s)"
  exit 0
fi

# ---- the flight ----
start_sim -stn=demo.stn
grep -q "Player aircraft initialized" "$data/ventsim.log" || fail "no player aircraft"
# The spot view (outside, behind the aircraft) shows terrain, sky and the
# glider; the flight is still paused.
xdotool key --window "$window" F3
sleep 1
import -window root "$tmp/first.png"
xdotool key --window "$window" p
sleep 60
import -window root "$tmp/after60.png"
kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the flight"

read -r sr sg sb < <(region_colour "$tmp/after60.png" 0.05 0.02 0.9 0.1)
read -r gr gg gb < <(region_colour "$tmp/after60.png" 0.05 0.88 0.9 0.1)
echo "after 60 s: top of the window rgb($sr, $sg, $sb), bottom rgb($gr, $gg, $gb)"
awk -v r="$sr" -v g="$sg" -v b="$sb" 'BEGIN { exit !(b > r + 20 && b > g && b > 100) }' ||
  fail "no sky at the top of the window"
awk -v r="$gr" -v g="$gg" -v b="$gb" 'BEGIN { exit !(g > b + 10 && r + g + b > 90) }' ||
  fail "no terrain at the bottom of the window"
changed=$(compare -metric AE -fuzz 5% "$tmp/first.png" "$tmp/after60.png" null: 2>&1 || true)
echo "pixels changed since the first frame: $changed"
awk -v n="$changed" 'BEGIN { exit !(n + 0 > 10000) }' || fail "the view did not change"

# Ctrl+Q asks, y ends the flight and starts the launcher with -a.
end_sim y
wait_sim || fail "ventsim ended with status $? after y"
for _ in $(seq 1 50); do [ -f "$tmp/vt_gui.args" ] && break; sleep 0.1; done
[ "$(cat "$tmp/vt_gui.args" 2>/dev/null)" = "-a" ] || fail "the launcher was not started with -a"
igc="$data/log/lastflight.igc"
[ -s "$igc" ] || fail "no lastflight.igc"
gpsbabel -t -i igc -f "$igc" -o unicsv -F "$tmp/track.csv" || fail "gpsbabel could not read lastflight.igc"
# Fixes from the first to the last second of the flight: about a minute.
span=$(awk -F, 'NR > 1 { split($6, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]; if (NR == 2) a = s; b = s; n++ }
  END { printf "%d %d", n, b - a }' "$tmp/track.csv")
read -r fixes seconds <<<"$span"
echo "lastflight.igc: gpsbabel read $fixes fixes over $seconds s"
[ "$fixes" -ge 10 ] && [ "$seconds" -ge 50 ] || fail "lastflight.igc does not hold the minute flown"
[ ! -f "$tmp/ventsim.args" ] || fail "a simulator was started at quit"

# Ctrl+Q, r: a new simulator with the launcher's situation, no launcher.
rm -f "$tmp/vt_gui.args"
start_sim -stn=demo.stn
end_sim r
wait_sim || fail "ventsim ended with status $? after r"
for _ in $(seq 1 50); do [ -f "$tmp/ventsim.args" ] && break; sleep 0.1; done
[ "$(cat "$tmp/ventsim.args" 2>/dev/null)" = "-stn=VTLauncher.stn" ] || fail "no new simulator with VTLauncher.stn"
[ ! -f "$tmp/vt_gui.args" ] || fail "the launcher was started at restart"
echo "flight: ok"
