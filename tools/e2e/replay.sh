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
# differ, and so does the slider's strip. Each remote line and the drag
# are sent again while the log does not show them.
run_replay() {
  # The viewer (vt_replay) instead of the simulator, on two flights of our
  # IGC maker named on its command line; the situation gives the scenery.
  ventsim="$build/tree/bin/vt_replay"
  remote_control_on
  "$build/tree/bin/vt_igcgen" -out="$tmp/one.igc" -lat=44.2 -lon=5.9 -elev=540 -start=43200 -heading=5 -climbs=4 \
    -pilot="Ida Replay" -type="LS 8" -comp=R1 >/dev/null
  "$build/tree/bin/vt_igcgen" -out="$tmp/two.igc" -lat=44.2 -lon=5.9 -elev=540 -start=43260 -heading=355 -climbs=3 -left \
    -pilot="Ole Replay" -type="Std Cirrus" -comp=R2 >/dev/null
  start_sim -stn=demo.stn "$tmp/one.igc" "$tmp/two.igc"
  [ "$(log_count "Replaying ")" = 2 ] || fail "the two IGC files are not both replayed"
  grep -q "Replay viewer: 2 aircraft" "$data/ventsim.log" || fail "the viewer does not hold just the two replays"
  window_geometry
  # Half an hour on by the remote-control port: both gliders in the air.
  remote_until 'VIEW 1\nOFS 1800\n' "Replay time moved by +1800 s"
  # Held replays redraw but do not move: each jump is stepped by a frame
  # before the pause holds it for the shot. (Lines run after the frame's
  # step: the pause comes a frame later.)
  remote_until 'PAUSE 1\n' "Flight paused"
  settled_shot "$tmp/later.png"
  # The slider dragged to its start by the pointer, as a user does: both
  # gliders back on the field. The slider runs along the controls, 85
  # pixels above the window's bottom edge, 360 pixels long.
  remote_until 'PAUSE 0\n' "Flight resumed"
  sy=$((wh - 85))
  drag_to_start() {
    local before
    before=$(log_count "Replay time set to")
    xdotool mousemove --window "$window" $((ww / 2)) "$sy" mousedown 1 \
      mousemove --window "$window" $((ww / 2 - 60)) "$sy" mousemove --window "$window" $((ww / 2 - 120)) "$sy" \
      mousemove --window "$window" $((ww / 2 - 240)) "$sy" mouseup 1
    log_grows "Replay time set to" "$before" 20
  }
  drag_to_start || drag_to_start || drag_to_start || fail "the slider drag did not set the replay time"
  set_to=$(grep "Replay time set to" "$data/ventsim.log" | tail -n1 | sed 's/.*set to \([0-9]*\) s.*/\1/')
  echo "replay: the slider set the replay time to $set_to s"
  [ "$set_to" -lt 44000 ] || fail "the slider did not go back to the start ($set_to s)"
  remote_until 'PAUSE 1\n' "Flight paused"
  settled_shot "$tmp/start.png"
  changed=$(pixels_differ "$tmp/later.png" "$tmp/start.png")
  echo "replay: $changed pixels differ between the two replay times"
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 10000) }' || fail "the view did not change with the replay time"
  # The knob moved along the slider: the strip of the controls differs.
  strip() { convert "$1" -crop "380x30+$((wx + ww / 2 - 190))+$((wy + wh - 100))" +repage "$tmp/$2"; }
  strip "$tmp/later.png" later-strip.png
  strip "$tmp/start.png" start-strip.png
  knob=$(pixels_differ "$tmp/later-strip.png" "$tmp/start-strip.png")
  echo "replay: $knob pixels of the slider differ"
  awk -v n="$knob" 'BEGIN { exit !(n + 0 > 50) }' || fail "the slider's knob did not move"
  send 'QUIT\n'
  wait_sim || fail "vt_replay ended with status $? after QUIT"
  [ ! -f "$tmp/vt_gui.args" ] || fail "the viewer started the launcher"
  keep_shots "$tmp"/*.png "$data/ventsim.log"
  echo "replay: ok ($SECONDS s)"
  return 0
}

e2e_main "$@"
