#!/usr/bin/env bash
# What the pilot sees outside: the sky, the cameras and their steering, the automatic camera, the glider's registration, shadow, label and ribbon, the windsock.
#   tools/with-xvfb.sh tools/e2e/views.sh <build-dir> <run>
#
# Runs: sky, cameras, pointer, autocam, registration, shadow, windsock, overlays (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# The window's part of $tmp/<name>-root.png (a shot of the whole screen)
# into $tmp/<name>.png.
window_part() {  # name
  convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
}
# The share of the window's pixels, in per cent, that differ between
# $tmp/<a>.png and $tmp/<b>.png (window parts) at a fuzz of 5 %.
share_differ() {  # a, b
  awk -v n="$(pixels_differ "$tmp/$1.png" "$tmp/$2.png")" -v t=$((ww * wh)) 'BEGIN { printf "%d", 100 * n / t }'
}
# The pixels of the picture convert's arguments make, "x y r g b" (0..255)
# a line, row by row: the raw bytes read by od, which is many times faster
# than ImageMagick's own text output.
pixel_lines() {  # width of that picture, convert's arguments...
  local w=$1
  shift
  convert "$@" -depth 8 rgb:- | od -An -v -tu1 -w3 | awk -v w="$w" '{ print (NR - 1) % w, int((NR - 1) / w), $1, $2, $3 }'
}
# Pixels of an image whose channels pass every test ("r>0.85", "b<0.25":
# a fraction of the full scale), counted with ImageMagick's channel
# operations: its per-pixel interpreter (-fx) takes seconds for a shot.
count_where() {  # image, tests...
  local image=$1 t v args=()
  shift
  for t in "$@"; do
    v=${t:2}
    case $t in
      ?\>*) args+=("(" "$image" -channel "${t:0:1}" -separate +channel -threshold "$(percent "$v")" ")") ;;
      ?\<*) args+=("(" "$image" -channel "${t:0:1}" -separate +channel -negate -threshold "$(percent "1 - $v")" ")") ;;
    esac
  done
  convert "${args[@]}" -evaluate-sequence min -format '%[fx:int(mean * w * h + 0.5)]' info:
}
percent() { awk "BEGIN { printf \"%.6g%%\", ($1) * 100 }"; }
# Pixels whose intensity (Rec. 709 luma) is more than a fraction of the
# full scale lower in the second image than in the first.
darker_count() {  # image, image, fraction
  convert "(" "$1" -grayscale Rec709Luma ")" "(" "$2" -grayscale Rec709Luma ")" -compose minus_src -composite \
    -threshold "$(percent "$3")" -format '%[fx:int(mean * w * h + 0.5)]' info:
}
# Flies on until the flight log holds the seconds of flight, at the time
# scale raised by Ctrl+Up (twice per doubling; a lost key only makes it
# take longer).
fly_for() {  # seconds, doublings of the time scale
  [ "${2:-0}" -eq 0 ] || xdotool key --window "$window" --delay 100 --repeat "$2" ctrl+Up
  wait_until "$1 s of flight in flight.log" flown_at_least "$1"
}
# Ends a flight through the remote-control port, sent again while it runs.
remote_quit() {
  for _ in 1 2 3; do
    send 'QUIT\n'
    poll 20 sim_ended && break
  done
  wait_sim || fail "ventsim ended with status $? after QUIT"
}

