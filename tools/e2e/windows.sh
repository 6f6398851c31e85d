#!/usr/bin/env bash
# The on-screen windows: help, chat, the menu bar and the moving map.
#   tools/with-xvfb.sh tools/e2e/windows.sh <build-dir> <run>
#
# Runs: windows, menus, map (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# Shots of the screen into $tmp/<name>.png until the command, given the
# shot's file last, accepts one: the frames that show a cause come late on
# a busy machine. False when none did within E2E_BOUND s (the check after
# it says what is wrong).
shot_until() {  # name, command...
  local name=$1
  shift
  poll "$E2E_BOUND" shot_passes "$tmp/$name.png" "$@"
}
shot_passes() { import -window root "$1"; "${@:2}" "$1"; }
# A key, sent again while the log does not show it arrived (the simulator
# logs the code of each key that did).
key_code_until() {  # key, code
  key_until "$1" "Key $2 pressed"
}

# windows: F1 opens the help window, whose key list stands in tab
# columns; a click on its close square closes it. Return opens the chat;
# a line typed and sent with Return shows as a row with the time stamp
# and "<nick>" in yellow, then the text in white. Each shot waits for the
# window's change (the help fades in and out; the chat row comes with the
# frame after the line is sent, and then fades slowly: it is read at once).
run_windows() {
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
  # The help window's region of a shot.
  region() { convert "$1" -crop "400x300+$((wx + hl))+$((wy + ht))" +repage "$tmp/$2"; }
  settled_shot "$tmp/before.png"
  region "$tmp/before.png" before-help.png
  key_code_until F1 1001
  # Open once its region differs from the view before in more pixels than
  # the check asks, and settled (faded in).
  help_shows() {
    region "$1" now-help.png
    awk -v n="$(pixels_differ "$tmp/before-help.png" "$tmp/now-help.png")" 'BEGIN { exit !(n + 0 > 60000) }'
  }
  shot_until help help_shows || true
  settled_shot "$tmp/help.png"
  # Ink where the second column starts, little just before it.
  col1=$(count "$tmp/help.png" $((hl + 80)) $((ht + 24)) 6 270 "$white")
  gap=$(count "$tmp/help.png" $((hl + 72)) $((ht + 24)) 6 270 "$white")
  col0=$(count "$tmp/help.png" $((hl + 5)) $((ht + 24)) 6 270 "$white")
  echo "help: $col0 white pixels at the first column's start, $gap before the second, $col1 at its start"
  [ "$col0" -gt 30 ] && [ "$col1" -gt 30 ] && [ "$col1" -gt $((3 * gap)) ] || fail "no tab columns in the help window"
  # The close square in the top-right corner; closed once the region has
  # lost at least half of what the window made differ, and settled (faded
  # out).
  region "$tmp/help.png" open-help.png
  open=$(pixels_differ "$tmp/before-help.png" "$tmp/open-help.png")
  help_gone() {
    region "$1" now-help.png
    awk -v n="$(pixels_differ "$tmp/open-help.png" "$tmp/now-help.png")" -v o="$open" 'BEGIN { exit !(n + 0 > o / 2) }'
  }
  xdotool mousemove --window "$window" $((hl + 400 - 8)) $((ht + 8)) click 1
  shot_until closed help_gone || true
  settled_shot "$tmp/closed.png"
  # The paused view as it was before F1.
  region "$tmp/closed.png" closed-help.png
  left=$(pixels_differ "$tmp/before-help.png" "$tmp/closed-help.png")
  echo "help: $open pixels differ from the view before F1 while open, $left once closed"
  awk -v o="$open" -v l="$left" 'BEGIN { exit !(o + 0 > 60000 && l + 0 < 600) }' || fail "the help window did not close"

  # The chat takes the keys typed once the log shows Return arrived; the
  # line goes with the next Return once all of its keys arrived.
  key_code_until Return 13
  typed=$(log_count "Key [0-9]* pressed")
  xdotool type --window "$window" --delay 60 "hello glider"
  wait_log "Key [0-9]* pressed" $((typed + 12))
  key_code_until Return 13
  # The row: yellow stamp and sender from its left end, white text after.
  # The yellow's extent: "hh:mm:ss", 5, "<e2epilot>" (about 100 pixels;
  # an empty nick would give about 60).
  row_y=$((wh - 66 - 14)) cl=$((wx + ww / 2 - 200 + 5))
  yellow() {
    convert "$1" -crop "300x18+$cl+$((wy + row_y))" +repage -depth 8 txt:- |
      awk -F'[,:() ]+' 'NR > 1 && $3 > 130 && $4 > 130 && $5 < $3 - 60 { if (lo == "" || $1 < lo) lo = $1; if ($1 > hi) hi = $1 }
        END { print (lo == "" ? -1 : lo), (hi == "" ? -1 : hi) }'
  }
  row_shows() { read -r ylo yhi < <(yellow "$1"); [ "$ylo" -ge 0 ]; }
  shot_until chat row_shows || true
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended in the chat"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/*.png
  read -r ylo yhi < <(yellow "$tmp/chat.png")
  # The text is white at the pop-up's 0.8 over the blue: light grey.
  text=$(count "$tmp/chat.png" $((ww / 2 - 200 + 5 + yhi + 4)) "$row_y" 100 18 "(r > 0.6 && g > 0.6 && b > 0.6)")
  echo "chat: yellow from $ylo to $yhi, $text white pixels after it"
  [ "$ylo" -ge 0 ] && [ "$ylo" -le 3 ] || fail "no stamp at the chat row's start"
  [ "$yhi" -ge 85 ] && [ "$yhi" -le 140 ] || fail "the stamp and <e2epilot> do not span the yellow part"
  [ "$text" -gt 30 ] || fail "no text after the sender"
  echo "windows: ok ($SECONDS s)"
  return 0
}

