#!/usr/bin/env bash
# The cockpit: the panel's gauges and the dock, the HUD, the radio and the GPS navigator.
#   tools/with-xvfb.sh tools/e2e/instruments.sh <build-dir> <run>
#
# Runs: panel, hud, radio, gpsnav (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# A shot of the window alone into $tmp/<name>.png (the screen's in
# <name>-root.png).
shot() {
  import -window root "$tmp/$1-root.png"
  convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage -quality 10 "$tmp/$1.png"
}
# Shots of the window until the command, given the shot's name last,
# accepts one: the frames that show a cause come late on a busy machine.
# False when none did within E2E_BOUND s (the check after it says what is
# wrong).
shot_until() {  # name, command...
  local name=$1
  shift
  poll "$E2E_BOUND" shot_passes "$name" "$@"
}
shot_passes() { shot "$1"; "${@:2}" "$1"; }

# panel: in the cockpit view of the paused demo flight the panel's gauges
# are drawn and a click on the variometer reaches it (the log names the
# node); a double click docks it in the lower-left corner (its marks light
# up the dark floor there), and a click on the docked copy reaches it
# through the dock.
run_panel() {
  start_sim -stn=demo.stn
  window_geometry
  # Light pixels (half the full grey or more) of a region of a shot (x y w
  # h, window pixels), in thousandths of its area.
  light_in() {
    convert "$tmp/$1.png" -crop "${4}x${5}+${2}+${3}" +repage -colorspace gray -threshold 50% \
      -format '%[fx:int(1000 * mean)]' info:
  }
  # The stdcirrus's variometer sits in the panel's lower right hole, at
  # 65 % of the width and 47 % of the height of the cockpit view; the click
  # goes to its face right of the hub, clear of the needle (which reads 0,
  # to the left). Docked, it takes the lower-left corner's dock unit, a
  # fifth of the width square (corners are the options' dock layout).
  vx=$((ww * 668 / 1000)) vy=$((wh * 458 / 1000))
  unit=$((ww / 5))
  dx=$((unit / 2 + unit / 8)) dy=$((wh - unit / 2 - unit / 16))
  key_until F2 "View: cockpit"
  # The pick uses the camera of the last drawn frame: clicks until one
  # reaches the variometer (a plain click changes nothing on it), each
  # given seconds, so that two are not taken for a double click.
  clicked=0
  for _ in $(seq 1 10); do
    clicks=$(log_count "Instrument click on variometer")
    xdotool mousemove --window "$window" "$vx" "$vy" click 1
    if log_grows "Instrument click on variometer" "$clicks" 5; then clicked=1; break; fi
  done
  [ "$clicked" = 1 ] || fail "no click reached the variometer in the cockpit"
  grep "Instrument click on" "$data/ventsim.log" | tail -n 1
  # The panel is drawn: where the click found the variometer, its dial's
  # marks and needle on the dark face, not the panel's even black (a
  # spread of the grey levels, in thousandths). The pick drew the frame.
  shot cockpit
  spread=$(convert "$tmp/cockpit.png" -crop "60x60+$((vx - 44))+$((vy - 24))" +repage -colorspace gray \
    -format '%[fx:int(1000 * standard_deviation)]' info:)
  [ "$spread" -ge 50 ] || fail "no dial drawn where the variometer is (spread $spread)"
  # A double click docks it. Two clicks that a slow frame splits are no
  # double click: sent again only while the dock stays empty.
  docked=0
  for _ in 1 2 3; do
    docks=$(log_count "Instrument dock: 1 shown")
    xdotool mousemove --window "$window" "$vx" "$vy" click --repeat 2 --delay 60 1
    if log_grows "Instrument dock: 1 shown" "$docks" 10; then docked=1; break; fi
  done
  [ "$docked" = 1 ] || fail "the double click did not dock the variometer"
  # Drawn in the corner with the next frames: its white marks, figures and
  # needle, where the cockpit's floor was dark (the lowest 40 pixels, with
  # the frame rate's text, left out).
  before=$(light_in cockpit 0 $((wh - unit)) "$unit" $((unit - 40)))
  corner_lit() { [ "$(light_in "$1" 0 $((wh - unit)) "$unit" $((unit - 40)))" -ge $((before + 8)) ]; }
  shot_until docked corner_lit || true
  after=$(light_in docked 0 $((wh - unit)) "$unit" $((unit - 40)))
  echo "panel: light pixels of the lower-left corner $before, docked $after (thousandths)"
  [ "$after" -ge $((before + 8)) ] || fail "the docked variometer does not show in the lower-left corner"
  # A click on the docked copy reaches the variometer through the dock.
  from=$(wc -l <"$data/ventsim.log")
  clicks=$(log_count "Instrument click on variometer")
  xdotool mousemove --window "$window" "$dx" "$dy" click 1
  log_grows "Instrument click on variometer" "$clicks" 20 || fail "a click in the dock did not reach the variometer"
  tail -n +$((from + 1)) "$data/ventsim.log" | grep -q "hit = variometer" || fail "the dock did not take the click"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/cockpit.png "$tmp"/docked.png
  echo "panel: ok ($SECONDS s)"
  return 0
}

