#!/usr/bin/env bash
# The cockpit: the panel's gauges and the dock, the HUD, the radio and the GPS navigator.
#   tools/with-xvfb.sh tools/e2e/instruments.sh <build-dir> <run>
#
# Runs: panel, hud, radio, gpsnav (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# panel: in the cockpit view of the paused demo flight the panel's gauges
# are drawn and a click on the variometer reaches it (the log names the
# node); a double click docks it in the lower-left corner (its marks light
# up the dark floor there), and a click on the docked copy reaches it
# through the dock.
run_panel() {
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
  return 0
}

# hud: the demo task flown a few seconds, then paused in the spot view; the
# hud_mode key steps the HUD from 1 to 2, 0 and back to 1. Mode 1's
# flight data at the top and mode 2's info bar at the bottom make the two
# shots differ in those strips; mode 0 has neither (its top is mode 2's,
# its bottom has no bar).
run_hud() {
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
  return 0
}

# radio: the demo flight on the electric self-launcher, flying, in the
# cockpit view: its radio's screen (found by its grey) changes when the
# frequency dialog tunes 122.725 and looks as at the start at 122.70
# again; a click on it and the keys 1 2 2 . 7 2 5 make it look as the
# dialog's 122.725 did (ImageMagick crops of the shots; each shot is
# searched anew, since the cockpit sways).
run_radio() {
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
  return 0
}

# gpsnav: the demo flight on a racing glider in the cockpit view, its
# heading held through the remote-control port: flying away from the
# navigator's target, its screen (the right one of the two grey screens)
# shows the full row of steering bars with the arrow; turned towards the
# target (the bearing from the navigator's log line), at most four bars,
# and the bars' strip of the screen differs (ImageMagick crops, each shot
# searched anew).
run_gpsnav() {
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
  return 0
}

e2e_main "$@"
