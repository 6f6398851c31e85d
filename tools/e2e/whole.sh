#!/usr/bin/env bash
# The whole simulator in one flight (tools/whole-flight.sh).
#   tools/with-xvfb.sh tools/e2e/whole.sh <build-dir> <run>
#
# Runs: whole (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# whole: vtserver with its thermals and cumulus,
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
run_whole() {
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
  return 0
}

e2e_main "$@"