# menus: the menu bar along the top edge shows at the paused start with
# the pointer at the bottom, hides in flight and shows again with the
# pointer at the top; Application, Pause pauses as p does (the log lines
# and the pause prompt in the middle of the screen); n opens "Navigate To:
# (sorted by distance)" with the demo scenery's waypoints. The bar fades:
# each of its shots waits for it to come or go; each pause waits for its
# prompt and each flight for the prompt to go.
run_menus() {
  start_sim -stn=demo.stn
  window_geometry
  shot() { import -window root "$tmp/$1.png"; }
  # The bar's strip (the top 30 rows, right of the buttons) against the
  # rows below it: the strip's translucent blue takes most of the red and
  # green away. Prints the ratio of r + g, strip over below.
  strip_ratio() {
    local a b
    a=$(convert "$1" -crop "$((ww / 2))x24+$((wx + ww / 3))+$((wy + 3))" +repage -resize 1x1\! -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),.*/\1 \2/p' | awk '{ print $1 + $2 }')
    b=$(convert "$1" -crop "$((ww / 2))x24+$((wx + ww / 3))+$((wy + 36))" +repage -resize 1x1\! -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),.*/\1 \2/p' | awk '{ print $1 + $2 }')
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 1) }'
  }
  bar_shown() { awk -v r="$(strip_ratio "$1")" 'BEGIN { exit !(r < 0.6) }'; }
  bar_hidden() { awk -v r="$(strip_ratio "$1")" 'BEGIN { exit !(r > 0.8) }'; }
  # The pause prompt's blue box in the middle of the window (the glider's
  # white and the fields' greens and browns are not that blue).
  prompt_blue() {
    convert "$1" -crop "300x40+$((wx + ww / 2 - 150))+$((wy + wh / 2 - 20))" +repage \
      -fx "(b > r + 0.3 && b > g + 0.3) ? 1 : 0" -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  prompt_shown() { [ "$(prompt_blue "$1")" -gt 1500 ]; }
  prompt_gone() { [ "$(prompt_blue "$1")" -lt 300 ]; }
  # The spot view: sky above the glider, under the strip.
  key_until F3 "View: spot"
  xdotool mousemove --window "$window" $((ww / 2)) $((wh - 10))
  settled_shot "$tmp/paused.png"
  key_until p "Flight resumed"
  # (The paused start's prompt fades out as the flight resumes.)
  flying_view() { bar_hidden "$1" && prompt_gone "$1"; }
  shot_until flying flying_view || true
  xdotool mousemove --window "$window" $((ww / 2)) 10
  shot_until flying-top bar_shown || true
  # A click, again while the log (or the simulator's output) does not show
  # what it leads to. Arguments: x, y, text, file.
  click_until() {
    local before
    before=$(log_count "$3" "${4:-}")
    for _ in 1 2 3; do
      xdotool mousemove --window "$window" "$1" "$2" click 1
      poll 20 log_has_n "$3" $((before + 1)) "${4:-}" && return 0
    done
    fail "the click at $1, $2 did not lead to \"$3\""
  }
  # The Application button at (70, 15) from the top left; its menu's rows
  # from 45 down, each a third of the height the bar's trace gives.
  click_until 70 15 "Menu pos y = " "$tmp/ventsim.out"
  shot menu
  half=$(sed -n 's/^Menu pos y = [0-9.]* - 30 - \([0-9.]*\) - 15 = .*/\1/p' "$tmp/ventsim.out" | head -n1)
  [ -n "$half" ] || fail "no menu opened by the Application button"
  pause_y=$(awk -v h="$half" 'BEGIN { printf "%d", 45 + 2 * h / 3 * 1.5 }')
  click_until 70 "$pause_y" "Flight paused"
  shot_until menu-paused prompt_shown || true
  settled_shot "$tmp/menu-paused.png"
  # The same by the key: p flies on, p pauses again.
  xdotool mousemove --window "$window" $((ww / 2)) $((wh - 10))
  key_until p "Flight resumed"
  shot_until flying-again prompt_gone || true
  key_until p "Flight paused"
  shot_until key-paused prompt_shown || true
  settled_shot "$tmp/key-paused.png"
  key_until n "Waypoint menu opened"
  menu_shows() { [ "$(pixels_differ "$tmp/key-paused.png" "$1")" -gt 50000 ]; }
  shot_until navigate menu_shows || true
  settled_shot "$tmp/navigate.png"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended in the menus"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  keep_shots "$tmp"/*.png "$tmp/ventsim.out" "$data/ventsim.log"

  for s in paused flying flying-top menu-paused; do eval "ratio_${s//-/_}=$(strip_ratio "$tmp/$s.png")"; done
  echo "strip over below (r + g): paused $ratio_paused, flying $ratio_flying, pointer at the top $ratio_flying_top"
  awk -v r="$ratio_paused" 'BEGIN { exit !(r < 0.6) }' || fail "no bar at the paused start with the pointer at the bottom"
  awk -v r="$ratio_flying" 'BEGIN { exit !(r > 0.8) }' || fail "the bar stays in flight with the pointer at the bottom"
  awk -v r="$ratio_flying_top" 'BEGIN { exit !(r < 0.6) }' || fail "no bar with the pointer at the top"
  # Paused by p's key as the menu sent it: the same log lines and prompt.
  toggles=$(grep -o "Flight \(paused\|resumed\)" "$data/ventsim.log" | tr '\n' ' ')
  echo "pause log: $toggles"
  [ "$toggles" = "Flight resumed Flight paused Flight resumed Flight paused " ] ||
    fail "Application, Pause and p do not pause and resume alike"
  for s in flying menu-paused flying-again key-paused; do eval "blue_${s//-/_}=$(prompt_blue "$tmp/$s.png")"; done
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
  changed=$(pixels_differ "$tmp/menu-paused.png" "$tmp/navigate.png")
  echo "navigate: $changed pixels differ from the paused view"
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 50000) }' || fail "no waypoint menu on the screen"
  echo "menus: ok ($SECONDS s)"
  return 0
}