# sky: the demo situation at 12:00 and at 19:00 in the spot view: at noon,
# after half a minute of flight, cumulus in the sky and, after the
# draw_task key, the task's columns; at 19:00, the view turned to the sun,
# the sun low ahead, above the horizon, and its lens flare: against the
# same view with the flare switched off (lens_flare = false), lighter
# pixels along the line from the sun through the middle of the window, on
# both sides of the middle; the start's view differs in sky colour between
# the two times. One start for each time of day and one without the flare;
# the half minute of flight at noon is flown at eight times the speed.
run_sky() {
  # The window's pixels of a screenshot, as "x y r g b" lines, every
  # second pixel each way.
  window_pixels() {
    local geom wx wy ww wh
    window_geometry
    echo "$ww $wh" >"$tmp/size"
    pixel_lines $((ww / 2)) "$1" -crop "${ww}x${wh}+${wx}+${wy}" +repage -sample "$((ww / 2))x$((wh / 2))!"
  }
  # One flight at a time of day in the spot view, then Ctrl+Q, y.
  # Arguments: the time, then steps: "resume", "pause" (the p key),
  # "fly:<s>" (s seconds of flight at eight times the speed), "task" (the
  # draw_task key), "look:<degrees>" (the view turned right by a right
  # drag), "shot:<name>" (once settled), "changed:<name>" (once changed
  # from the shot before, then settled). Every shot is of a paused flight:
  # scenery still streaming in does not count as a difference of the time
  # of day.
  fly_at() {
    local time=$1 step last=""
    shift
    sed -e "s/^time = .*/time = $time/" "$root/data/situation/demo.stn" >"$data/situation/sky.stn"
    start_sim -stn=sky.stn
    window_geometry
    key_until F3 "View: spot"
    for step in "$@"; do
      case $step in
        resume) key_until p "Flight resumed" ;;
        pause) key_until p "Flight paused" ;;
        fly:*) fly_for "${step#fly:}" 3 ;;
        task) xdotool key --window "$window" ctrl+d; events_taken ;;
        look:*) look_by "${step#look:}" 0 ;;
        shot:* | changed:*)
          local name=${step#*:}
          if [ "${step%%:*}" = shot ]; then
            settled_shot "$tmp/$name.png"
          else
            changed_shot "$tmp/$name.png" "$last" 100
          fi
          last="$tmp/$name.png"
          window_pixels "$last" >"$tmp/$name.txt" ;;
      esac
    done
    kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the flight at $time"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
    if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$data/ventsim.log" "$VT_E2E_SHOTS/ventsim-$time.log"; fi
  }
  # Noon: the flight runs a while for its thermals to raise their clouds,
  # paused again for the shots. 19:00: the view turned 63 degrees left, to
  # the sun.
  fly_at 12:00:00 shot:noon0 resume fly:30 pause shot:noon task changed:noon-task
  fly_at 19:00:00 shot:evening0 look:-63 changed:evening
  # The same evening view without the lens flare, everything else as it was.
  rm -f "$data/options.dat"
  sed -e 's/^lens_flare .*/lens_flare         = false/' "$root/data/options.dat" >"$data/options.dat"
  fly_at 19:00:00 shot:plain0 look:-63 changed:evening-plain
  # VT_E2E_SHOTS=<dir> keeps the screenshots for a look.
  keep_shots "$tmp"/*.png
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
  return 0
}

# cameras: the chase (F7), free-flight (F6) and overview (F8) views of the
# paused demo flight, each steered with the mouse as a user does: the free
# camera sped up by a right drag and turned by a left drag, the overview
# turned by a right drag, wheeled in to the glider and centred on the
# ground by a left click. The three views differ; the overview looks down
# on the glider, with no sky in view, until the click leaves it behind.
run_cameras() {
  start_sim -stn=demo.stn
  window_geometry
  cx=$((ww / 2)) cy=$((wh / 2))
  # A drag with the button held: press at the middle, move by dx, dy in
  # steps, hold for the given seconds (the free camera turns while the
  # left button is held), release.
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
  # A shot once the screen differs from the one before the cause (the
  # events sent taken, then at least a twentieth of the window changed)
  # and has settled.
  after() {  # name, reference name
    events_taken
    changed_shot "$tmp/$1-root.png" "$tmp/$2-root.png" $((ww * wh / 20))
  }

  key_until F7 "View: chase"
  settled_shot "$tmp/chase-root.png"
  # Free flight from the glider: a tenth of the speed range forward for
  # two seconds, then a turn to the right. It flies on, so its shot is the
  # first that has moved away from where it started.
  xdotool key --window "$window" F6
  events_taken
  settled_shot "$tmp/free0-root.png"
  drag 3 0 $((-wh / 20)) 2
  drag 1 $((ww / 20)) 0 1
  events_taken
  differing_shot "$tmp/free-root.png" "$tmp/free0-root.png" $((ww * wh / 20))
  xdotool key --window "$window" F8
  events_taken
  settled_shot "$tmp/overview-root.png"
  # A right drag over a quarter of the width turns the overview 45 degrees.
  drag 3 $((ww / 4)) 0 0.2
  after overview-turned overview
  # 45 wheel steps in: from 10 km to about 90 m.
  xdotool mousemove --window "$window" "$cx" "$cy" click --repeat 45 --delay 30 4
  after overview-near overview-turned
  # A left click stops following: the ground the middle of the view shows
  # becomes the centre, 90 m ahead of the eye, which leaves the glider
  # (700 m above that ground) behind it.
  xdotool click 1
  after overview-ground overview-near
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended while the cameras were steered"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  grep -q "refused" "$data/ventsim.log" && fail "a camera refused its input"

  # The window's part of each shot.
  for s in chase free overview overview-turned overview-near overview-ground; do
    window_part "$s"
  done
  keep_shots "$tmp"/*.png
  for pair in "chase free" "chase overview" "free overview" "overview overview-turned"; do
    set -- $pair
    p=$(share_differ "$1" "$2")
    echo "$1 / $2: $p % of the pixels differ"
    [ "$p" -ge 20 ] || fail "the $1 and $2 views hardly differ"
  done
  # Looking down 45 degrees from above: ground to the top edge, no sky.
  read -r tr tg tb < <(convert "$tmp/overview.png" -crop "$((ww * 9 / 10))x$((wh / 10))+$((ww / 20))+$((wh / 50))" \
    +repage -resize 1x1\! -depth 8 txt:- | sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p')
  echo "overview: top of the window rgb($tr, $tg, $tb)"
  awk -v r="$tr" -v g="$tg" -v b="$tb" 'BEGIN { exit !(b > r + 20 && b > g && b > 100) }' &&
    fail "sky at the top of the overview"
  # Near: the glider in the middle, its white wings seen from above over
  # the fields far below, where the far view has only ground. (The paused
  # flight's prompt lies in the middle of all three: the far view's count
  # is its white.)
  white() {
    convert "$tmp/$1.png" -crop "$((ww / 5))x$((wh / 5))+$((ww * 2 / 5))+$((wh * 2 / 5))" +repage "$tmp/$1-middle.png"
    count_where "$tmp/$1-middle.png" "r>0.85" "g>0.85" "b>0.85"
  }
  near=$(white overview-near); far=$(white overview)
  echo "overview: $near white pixels in the middle near the glider, $far from 10 km"
  [ "$near" -gt $((far + 150)) ] || fail "no glider in the middle of the near overview"
  ground=$(white overview-ground)
  echo "overview: $ground white pixels in the middle once the click centred it on the ground"
  [ "$ground" -lt $((far + (near - far) / 4)) ] || fail "the left click did not centre the overview on the ground"
  echo "cameras: ok ($SECONDS s)"
  return 0
}

# pointer: in the cockpit view of the paused demo flight a right drag over
# a quarter of the window turns the view 45 degrees, where it stays after
# the release; the middle of the window shows something else than before.
run_pointer() {
  start_sim -stn=demo.stn
  window_geometry
  key_until F2 "View: cockpit"
  settled_shot "$tmp/ahead-root.png"
  window_part ahead
  look_by 45 0
  # Moves after the release turn nothing.
  xdotool mousemove --window "$window" 5 5
  grep "Pointer look" "$data/ventsim.log" || fail "no pointer look in the log"
  grep -q "Pointer look ended at 45.0," "$data/ventsim.log" || fail "the look did not end 45 degrees to the right"
  # Each turned frame renews the view's impostors: the shot once it has
  # settled.
  changed_shot "$tmp/turned-root.png" "$tmp/ahead-root.png" $((ww * wh / 20))
  window_part turned
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
  events_taken
  settled_shot "$tmp/still-root.png"
  window_part still
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the drag"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/ahead.png "$tmp"/turned.png "$tmp"/still.png
  turned=$(share_differ ahead turned) still=$(share_differ turned still)
  echo "pointer: $turned % of the pixels differ after the drag, $still % after a move without a button"
  [ "$turned" -ge 20 ] || fail "the right drag did not turn the cockpit view"
  [ "$still" -lt 5 ] || fail "the view moved without a button held"
  echo "pointer: ok ($SECONDS s)"
  return 0
}

# autocam: the automatic camera (Ctrl+B) on the demo flight sped up eight
# times: it starts in the spot view and changes every 30 s of flight to
# the moving map (the cockpit view behind it), back to the cockpit, then
# the fly-by and the spot view again, each change written to the log; a
# screenshot of each of the four, the flight paused by the remote port
# while it is taken, and they differ.
run_autocam() {
  remote_control_on
  start_sim -stn=demo.stn
  window_geometry
  # The flight held while a shot is taken: the view of the line awaited
  # must still be the one shown once the pause has come (the next line
  # not yet logged). A pause sets the time scale back to 1.
  held_shot() {  # name, text of the next view's line
    remote_until 'PAUSE 1\n' "Flight paused"
    [ -z "$2" ] || [ "$(log_count "$2")" -eq 0 ] || fail "the view after $1 came before the pause"
    settled_shot "$tmp/$1.png"
    remote_until 'PAUSE 0\nSRT 8\n' "Flight resumed"
  }
  # 30 s of flight in about 4 s.
  remote_until 'PAUSE 0\nSRT 8\n' "Flight resumed"
  key_until ctrl+b "Automatic camera on"
  # The spot view hands over to the map, whose period ends back in the
  # cockpit.
  views=("Automatic camera: map and cockpit:" "Moving map shown:map" "Moving map left:cockpit"
         "Automatic camera: fly-by:flyby" "Automatic camera: spot:spot")
  for i in "${!views[@]}"; do
    view=${views[$i]} next=${views[$((i + 1))]:-}
    wait_log "${view%:*}"
    [ -z "${view##*:}" ] || held_shot "${view##*:}" "${next%:*}"
  done
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  for s in map cockpit flyby spot; do
    mv "$tmp/$s.png" "$tmp/$s-root.png"
    window_part "$s"
  done
  keep_shots "$tmp"/*.png
  for pair in "map cockpit" "map flyby" "map spot" "cockpit flyby" "cockpit spot" "flyby spot"; do
    set -- $pair
    p=$(share_differ "$1" "$2")
    echo "$1 / $2: $p % of the pixels differ"
    [ "$p" -ge 10 ] || fail "the $1 and $2 views hardly differ"
  done
  echo "autocam: ok ($SECONDS s)"
  return 0
}

# registration: the demo glider from its left side in the spot view,
# paused at the start, once with its registration and once without (the
# reference): in the glider's part of the window the registration's dark
# letters make the difference.
run_registration() {
  cfg="$data/aircraft/stdcirrus/aircraft.cfg"
  # The spot camera 8 m from the glider (15 by default): the paused
  # flight's prompt in the middle of the window then covers only part of
  # the registration.
  rm -f "$data/options.dat"
  sed -e 's/^cam_zoom_dist .*/cam_zoom_dist   = 8/' "$root/data/options.dat" >"$data/options.dat"
  # One paused start in the spot view, turned 75 degrees left to the
  # glider's left side. Arguments: the registration line's replacement,
  # the shot's name.
  side_shot() {
    rm -f "$cfg"
    sed -e "s/^aircraft_reg = .*/$1/" "$root/data/aircraft/stdcirrus/aircraft.cfg" >"$cfg"
    start_sim -stn=demo.stn
    local geom wx wy ww wh
    window_geometry
    key_until F3 "View: spot"
    settled_shot "$tmp/$2-behind.png"
    look_by -75 0
    changed_shot "$tmp/$2.png" "$tmp/$2-behind.png" $((ww * wh / 20))
    # The middle of the window, where the spot view keeps the glider.
    convert "$tmp/$2.png" -crop "$((ww / 2))x$((wh / 2))+$((wx + ww / 4))+$((wy + wh / 4))" +repage "$tmp/$2-crop.png"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
  }
  side_shot "aircraft_reg = D-5353" marked
  side_shot "aircraft_reg = # none" reference
  keep_shots "$tmp"/*.png
  # Pixels that differ, and of those how many are darker with the registration.
  changed=$(compare -metric AE -fuzz 10% "$tmp/marked-crop.png" "$tmp/reference-crop.png" null: 2>&1 || true)
  darker=$(darker_count "$tmp/reference-crop.png" "$tmp/marked-crop.png" 0.12)
  echo "registration: $changed pixels differ from the reference, $darker of them darker"
  awk -v n="$changed" -v d="$darker" 'BEGIN { exit !(n + 0 > 40 && d + 0 > 30) }' ||
    fail "no registration on the glider's side"
  echo "registration: ok"
  return 0
}

# shadow: the demo glider paused on the runway of the winch situation, the
# spot view turned down over it, once casting its shadow and once not:
# with the shadow many pixels beside the glider are darker, hardly any
# lighter.
run_shadow() {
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
    settled_shot "$tmp/$2-behind-root.png"
    look_by 0 -35
    changed_shot "$tmp/$2-root.png" "$tmp/$2-behind-root.png" $((ww * wh / 20))
    window_part "$2"
    mv "$tmp/$2.png" "$tmp/$2-win.png"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
  }
  top_shot "shadow = true" shadow
  top_shot "shadow = false" plain
  keep_shots "$tmp"/*.png
  darker=$(darker_count "$tmp/plain-win.png" "$tmp/shadow-win.png" 0.08)
  lighter=$(darker_count "$tmp/shadow-win.png" "$tmp/plain-win.png" 0.08)
  echo "shadow: $darker pixels darker with the shadow, $lighter lighter"
  awk -v d="$darker" -v l="$lighter" 'BEGIN { exit !(d + 0 > 200 && l + 0 < d / 4) }' || fail "no shadow under the glider"
  echo "shadow: ok"
  return 0
}

# windsock: the glider on the grass of the winch situation facing the
# demo airfield's windsock, in a wind of 6 m/s from the west and, in a
# second run, from the east, flown a few seconds: in the spot view the
# sock's orange lies further east with the westerly than with the easterly.
run_windsock() {
  # The glider on the demo airfield's grass, 30 m south of the windsock (it
  # stands 380 m along runway 10 from the runway's middle, 45 m to its
  # right: 21.7 m north, 382.0 m west of 44.2 N 5.9 E), facing north with
  # the parking brake set, in a wind of 6 m/s at the ground from the given
  # direction. Flown for 12 s for the sock to settle, paused, shot in the
  # spot view. Arguments: where the wind comes from, the shot's name. At
  # the time scale of 1: the sock's jitter is smoothed frame by frame, and
  # at four times the speed on a busy machine too few frames smooth it.
  sock_shot() {
    sed -e 's/^latitude = .*/latitude = 44.199928/' -e 's/^longitude = .*/longitude = 5.895208/' \
      -e 's/^yaw = .*/yaw = 0/' -e 's/^winchlaunch = .*/winchlaunch = false/' \
      -e "s/^   simple {/   wind_layer {\n      altitude = 0\n      direction = $1\n      strength = 6\n   }\n&/" \
      "$root/data/situation/winch.stn" >"$data/situation/sock.stn"
    start_sim -stn=sock.stn
    window_geometry
    key_until F3 "View: spot"
    key_until ctrl+period "Parking brake set"
    key_until p "Flight resumed"
    fly_for 12 0
    key_until p "Flight paused"
    settled_shot "$tmp/$2.png"
    # The middle of the window, where the sock stands over the glider.
    convert "$tmp/$2.png" -crop "$((ww * 2 / 5))x$((wh / 2))+$((wx + ww * 3 / 10))+$((wy + wh / 10))" +repage "$tmp/$2-crop.png"
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
  }
  sock_shot 270 westerly
  sock_shot 90 easterly
  keep_shots "$tmp"/*.png
  # The sock's orange pixels and their mean column: blown to the east
  # (right) by the westerly, to the west by the easterly.
  orange() {
    pixel_lines "$(identify -format %w "$1")" "$1" |
      awk '$3 > 170 && $4 > 50 && $4 < 150 && $5 < 90 { n++; x += $1 } END { if (n) printf "%d %.1f\n", n, x / n; else print 0, 0 }'
  }
  read -r wn wx_ < <(orange "$tmp/westerly-crop.png")
  read -r en ex < <(orange "$tmp/easterly-crop.png")
  echo "windsock: westerly $wn orange pixels about column $wx_, easterly $en about column $ex"
  awk -v wn="$wn" -v en="$en" -v w="$wx_" -v e="$ex" 'BEGIN { exit !(wn > 20 && en > 20 && w - e > 8) }' ||
    fail "the windsock does not turn with the wind"
  echo "windsock: ok"
  return 0
}

# overlays: two minutes of flight (at 16 times the speed, through the
# remote-control port, read from the flight log), then paused in the spot
# view: the "toggle_labels" (l) and "track_ribbon" (Shift+L) keys show the
# glider's label and its track ribbon, found by comparing with the shot
# before the keys.
run_overlays() {
  remote_control_on
  start_sim -stn=demo.stn
  window_geometry
  remote_until 'PAUSE 0\nSRT 16\n' "Flight resumed"
  wait_until "two minutes of flight in flight.log" flown_at_least 120
  remote_until 'PAUSE 1\nVIEW 1\nPANH 150\nPANV -15\n' "Flight paused"
  wait_log "View: spot"
  settled_shot "$tmp/plain.png"
  xdotool key --window "$window" l
  xdotool key --window "$window" shift+l
  events_taken
  changed_shot "$tmp/overlays.png" "$tmp/plain.png" 300
  # The label sits on the glider, under the pause prompt and the keys'
  # notices: seen in flight, once the notices have aged their second of
  # flight (at the time scale of 1 the pause set: a time scale line would
  # add its own notice).
  flown=$(flown_seconds)
  remote_until 'PAUSE 0\n' "Flight resumed"
  wait_until "two more seconds of flight in flight.log" flown_at_least $((flown + 2))
  import -window root "$tmp/running.png"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the flight"
  remote_quit
  keep_shots "$tmp"/*.png "$data/ventsim.log"
  changed=$(pixels_differ "$tmp/plain.png" "$tmp/overlays.png" 8%)
  # The ribbon's green band, and the label's yellow stripe on the glider
  # in the middle of the window.
  middle() { convert "$1" -crop "400x200+$((wx + ww / 2 - 200))+$((wy + wh / 2 - 100))" +repage "$tmp/$2"; }
  middle "$tmp/plain.png" plain-middle.png
  middle "$tmp/running.png" running-middle.png
  green_test=("g>0.5" "r<0.35" "b<0.35") yellow_test=("r>0.8" "g>0.7" "b<0.25")
  green0=$(count_where "$tmp/plain.png" "${green_test[@]}") green=$(count_where "$tmp/overlays.png" "${green_test[@]}")
  yellow0=$(count_where "$tmp/plain-middle.png" "${yellow_test[@]}")
  yellow=$(count_where "$tmp/running-middle.png" "${yellow_test[@]}")
  echo "overlays: $changed pixels changed by the keys; ribbon green $green0 -> $green; label yellow $yellow0 -> $yellow"
  awk -v c="$changed" 'BEGIN { exit !(c + 0 > 300) }' || fail "the keys changed nothing"
  [ "$green" -gt $((green0 + 100)) ] || fail "no green track ribbon in the view"
  [ "$yellow" -gt $((yellow0 + 30)) ] || fail "no label on the glider"
  echo "overlays: ok ($SECONDS s)"
  return 0
}

e2e_main "$@"