# hud: the demo task flown four seconds (of simulated time, in the flight
# log), then paused in the spot view; the hud_mode key steps the HUD from
# 1 to 2, 0 and back to 1. Mode 1's flight data at the top and mode 2's
# info bar at the bottom make the two shots differ in those strips; mode 0
# has neither (its top is mode 2's, its bottom has no bar). Each shot is
# the settled picture once the strips show the step.
run_hud() {
  start_sim -stn=demo.stn
  window_geometry
  key_until F3 "View: spot"
  key_until p "Flight resumed"
  wait_until "four seconds of flight in flight.log" flown_at_least 4
  key_until p "Flight paused"
  # Strips of the window: the top 60 rows (flight data, navigation line)
  # and the bottom 30 (the info bar).
  strip() { convert "$1" -crop "${ww}x$3+$wx+$((wy + $2))" +repage "$tmp/$4"; }
  differ() { compare -metric AE -fuzz 8% "$tmp/$1" "$tmp/$2" null: 2>&1 || true; }
  # The bottom strip of a new shot differs from a mode's in more than half
  # its pixels: the info bar came or went.
  bar_stepped() {
    import -window root "$tmp/step.png"
    strip "$tmp/step.png" $((wh - 30)) 30 step-bottom.png
    strip "$tmp/mode$1.png" $((wh - 30)) 30 from-bottom.png
    awk -v n="$(differ step-bottom.png from-bottom.png)" -v a="$((ww * 30 / 2))" 'BEGIN { exit !(n + 0 > a) }'
  }
  settled_shot "$tmp/mode1.png"
  key_until h "HUD mode 2"
  poll "$E2E_BOUND" bar_stepped 1 || true
  settled_shot "$tmp/mode2.png"
  key_until h "HUD mode 0"
  poll "$E2E_BOUND" bar_stepped 2 || true
  settled_shot "$tmp/mode0.png"
  key_until h "HUD mode 1"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended while the HUD was switched"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/mode[012].png
  for m in 0 1 2; do
    strip "$tmp/mode$m.png" 0 60 "top$m.png"
    strip "$tmp/mode$m.png" $((wh - 30)) 30 "bottom$m.png"
  done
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
  return 0
}

