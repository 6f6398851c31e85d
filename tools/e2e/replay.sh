#!/usr/bin/env bash
# The replay viewer vt_replay.
#   tools/with-xvfb.sh tools/e2e/replay.sh <build-dir> <run>
#
# Runs: replay (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# replay: the replay viewer vt_replay on two flights written by vt_igcgen,
# named on its command line: "OFS 1800" to the remote-control port moves
# both half an hour on (the log says so), a pointer drag of the playback
# slider to its start brings them back to the field; held, the two views
# differ, and so does the slider's strip.
run_replay() {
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
  return 0
}

e2e_main "$@"
