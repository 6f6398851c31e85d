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
# middle, clear sky above once the cumulus leaves a gap), fly-by (the
# glider over the ground), free-flight, overview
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
# Each key and remote word is sent again while the log does not show it;
# each view's shot follows at least a second of flight (read from the
# flight log) after it; the views are done while the tow climbs.
run_whole() {
  # The whole simulator in one flight shared on vtserver with a second
  # pilot; see the header. Checks that need the end of the flight (IGC,
  # movie, sound, logs) follow the quit.
  command -v ffprobe >/dev/null || fail "ffprobe is not installed (tools/install-deps.sh)"
  out_dir=${VT_E2E_SHOTS:-}
  # A failure also leaves the server's log, the second pilot's record and
  # the simulator's standard error beside the shots: the library's fail
  # after them.
  eval "lib_fail() $(declare -f fail | sed 1d)"
  fail() {
    keep_shots "$tmp/ventsim.err" "$tmp/robot.txt" "$tmp/robot.out" "$data/vtserver.log"
    lib_fail "$@"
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
  server_up() {
    log_has_n "Starting main loop" 1 "$data/vtserver.log" && return 0
    kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.out" >&2; fail "vtserver did not start"; }
    return 1
  }
  wait_until "vtserver's main loop" server_up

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
  ALSOFT_DRIVERS=wave ALSOFT_CONF="$tmp/alsoft-whole.conf" timeout -s KILL "${sim_limit:-900}" \
    "$ventsim" -datadir="$data" -stn=whole.stn >"$tmp/ventsim.out" 2>"$tmp/ventsim.err" &
  sim_pid=$!
  wait_log "Enter flight mode"
  wait_log "Loading screen faded out"
  grep -q "Connection OK, player ID" "$data/ventsim.log" || fail "ventsim did not join the server"
  grep -q "Remote control listening on 127.0.0.1:$port (UDP)" "$data/ventsim.log" || fail "no remote-control listener"
  grep -q "Got OpenAL" "$data/ventsim.log" || fail "no sound device"
  window=$(xdotool search --sync --onlyvisible --name '^Ventara$' | head -n1)
  [ -n "$window" ] || fail "no window"
  window_geometry
  echo "whole: flying on the server after $SECONDS s"

  # Shots: the window's part of the screen; those listed are compared in
  # their order at the end.
  shots=""
  window_shot() {  # name
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$tmp/$1.png"
  }
  shot() { window_shot "$1"; shots="$shots $1"; }
  # A listed shot once the view chosen by a key (whose line the log
  # showed) has taken over: after a second of flight, the chase camera's
  # lag, since the key. (The seconds flown are whole ones, read from
  # records half a second apart: three more are at least one and a half.)
  # Flying views never settle to the pixel: the horizon moves with the
  # glider's attitude.
  view_shot() {  # name
    wait_until "a second of flight for the $1 view" flown_at_least $(($(flown_seconds) + 3))
    shot "$1"
  }
  # The listed shot taken again until a counter (a command given the
  # shot's name) reaches its least; the count is left in $counted.
  shot_until() {  # shot, least, what it waits for, counter...
    local name=$1 least=$2 what_for=$3
    shift 3
    counted=$("$@" "$name")
    reached() { [ "$counted" -ge "$least" ] && return 0; window_shot "$name"; counted=$("$@" "$name"); return 1; }
    wait_until "$what_for" reached "$@"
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
  # sky_ground says whether a shot shows both, sky_and_ground checks it.
  sky_ground() {
    local n blue skyish
    set -- "$1" ${2:-50 80 900 400} ${3:-50 880 900 100}
    local sx=$((ww * $2 / 1000)) sy=$((wh * $3 / 1000)) sw=$((ww * $4 / 1000)) sh=$((wh * $5 / 1000))
    n=$((sw * sh))
    blue=$(count "$1" "$sx" "$sy" "$sw" "$sh" "(b > r + 0.08 && b > g && b > 0.4)")
    skyish=$(count "$1" "$sx" "$sy" "$sw" "$sh" "(b >= g && b + 0.03 >= r)")
    read -r gr gg gb < <(mean_rgb "$1" $((ww * $6 / 1000)) $((wh * $7 / 1000)) $((ww * $8 / 1000)) $((wh * $9 / 1000)))
    sky_said="sky or cloud in $((100 * skyish / n)) % of the top, clear blue in $((100 * blue / n)) %; bottom rgb($gr, $gg, $gb)"
    sky_seen="" ground_seen=""
    [ $((skyish * 10)) -ge $((n * 7)) ] && [ $((blue * 50)) -ge "$n" ] && sky_seen=1
    awk -v r="$gr" -v g="$gg" -v b="$gb" 'BEGIN { exit !(g > b + 10 && r + g + b > 90) }' && ground_seen=1
    [ -n "$sky_seen" ] && [ -n "$ground_seen" ]
  }
  sky_and_ground() {
    sky_ground "$@" || true
    echo "whole: $1: $sky_said"
    [ -n "$sky_seen" ] || fail "no sky at the top of $1"
    [ -n "$ground_seen" ] || fail "no ground at the bottom of $1"
  }
  white="(r > 0.85 && g > 0.85 && b > 0.85)"
  middle_white() { count "$1" $((ww * 2 / 5)) $((wh * 2 / 5)) $((ww / 5)) $((wh / 5)) "$white"; }
  key() { xdotool key --window "$window" "$@"; }
  # Keys without a line of their own: each key that arrives is logged by
  # its code. Waits for the n-th arrival of the last one sent.
  keys_arrived() {  # code, count before
    wait_log "Key $1 pressed" $(($2 + 1))
  }
  # Remote words that log nothing, sent again while the log lacks the
  # answer to the THML that follows them in the same datagram.
  remote_taken() {  # lines
    remote_until "$1THML\n" "Nearest thermal"
  }

  # 1. On the runway, in the cockpit: terrain under the sky, the panel.
  # (The sky through the canopy over the panel, the grass left of the
  # runway beside it.)
  key_until F2 "View: cockpit"
  view_shot cockpit
  sky_and_ground cockpit "300 150 400 60" "0 420 250 50"

  # The aerotow: the tug held straight, the glider trimmed and held on
  # the runway's heading. The second pilot, the views, the dock, the radio
  # and the results are tried while it climbs: they are done before the
  # glider is 500 m up, where the release waits.
  # (The tug's pilot says so on standard error, which the log copies.)
  key_until space "Tow activated"
  key_until ctrl+Right "Towplane: heading .* resulting in"
  key_until ctrl+Left "Towplane: heading .* resulting in"
  remote_taken 'TRM 0.08\nAPHDG 1 280\n'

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
  # Until it has said all it says, a second pilot that has ended fails
  # the run at once.
  robot_says() {  # pattern, [n]
    log_has_n "$1" "${2:-1}" && return 0
    kill -0 "$robot" 2>/dev/null || { cat "$tmp/robot.out" >&2; fail "the second pilot ended waiting for \"$1\""; }
    return 1
  }
  wait_robot() { wait_until "the log line \"$1\"${2:+ (the ${2}th)}" robot_says "$@"; }
  wait_robot "Player robot joined"
  wait_robot "Chat line: <robot> *hello-from-robot"
  # Its glider in the spot view: the last aircraft of the list (the AC
  # lines past its end change nothing).
  remote_until 'AC 2\nAC 3\nAC 4\nAC 5\nAC 6\nAC 7\nAC 8\nVIEW 1\n' "View: spot"
  shot robot
  shot_until robot 150 "the second pilot's glider in the spot view" middle_white
  echo "whole: the second pilot's glider: $counted white pixels in the middle of the spot view"
  [ "$counted" -ge 150 ] || fail "the second pilot's glider is not in the spot view"
  # The chat: its lines pop the chat window up; Return makes it take our
  # line, whose Return sends it.
  remote_until 'AC 1\nVIEW 1\n' "View: spot"
  view_shot before-chat
  # (The window fades in for half a second.)
  key_until Return "Key 13 pressed"
  view_shot chat
  yellow="(r > 0.7 && g > 0.6 && b < 0.3)"
  cy0=$(count before-chat $((ww / 2 - 200)) $((wh - 160)) 400 150 "$yellow")
  cy1=$(count chat $((ww / 2 - 200)) $((wh - 160)) 400 150 "$yellow")
  echo "whole: yellow chat stamps in the chat window's place: $cy0 before Return, $cy1 after"
  [ "$cy1" -ge 40 ] || fail "no chat lines in the chat window"
  # (The line's last letter arrived, so the line did, before its Return.)
  typed=$(log_count "Key 116 pressed")
  xdotool type --window "$window" --delay 60 "hello robot"
  keys_arrived 116 "$typed"
  key_until Return "Key 13 pressed"
  # (Our own lines are not logged: the second pilot's record, read at
  # the end, shows that it arrived.) Escape puts the chat window away once
  # the second pilot has said all it says.
  wait_robot "Chat line: <robot> *hello-from-robot" 4
  key_until Escape "Key 27 pressed"
  # From here on it may end its flight at any time.
  echo "whole: the second pilot heard and answered ($SECONDS s)"

  # 3. On tow, the views while it climbs.
  wait_log "On tow: 100 m above the ground"
  key_until F7 "View: chase"
  view_shot chase
  # (The glider, its rope and the tug in the middle: against cumulus its
  # white is no mark, its dark outlines and the rope are. The ground in
  # the lower left, clear of the chat window's place. The clouds drift
  # and grow: shots until one has the glider under a gap of blue sky.)
  chase_dark() { count "$1" $((ww * 3 / 10)) $((wh * 7 / 20)) $((ww * 2 / 5)) $((wh * 3 / 10)) "(r + g + b < 0.45)"; }
  glider_under_sky() {
    if sky_ground "$1" "50 80 900 400" "20 780 200 120"; then chase_dark "$1"; else echo 0; fi
  }
  shot_until chase 100 "the glider in the chase view under sky" glider_under_sky
  chase=$(chase_dark chase)
  echo "whole: chase view: $chase dark pixels of the glider and its rope in the middle"
  [ "$chase" -ge 100 ] || fail "no glider in the middle of the chase view"
  sky_and_ground chase "50 80 900 400" "20 780 200 120"
  # The fly-by camera waits beside the path, above or below the glider:
  # the glider in view over the ground, the sky only when it looks up.
  # (It is put 100 m ahead and again once the glider is 200 m past: flying
  # away the glider is a few pixels, so shots until one has it near.)
  key_until F5 "View: fly-by"
  view_shot flyby
  # (Seen level from afar the ground low in the view is haze: shots until
  # one holds both the glider and ground.)
  wide_white() { count "$1" $((ww / 5)) $((wh / 5)) $((ww * 3 / 5)) $((wh * 3 / 5)) "$white"; }
  lower_left() { mean_rgb "$1" $((ww / 50)) $((wh * 78 / 100)) $((ww / 5)) $((wh * 12 / 100)); }
  is_ground() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(g > b + 10 && r + g + b > 90) }'; }
  glider_over_ground() {
    if is_ground $(lower_left "$1"); then wide_white "$1"; else echo 0; fi
  }
  shot_until flyby 50 "the glider over the ground in the fly-by view" glider_over_ground
  flyby=$(wide_white flyby)
  read -r fr fg fb < <(lower_left flyby)
  echo "whole: fly-by view: $flyby white pixels of the glider, lower left rgb($fr, $fg, $fb)"
  [ "$flyby" -ge 50 ] || fail "no glider in the fly-by view"
  is_ground "$fr" "$fg" "$fb" || fail "no ground in the fly-by view"
  key_until F6 "View: free flight"
  view_shot free
  key_until F8 "View: overview"
  view_shot overview
  read -r tr tg tb < <(mean_rgb overview $((ww / 20)) $((wh / 50)) $((ww * 9 / 10)) $((wh / 10)))
  awk -v r="$tr" -v g="$tg" -v b="$tb" 'BEGIN { exit !(b > r + 20 && b > g && b > 100) }' &&
    fail "sky at the top of the overview, which looks down"
  key_until m "Moving map shown"
  view_shot map
  key_until m "Moving map left"
  # 4. On tow: the dock, the radio, the results.
  # The dock: the variometer docked by a double click in the cockpit,
  # then clicked in the dock's lower-left unit.
  key_until F2 "View: cockpit"
  view_shot cockpit-tow
  vx=$((ww * 668 / 1000)) vy=$((wh * 458 / 1000))
  unit=$((ww / 5))
  docked=0
  for _ in 1 2 3 4 5; do
    from=$(log_count "Instrument dock: 1 shown")
    xdotool mousemove --window "$window" "$vx" "$vy" click --repeat 2 --delay 60 1
    if log_grows "Instrument dock: 1 shown" "$from" 10; then docked=1; break; fi
  done
  [ "$docked" = 1 ] || fail "the double click did not dock the variometer"
  view_shot dock
  before=$(count cockpit-tow 0 $((wh - unit)) "$unit" $((unit - 40)) "(r + g + b > 1.5)")
  after=$(count dock 0 $((wh - unit)) "$unit" $((unit - 40)) "(r + g + b > 1.5)")
  echo "whole: light pixels in the dock's corner: $before before, $after docked"
  [ "$after" -ge $((before + unit * unit / 125)) ] || fail "the docked variometer does not show in the corner"
  # (Again if missed: on a slow frame a click can come before the dock
  # takes clicks.)
  reached=0
  for _ in 1 2 3; do
    clicks=$(log_count "hit = variometer")
    xdotool mousemove --window "$window" $((unit / 2 + unit / 8)) $((wh - unit / 2 - unit / 16)) click 1
    if log_grows "hit = variometer" "$clicks" 10; then reached=1; break; fi
  done
  [ "$reached" = 1 ] || fail "a click in the dock did not reach the variometer"
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
  # The radio tuned through the frequency dialog (Ctrl+Shift+/): the
  # channel reaches the server. Its keys go to the dialog once the log
  # shows that its key arrived, its Return once the last digit did.
  # (A chat window popped up by a line, the second pilot's logoff, would
  # take keys: Escape puts it away first.)
  key_until Escape "Key 27 pressed"
  key_until ctrl+shift+slash "Key 100063 pressed"
  typed=$(log_count "Key 53 pressed")
  key --delay 50 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  key --delay 50 1 2 2 period 7 2 5
  keys_arrived 53 "$typed"
  view_shot radio
  key_until Return "Key 13 pressed"
  wait_log "Player pilot changed to channel 189 (122.725)" 1 "$data/vtserver.log"
  # Results and standings, by remote words, each shown until its shot.
  key_until F3 "View: spot"
  view_shot spot
  remote_until 'RSLT 1\n' "Results menu opened"
  view_shot results
  remote_until 'RSLT 0\nSPLT 1\n' "Standings plot opened"
  view_shot standings
  remote_taken 'SPLT 0\n'
  echo "whole: views, dock, radio and results done ($SECONDS s)"

  # 5. Release once the log names 500 m above the ground.
  wait_log "On tow: 500 m above the ground"
  key_until r "Release key at"
  released=$(sed -n 's/.*Release key at \([0-9-]*\) m above the ground.*/\1/p' "$data/ventsim.log" | head -n1)
  echo "whole: released at $released m above the ground ($SECONDS s)"
  [ "$released" -ge 500 ] || fail "released at $released m, not above 500 m"

  # 6. To the nearest thermal worth flying to (THML: lifting now and for
  # some minutes yet) under a cloud, then circling in it until it has
  # lifted the glider 100 m above the lowest point of the circling. The
  # holds are steered by what THML says each second.
  thermal() {  # sets t_dist t_bearing t_lift t_cloud t_alt from a fresh THML line
    local line
    remote_until 'THML\n' "Nearest thermal"
    line=$(grep "Nearest thermal" "$data/ventsim.log" | tail -n1)
    t_dist=$(echo "$line" | sed -n 's/.*Nearest thermal: \([0-9]*\) m away.*/\1/p')
    t_bearing=$(echo "$line" | sed -n 's/.*at bearing \([0-9]*\),.*/\1/p')
    t_lift=$(echo "$line" | sed -n 's/.*, \([-0-9.]*\) m\/s at its core.*/\1/p')
    t_cloud=$(echo "$line" | sed -n 's/.*cloud \([a-z]*\);.*/\1/p')
    t_alt=$(echo "$line" | sed -n 's/.*aircraft at \([-0-9]*\) m.*/\1/p')
  }
  # Toward it, fast while far from it, slower near it, until within 150 m.
  near_thermal() {
    thermal
    [ -n "$t_dist" ] && [ "$t_dist" -le 150 ] && return 0
    if [ -n "$t_dist" ]; then
      if [ "$t_dist" -gt 700 ]; then speed=130; else speed=90; fi
      send "APHDG 1 $t_bearing\nAPSPD 1 $speed\n"
    fi
    sleep 1
    return 1
  }
  wait_until "the glider to reach a thermal" near_thermal
  echo "whole: in a thermal of $t_lift m/s at its core at $t_alt m, cloud $t_cloud ($SECONDS s)"
  [ "$t_cloud" = yes ] || fail "the thermal reached has no cloud"
  remote_taken 'APSPD 1 90\nAPHDG 0\nAPROL 1 35\n'
  low=$t_alt
  lifted() {
    sleep 1
    thermal
    [ "$t_alt" -ge "$low" ] || low=$t_alt
    [ $((t_alt - low)) -ge 100 ] && return 0
    # Drifted out (or this one is spent and another named): to its core,
    # then circling again.
    if [ "${t_dist:-0}" -gt 300 ]; then
      remote_taken 'APROL 0\n'
      wait_until "the glider back in a thermal" near_thermal
      remote_taken 'APSPD 1 90\nAPHDG 0\nAPROL 1 35\n'
    fi
    return 1
  }
  wait_until "the thermal to lift the glider 100 m" lifted
  echo "whole: circling from $low m up to $t_alt m ($SECONDS s)"
  key_until F7 "View: chase"
  view_shot thermal

  # 7. The pause key (in a shared flight it hands the glider to the holds),
  # a screenshot by the remote word, 10 s of flight into the movie.
  # The holds let go first, so that the key takes them up again: its
  # notice, "Auto Pilot ON", for a second in the shot taken as it came.
  remote_taken 'APSPD 0\nAPROL 0\n'
  key_until p "Key 112 pressed"
  wait_until "the flight's next second" flown_at_least $(($(flown_seconds) + 1))
  shot paused
  remote_until 'PIC\n' "Screen shot saved"
  # The movie's frames run on flight time: its tenth second is said. (Its
  # key starts and stops the recording; the movie is finished at the end.)
  key_until ctrl+y "Key 100121 pressed"
  wait_log "movie capture: 10 s of flight recorded"
  key_until ctrl+y "Key 100121 pressed"

  # 8. The second pilot's logout, then the end: QUIT (again while ventsim
  # runs on).
  wait "$robot" || { cat "$tmp/robot.out" >&2; fail "the second pilot's flight failed"; }
  wait_log "Chat line: <system> robot has logged off"
  for _ in 1 2 3; do
    send 'QUIT\n'
    poll 20 sim_ended && break
  done
  wait_sim || fail "ventsim ended with status $? after QUIT"
  # The launcher is started as ventsim ends; the server's log is written
  # as players come and go.
  poll 20 file_ready "$tmp/vt_gui.args" || true
  poll 20 log_has_n "Player [0-9]* (pilot) logged out" 1 "$data/vtserver.log" || true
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
      n=$(pixels_differ "$tmp/$prev.png" "$tmp/$s.png")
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
    n=$(pixels_differ "$tmp/spot.png" "$tmp/$s.png" 8%)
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
  # Standard error: every line also in the log (within one of its lines).
  awk 'NR == FNR { all = all "\n" $0; next } $0 != "" && !index(all, $0) { print "whole: on stderr only: " $0 }' \
    "$data/ventsim.log" "$tmp/ventsim.err" >"$tmp/stderr-only.txt"
  cat "$tmp/stderr-only.txt" >&2
  missing=$(wc -l <"$tmp/stderr-only.txt")
  [ "$missing" = 0 ] || fail "$missing lines on standard error are not in the log"
  # The server stopped by its control file, as its operator stops it: its
  # own end (a sanitizer build checks for leaks there) with status 0.
  echo 0 >"$data/servers/whole.kill"
  server_ended() { ! kill -0 "$server_pid" 2>/dev/null; }
  poll 30 server_ended || fail "vtserver did not stop on its control file"
  status=0
  wait "$server_pid" || status=$?
  [ "$status" = 0 ] || { cat "$tmp/server.out" >&2; fail "vtserver ended with status $status after its control file"; }
  echo "whole: ok ($SECONDS s)"
  return 0
}

e2e_main "$@"
