#!/usr/bin/env bash
# The simulator started, flown and ended as a user does, and bad input refused.
#   tools/with-xvfb.sh tools/e2e/start.sh <build-dir> <run>
#
# Runs: flight, bad-input (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"


# flight: the demo situation starts paused; p starts it; after 60 s of
# flight (at eight times the speed: the flight log's simulated time is
# waited for) the screen shows terrain under sky and differs from the
# first frame; Ctrl+Q, y ends it: lastflight.igc reads in gpsbabel and the
# launcher (a stand-in that records its arguments) was started with -a.
# A second start ended with Ctrl+Q, r starts a new simulator (a stand-in)
# with the launcher's situation instead.
run_flight() {
  start_sim -stn=demo.stn
  grep -q "Player aircraft initialized" "$data/ventsim.log" || fail "no player aircraft"
  # The spot view (outside, behind the aircraft) shows terrain, sky and the
  # glider; the flight is still paused.
  key_until F3 "View: spot"
  settled_shot "$tmp/first.png"
  key_until p "Flight resumed"
  # A lost key only makes the flight take longer: the wait is for the
  # simulated minute itself.
  xdotool key --window "$window" --delay 100 --repeat 3 ctrl+Up
  wait_until "a minute of flight in flight.log" flown_at_least 60
  import -window root "$tmp/after60.png"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the flight"

  read -r sr sg sb < <(region_colour "$tmp/after60.png" 0.05 0.02 0.9 0.1)
  read -r gr gg gb < <(region_colour "$tmp/after60.png" 0.05 0.88 0.9 0.1)
  echo "after 60 s: top of the window rgb($sr, $sg, $sb), bottom rgb($gr, $gg, $gb)"
  awk -v r="$sr" -v g="$sg" -v b="$sb" 'BEGIN { exit !(b > r + 20 && b > g && b > 100) }' ||
    fail "no sky at the top of the window"
  awk -v r="$gr" -v g="$gg" -v b="$gb" 'BEGIN { exit !(g > b + 10 && r + g + b > 90) }' ||
    fail "no terrain at the bottom of the window"
  changed=$(pixels_differ "$tmp/first.png" "$tmp/after60.png")
  echo "pixels changed since the first frame: $changed"
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 10000) }' || fail "the view did not change"

  # Ctrl+Q asks, y ends the flight and starts the launcher with -a.
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  wait_file "$tmp/vt_gui.args"
  [ "$(cat "$tmp/vt_gui.args")" = "-a" ] || fail "the launcher was not started with -a"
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
  wait_file "$tmp/ventsim.args"
  [ "$(cat "$tmp/ventsim.args")" = "-stn=VTLauncher.stn" ] || fail "no new simulator with VTLauncher.stn"
  [ ! -f "$tmp/vt_gui.args" ] || fail "the launcher was started at restart"
  echo "flight: ok ($SECONDS s)"
}

# bad-input: unknown options and a frame rate of 0 print the usage, a
# missing options file, situation or scenery gives its alert text; each
# ends with status 1.
run_bad_input() {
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
  return 0
}

e2e_main "$@"