# map: the demo flight flown forty seconds at eight times the speed (of
# simulated time, in the flight log), paused, then m: the moving map
# differs from the flight view and shows the demo airspace (the filled
# control zone's red, the restricted zones' blue), the glider's green
# track (zoomed in); the task's blue line and the glider's label go with
# their keys (draw_task Ctrl+D, toggle_labels l twice); the readout bar
# changes with the pointer; m again returns to a view like the flight's.
# Each key is sent again while the log does not show it arrived, each shot
# taken once the map shows the change and has settled.
run_map() {
  remote_control_on
  start_sim -stn=demo.stn
  grep -q "Airspace: 1 file(s), 4 airspace(s)" "$data/ventsim.log" || fail "the demo airspace was not read"
  remote_until 'PAUSE 0\n' "Flight resumed"
  remote_until 'SRT 8\n' "Time speedup: x8.0"
  wait_until "forty seconds of flight in flight.log" flown_at_least 40
  remote_until 'PAUSE 1\n' "Flight paused"
  window_geometry
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
  settled_shot "$tmp/flight.png"
  crop() { convert "$1" -crop "${ww}x$4+$wx+$((wy + $3))" +repage -quality 10 "$tmp/$2"; }
  differ() { compare -metric AE -fuzz 8% "$tmp/$1" "$tmp/$2" null: 2>&1 || true; }
  # The window's lowest rows (all of them, or the readout bar's 40) in a
  # new shot differ from an earlier shot's in more than the given pixels
  # (at the checks' fuzz). Arguments: earlier shot, pixels, rows, shot.
  map_changed() {
    crop "$tmp/$1.png" then.png $((wh - $3)) "$3"
    crop "$4" now.png $((wh - $3)) "$3"
    awk -v n="$(differ then.png now.png)" -v m="$2" 'BEGIN { exit !(n + 0 > m) }'
  }
  key_until m "Moving map shown"
  shot_until map map_changed flight $((ww * wh / 4)) "$wh" || true
  settled_shot "$tmp/map.png"
  # The readout bar follows the pointer.
  xdotool mousemove --window "$window" $((ww / 4)) $((wh / 4))
  shot_until pointer map_changed map 20 40 || true
  settled_shot "$tmp/pointer.png"
  # Without the task line, then without the label (mode 1 -> 2 -> 0).
  key_code_until ctrl+d 100100
  shot_until notask map_changed pointer 100 "$wh" || true
  settled_shot "$tmp/notask.png"
  key_code_until l 108
  key_code_until l 108
  shot_until nolabel map_changed notask 100 "$wh" || true
  settled_shot "$tmp/nolabel.png"
  # Zoomed in eight times about the glider: its short track shows.
  key_code_until space 32
  for _ in 1 2 3; do key_code_until plus 43; done
  shot_until zoomed map_changed nolabel $((ww * wh / 8)) "$wh" || true
  settled_shot "$tmp/zoomed.png"
  key_until m "Moving map left"
  shot_until back map_changed zoomed $((ww * wh / 4)) "$wh" || true
  settled_shot "$tmp/back.png"
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended on the map"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  keep_shots "$tmp"/*.png "$data/ventsim.log"
  for shot in flight map pointer notask nolabel zoomed back; do crop "$tmp/$shot.png" "w-$shot.png" 0 "$wh"; done
  crop "$tmp/map.png" bar-map.png $((wh - 40)) 40
  crop "$tmp/pointer.png" bar-pointer.png $((wh - 40)) 40
  # Pixels of an image whose red, green and blue each pass a bound (">f",
  # "<f" of 0..1, or "-"): the channels thresholded apart and joined, as
  # -fx would count them, a hundred times faster.
  count() {
    local args=() i=0 bound
    for bound in "$2" "$3" "$4"; do
      case $bound in
        ">"*) args+=(\( -clone "$i" -threshold "$(awk -v t="${bound#>}" 'BEGIN { print t * 100 }')%" \)) ;;
        "<"*) args+=(\( -clone "$i" -negate -threshold "$(awk -v t="${bound#<}" 'BEGIN { print 100 - t * 100 }')%" \)) ;;
      esac
      i=$((i + 1))
    done
    convert "$tmp/$1" -alpha off -colorspace sRGB -separate "${args[@]}" -delete 0-2 -evaluate-sequence min \
      -format '%[fx:int(mean * w * h + 0.5)]' info:
  }
  map_flight=$(differ w-map.png w-flight.png) back_flight=$(differ w-back.png w-flight.png)
  bar=$(differ bar-map.png bar-pointer.png)
  task=$(differ w-pointer.png w-notask.png) label=$(differ w-notask.png w-nolabel.png)
  red=$(count w-map.png ">0.45" "<0.3" "<0.3") red0=$(count w-flight.png ">0.45" "<0.3" "<0.3")
  blue=$(count w-map.png "<0.3" "<0.3" ">0.7")
  green=$(count w-zoomed.png "<0.35" ">0.7" "<0.35")
  # The HUD's pause notice over the map: a blue box across the middle.
  convert "$tmp/w-map.png" -crop 180x24+$((ww / 2 - 90))+$((wh / 2 - 12)) +repage "$tmp/middle-map.png"
  hud=$(convert "$tmp/middle-map.png" -fx '(b > r + 0.2 && b > g + 0.15) ? 1 : 0' -format '%[fx:int(mean * w * h + 0.5)]' info:)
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
  return 0
}

e2e_main "$@"
