#!/usr/bin/env bash
# Launches and the parts moved by keys: aerotow, winch, gear, flaps and canopy.
#   tools/with-xvfb.sh tools/e2e/controls.sh <build-dir> <run>
#
# Runs: aerotow, winch, keys (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# Pixels of a colour class in a part of a shot: image, x, y, width and
# height as fractions of the window (window_geometry read while it is
# open), fx expression of the class.
count_in() {
  local x y w h
  x=$(awk -v a="$2" -v b="$ww" -v o="$wx" 'BEGIN { printf "%d", o + a * b }')
  y=$(awk -v a="$3" -v b="$wh" -v o="$wy" 'BEGIN { printf "%d", o + a * b }')
  w=$(awk -v a="$4" -v b="$ww" 'BEGIN { printf "%d", a * b }')
  h=$(awk -v a="$5" -v b="$wh" 'BEGIN { printf "%d", a * b }')
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fx "$6 ? 1 : 0" -format "%[fx:int(mean * w * h + 0.5)]" info:
}
# The time scale doubled (Ctrl+Up) or halved (Ctrl+Down) from one value
# to another, each step seen in the log before the next key.
time_scale() {  # from, to (powers of two)
  local s=$1
  while [ "$s" -lt "$2" ]; do s=$((s * 2)); key_until ctrl+Up "Time speedup: x$s\.0"; done
  while [ "$s" -gt "$2" ]; do s=$((s / 2)); key_until ctrl+Down "Time speedup: x$s\.0"; done
}

# Remote words that log nothing, sent again while the log lacks the answer
# to the THML that follows them in the same datagram.
remote_taken() {  # lines
  remote_until "$1THML\n" "Nearest thermal"
}

# Shared by aerotow and winch: the glider on the runway, the flight
# running, the launch begun by space.
tow_start() {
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
  # The flight starts paused.
  key_until p "Flight resumed"
  key_until space "$1"
}

# aerotow: aerotow.stn; space starts the tug (at 8 times the speed, the
# last 100 m at 4 times), the tow-heading keys hold it straight, the
# glider is trimmed and held on heading through the remote-control port
# (no stick keys exist); at 200 m, paused, the spot view turned to look up
# 20 degrees from below the glider shows the rope down to the tug ahead;
# "release" (r) once the log names 500 m lets go within 50 m of it, the
# tug's pilot turns away, and the same view, paused once it has lost the
# rope, no longer shows it. Each key is sent again while the log does not
# show it.
run_aerotow() {
  tow_start "Tow activated"
  # The tug straight ahead (a step right and back), the glider trimmed for
  # the towing speed and held on the runway's heading.
  key_until ctrl+Right "Towplane: heading .* resulting in"
  key_until ctrl+Left "Towplane: heading .* resulting in"
  remote_taken 'TRM 0.08\nAPHDG 1 280\n'
  time_scale 1 8
  # The log names each 100 m of the climb on tow. At 200 m, paused, the
  # spot view turned up from below the glider: the rope down to the tug
  # ahead against the sky.
  wait_log "On tow: 200 m above the ground"
  key_until p "Flight paused"
  key_until F3 "View: spot"
  # (The spot view starts 10 degrees down.)
  look_by 0 30
  settled_shot "$tmp/towing.png"
  # The rope: a dark line from the glider's nose, in the middle of the
  # view, down to the tug below it against the sky.
  dark='r < 0.3 && g < 0.3 && b < 0.35'
  ahead=$(count_in "$tmp/towing.png" 0.4 0.58 0.25 0.3 "$dark")
  echo "aerotow: $ahead rope pixels below the glider on tow"
  [ "$ahead" -gt 60 ] || fail "no tug ahead on its rope"
  key_until p "Flight resumed"
  # (The pause set the time scale back to 1.)
  time_scale 1 8
  # The last 100 m at 4 times the speed only: the release key that comes
  # a second late on a busy machine then comes some 12 m high, not 25.
  wait_log "On tow: 400 m above the ground"
  time_scale 8 4
  wait_log "On tow: 500 m above the ground"
  key_until r "Release key at"
  released=$(sed -n 's/.*Release key at \([0-9-]*\) m above the ground.*/\1/p' "$data/ventsim.log" | head -n1)
  echo "aerotow: released at $released m above the ground"
  [ "$released" -ge 450 ] && [ "$released" -le 550 ] || fail "released at $released m, not at 500 m"
  wait_log "Towplane: Glider release"
  # The tug turns away with its rope: the same view, flying on, until the
  # rope has left it, then paused for the shot that shows it gone.
  rope_gone() {
    root_shot flying
    [ "$(count_in "$tmp/flying.png" 0.4 0.58 0.25 0.3 "$dark")" -lt $((ahead / 4)) ]
  }
  wait_until "the tug and its rope to leave the view" rope_gone
  key_until p "Flight paused"
  settled_shot "$tmp/away.png"
  sim_ended && fail "ventsim ended after the release"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log"
  after=$(count_in "$tmp/away.png" 0.4 0.58 0.25 0.3 "$dark")
  echo "aerotow: $after rope pixels below the glider after the release"
  [ "$after" -lt $((ahead / 4)) ] || fail "the rope still hangs below the glider after the release"
  echo "aerotow: ok ($SECONDS s)"
  return 0
}