# radio: the demo flight on the electric self-launcher, flying, in the
# cockpit view: its radio's screen (found by its grey) changes when the
# frequency dialog tunes 122.725 and looks as at the start at 122.70
# again; a click on it and the keys 1 2 2 . 7 2 5 make it look as the
# dialog's 122.725 did (ImageMagick crops of the shots; each shot is
# searched anew, since the cockpit sways). Each shot is taken once the
# radio's screen shows what the log says it was tuned to.
run_radio() {
  # The electric self-launcher, whose panel holds the radio.
  sed -e 's/^aircraftId = .*/aircraftId = antares20e/' "$root/data/situation/demo.stn" >"$data/situation/radio.stn"
  start_sim -stn=radio.stn
  window_geometry
  key_until F2 "View: cockpit"
  # Instruments are drawn while the flight runs: its three glass screens
  # made their images once their targets are made.
  key_until p "Flight resumed"
  wait_log "VskDigitalScreen: init FBO" 3
  # The radio's screen: the largest patch of its light grey in a shot
  # (the cockpit sways a little in flight, so each shot is searched).
  find_radio() {
    convert "$tmp/$1.png" -fuzz 1% -fill white -opaque "#999999" -fill black +opaque white \
      -define connected-components:verbose=true -connected-components 4 null: |
      awk '/srgb\(255,255,255\)/ && $4 > best { best = $4; box = $2 } END { print box }'
  }
  radio_size_ok() {
    local b rest
    b=$(find_radio "$1")
    rw=${b%%x*} rest=${b#*x}
    rh=${rest%%+*}
    [ -n "$b" ] && [ "$rw" -ge 20 ] && [ "$rw" -le 300 ] && [ "$rh" -ge 8 ] && [ "$rh" -le 150 ]
  }
  # The screens draw their first images with the next frames.
  shot_until start radio_size_ok || true
  box=$(find_radio start)
  echo "radio: its screen at $box in the window"
  radio_size_ok start || fail "no radio screen found ($box)"
  # A shot's radio screen, brought to the size of the first.
  crop() {
    local b
    b=$(find_radio "$1")
    [ -n "$b" ] || fail "no radio screen in the shot $1"
    convert "$tmp/$1.png" -crop "$b" +repage -resize "${rw}x${rh}!" "$tmp/$1-radio.png"
  }
  # Pixels of the radio's screen that differ between two crops.
  differ() { compare -metric AE -fuzz 12% "$tmp/$1-radio.png" "$tmp/$2-radio.png" null: 2>&1 || true; }
  # The frequency the n-th tuning set, as the log says (MHz, 3 decimals).
  tuned_to() { grep "VskCommRadio: update frq" "$data/ventsim.log" | sed -n "${1}s/.*-> \([0-9.]*\).*/\1/p" | awk '{ printf "%.3f", $1 }'; }
  # The radio tuned through the frequency dialog (Ctrl+Shift+/): the
  # reference for what typing on the radio must show. Its keys go to the
  # dialog once the log shows that its key arrived (which opened it).
  # Arguments: keys.
  dialog() {
    key_until ctrl+shift+slash "Key 100063 pressed"
    xdotool key --window "$window" --delay 50 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool key --window "$window" --delay 50 "$@" Return
  }
  # The typed frequency must look as the dialog's; the dialog's 122.725
  # must differ from 122.70 more than 122.70 differs from itself later.
  small=$((rw * rh / 25)) large=$((rw * rh / 10))
  # Shots of the radio until its screen differs from the other crop in
  # fewer (same) or at least (differs) that many pixels; the frames that
  # draw it come late on a busy machine. Arguments: same|differs, other
  # shot, pixels, shot.
  radio_shows() {
    local n
    crop "$4"
    n=$(differ "$4" "$2")
    if [ "$1" = same ]; then [ "$n" -lt "$3" ]; else [ "$n" -ge "$3" ]; fi
  }
  shot before
  crop before
  dialog 1 2 2 period 7 2 5
  wait_log "VskCommRadio: update frq" 1
  [ "$(tuned_to 1)" = 122.725 ] || fail "the dialog tuned $(tuned_to 1), not 122.725"
  # A screen that never shows it: the checks at the end say which.
  shot_until reference radio_shows differs before "$large" || true
  dialog 1 2 2 period 7 0
  wait_log "VskCommRadio: update frq" 2
  [ "$(tuned_to 2)" = 122.700 ] || fail "the dialog tuned $(tuned_to 2), not 122.70"
  shot_until restored radio_shows same before "$large" || true
  # A click on the radio's screen (again while the log does not show the
  # entry started), then the keys of 122.725.
  box=$(find_radio restored)
  rx=${box#*+} ry=${rx#*+} rx=${rx%%+*}
  started=$(log_count "VskCommRadio: entry started")
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" $((rx + rw / 2)) $((ry + rh / 2)) click 1
    log_grows "VskCommRadio: entry started" "$started" 20 && break
  done
  wait_log "VskCommRadio: entry started" $((started + 1))
  xdotool key --window "$window" --delay 100 1 2 2 period 7 2 5
  wait_log "VskCommRadio: tuned 122.725"
  shot_until typed radio_shows same reference "$small" || true
  key_until p "Flight paused"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/*.png
  tuned=$(differ before reference) restored=$(differ before restored) typed=$(differ typed reference)
  echo "radio: $tuned of $((rw * rh)) pixels change from 122.70 to 122.725, $restored back at 122.70," \
    "$typed differ between typed and tuned 122.725"
  [ "$tuned" -ge "$large" ] || fail "tuning 122.725 did not change the radio's screen"
  [ "$restored" -lt "$large" ] || fail "122.70 again does not look as at the start"
  [ "$typed" -lt "$small" ] || fail "the typed frequency does not show as 122.725"
  echo "radio: ok ($SECONDS s)"
  return 0
}

# gpsnav: the demo flight on a racing glider in the cockpit view, its
# heading held by the autopilot through the remote-control port: flying
# away from the navigator's target, its screen (the right one of the two
# grey screens) shows the full row of steering bars with the arrow; turned
# towards the target (the bearing from the navigator's log line), at most
# four bars, and the bars' strip of the screen differs (ImageMagick crops,
# each shot searched anew). The flight log shows the glider turned and
# upright (not rolled over, as it does where it meets the ridge ahead).
run_gpsnav() {
  # A racing glider, whose panel holds the navigator and the L-NAV, given
  # an autopilot for the run (the heading hold's remote words need one).
  sed -e 's/^aircraftId = .*/aircraftId = ventus2/' "$root/data/situation/demo.stn" >"$data/situation/gpsnav.stn"
  glider="$data/aircraft/ventus2"
  rm -f "$glider/aircraft.cfg"
  { cat "$root/data/aircraft/ventus2/aircraft.cfg"; echo "autopilot_file = autopilot.dat"; } >"$glider/aircraft.cfg"
  echo "# the holds' defaults" >"$glider/autopilot.dat"
  remote_control_on
  start_sim -stn=gpsnav.stn
  window_geometry
  echo "gpsnav: flight screen after $SECONDS s"
  key_until F2 "View: cockpit"
  key_until p "Flight resumed"
  # The navigator draws its bars from its second fix on.
  wait_log "VskGPSNav: steering" 2
  steering() { grep "VskGPSNav: steering" "$data/ventsim.log" | tail -n1 | sed 's/.*steering //'; }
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
  # A shot that shows the navigator's screen, its strip cut.
  bars_shot() { shot_until "$1" strip || fail "no navigator screen in $E2E_BOUND s ($(find_nav "$1"))"; }
  differ() { compare -metric AE -fuzz 15% "$tmp/$1-bars.png" "$tmp/$2-bars.png" null: 2>&1 || true; }
  # Waits for a steering line whose bar count passes the test, the
  # heading sent again meanwhile (a datagram may be lost; the hold takes it
  # again as it is). Arguments: awk condition on the count b, what is
  # awaited, heading.
  bars_are() { steering | awk -v FS=', ' "{ b = \$2 + 0; exit !($1) }"; }
  wait_bars() {
    local end=$((SECONDS + E2E_BOUND))
    until bars_are "$1"; do
      [ "$SECONDS" -lt "$end" ] || fail "the bars never showed $2 (last: $(steering))"
      send "APHDG 1 $3\n"
      poll 10 bars_are "$1" || true
    done
  }
  bearing() { steering | sed 's/.*to bearing \([0-9.-]*\),.*/\1/'; }
  # Away from the target first: the full row of bars and the arrow.
  away=$(awk -v b="$(bearing)" 'BEGIN { printf "%d", (b + 180) % 360 }')
  # The turns at four times the speed: a slow machine draws few frames.
  remote_until "SRT 4\n" "Time speedup: x4.0"
  send "APHDG 1 $away\n"
  wait_bars "b == 5" "the target behind" "$away"
  before_state=$(steering)
  # The screen's image follows the log line with the next frames: shots
  # until two in a row agree on the bars.
  bars_shot away
  bars_steady() {
    cp "$tmp/away-bars.png" "$tmp/last-bars.png"
    bars_shot away
    [ "$(differ away last)" -lt 40 ]
  }
  poll "$E2E_BOUND" bars_steady || true
  echo "gpsnav: heading $away, $before_state, screen at $(find_nav away) ($SECONDS s)"
  # Turned towards it: at most four bars, no arrow.
  toward=$(bearing)
  send "APHDG 1 $toward\n"
  wait_bars "b <= 4" "the target ahead" "$toward"
  after_state=$(steering)
  bars_turned() { strip "$1" && [ "$(differ away "$1")" -ge 40 ]; }
  shot_until turned bars_turned || true
  n=$(differ away turned)
  echo "gpsnav: heading $toward, $after_state; $n pixels of the bars' strip differ ($SECONDS s)"
  # The glider's roll and heading in the flight log's last record (floats
  # 28 and 36 bytes into its 52).
  last=$(($(stat -c %s "$data/log/flight.log") / 52 - 1))
  roll=$(od -An -tf4 -j $((last * 52 + 28)) -N4 "$data/log/flight.log" | tr -d ' ')
  heading=$(od -An -tf4 -j $((last * 52 + 36)) -N4 "$data/log/flight.log" | tr -d ' ')
  echo "gpsnav: the glider at roll $roll, heading $heading"
  key_until p "Flight paused"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/*.png
  [ "$n" -ge 40 ] || fail "the navigator's steering bars did not change in the turn"
  awk -v r="$roll" 'BEGIN { exit !(r > -90 && r < 90) }' || fail "the glider rolled over instead of turning"
  awk -v h="$heading" -v t="$toward" 'BEGIN { d = (h - t + 540) % 360 - 180; exit !(d > -45 && d < 45) }' ||
    fail "the glider did not turn to the target's bearing"
  echo "gpsnav: ok ($SECONDS s)"
  return 0
}

e2e_main "$@"