# winch: winch.stn; space starts the winch (at 4 times the speed), the
# glider trimmed back through the remote-control port; the hook opens by
# itself between 30 % and 45 % of the 800 m cable above the field,
# "Winch: Done." follows; paused in the climb, the spot view turned down
# shows the cable's parachute orange ahead of the glider.
run_winch() {
  tow_start "Winch launch started"
  # Trimmed back for the climb, wings level on the runway's heading.
  remote_taken 'TRM 0.25\nAPHDG 1 280\n'
  time_scale 1 4
  # In the climb, paused, the spot view turned down over the glider: the
  # cable ahead of it with its parachute, closed while the glider hangs on
  # it.
  wait_log "On the winch: 100 m above the ground"
  key_until p "Flight paused"
  key_until F3 "View: spot"
  look_by 0 -45
  # Each turned frame renews the view's impostors: a shot once two in a
  # row nearly agree.
  settled_shot "$tmp/parachute.png" 2000
  key_until p "Flight resumed"
  time_scale 1 4
  wait_log "Winch launch: released at"
  released=$(sed -n 's/.*Winch launch: released at \([0-9-]*\) m above the ground.*/\1/p' "$data/ventsim.log" | head -n1)
  echo "winch: released at $released m above the ground, $((released * 100 / 800)) % of the cable"
  [ "$released" -ge 240 ] && [ "$released" -le 360 ] || fail "released at $released m, not between 30 % and 45 % of 800 m"
  wait_log "Winch: Done."
  sim_ended && fail "ventsim ended after the launch"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log"
  # Its orange, lit and shaded (the HUD's red text kept out of the box).
  orange=$(count_in "$tmp/parachute.png" 0.1 0.1 0.8 0.83 'r > 0.55 && g < 0.55 * r && b < 0.15')
  echo "winch: $orange parachute pixels in the view in the climb"
  [ "$orange" -gt 20 ] || fail "no parachute in view"
  echo "winch: ok ($SECONDS s)"
  return 0
}

# keys: the keys that move parts of the glider, on the flapped
# self-launcher in the spot view 8 m away, each shot taken after the
# model's log line that the part's motion ended: 700 m up, seen from
# behind and below at 4 times the speed, g raises and lowers the gear
# twice (the tyre's black under the fuselage comes and goes); standing on
# the runway at 8 times the speed, seen from behind and above once it has
# come to rest, f five times lowers the flaps and c opens the canopy:
# between the shots the inner trailing edges change with the flaps only,
# the canopy's place with the canopy only.
run_keys() {
  # The winch situation's calm, cloudless air, on the flapped self-launcher,
  # without the winch: name, altitude above the ground, speed.
  situation() {
    sed -e 's/^aircraftId = .*/aircraftId = antares20e/' -e "s/^altitude = .*/altitude = $2/" \
      -e "s/^speed = .*/speed = $3/" -e 's/^winchlaunch = .*/winchlaunch = false/' \
      "$root/data/situation/winch.stn" >"$data/situation/$1.stn"
  }
  # A motion's key, then the models' line that it ended, then a key bound
  # to nothing, which the simulator logs as it takes it: in a pass after
  # the frame that ended the motion was drawn. From then on every shot
  # shows its end (at 8 times the speed the frame before is a fifth of
  # the motion away).
  motion() {  # key, arrival text, end text
    local before
    before=$(log_count "$3")
    key_until "$1" "$2"
    log_grows "$3" "$before" 60 || fail "no end of '$3' in the log"
    events_taken
  }
  # The spot view turned by yaw and pitch, the flight running at a time
  # scale: the parts' motions and the flight's run on flight time.
  spot_view() {  # yaw, pitch, time scale
    key_until F3 "View: spot"
    window_geometry
    look_by "$1" "$2"
    key_until p "Flight resumed"
    time_scale 1 "$3"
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
  # (Faster than 4 times, the glider's attitude would change more between
  # a motion's end and its shot.)
  situation keys-air 700 30
  start_sim -stn=keys-air.stn
  spot_view 0 30 4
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
  spot_view 0 -10 8
  # Canopy cycles until two shots after them agree in the middle of the
  # window: the glider has come to rest on its wheel and a wing tip. On a
  # loaded machine the flight runs slower than the clock and its last rocking
  # dies out over more cycles. (The shots compared are a cycle of flight
  # time apart at any time scale.)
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
  keep_shots "$tmp"/*.png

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
  return 0
}

e2e_main "$@"
