#!/usr/bin/env bash
# Shared flights on vtserver and other traffic beside the player.
#   tools/with-xvfb.sh tools/e2e/network.sh <build-dir> <run>
#
# Runs: multiplayer, multiplayer-pair, traffic (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# vtserver on the demo scenery at a free port of 127.0.0.1 ($port), in the
# background (ended by its id with the run), once its main loop runs.
start_server() {
  port=$(free_udp_port)
  mkdir -p "$data/servers"
  printf 'terrainId = demo\nmp_server_port = %d\n' "$port" >"$data/servers/e2e.stn"
  timeout -s KILL 1200 "$build/tree/bin/vtserver" -datadir="$data" -stn=e2e.stn >"$tmp/server.out" 2>&1 &
  server_pid=$!
  extra_pids="$extra_pids $server_pid"
  server_up() {
    kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.out" >&2; fail "vtserver ended during its start"; }
    log_has_n "Starting main loop" 1 "$data/vtserver.log"
  }
  wait_until "vtserver's main loop" server_up
}

# multiplayer: vtserver on the demo scenery, the pilot logged in by
# vt_mpbot as the launcher does, ventsim joining with that situation, and a
# second pilot (vt_mpbot flying circles for 14 s, on aerotow for its first
# 8 s): ventsim takes in the second pilot's glider with its tug and rope,
# sees the tug leave, a chat line typed in ventsim reaches the second
# pilot, and its logout is seen.
run_multiplayer() {
  start_server
  # The pilot's login, as the launcher does it (the same data directory,
  # so the same machine identifier), writes the situation's
  # multiplayer keys; a second pilot flies circles and says hello.
  mkdir -p "$tmp/robot"
  cp "$root/data/situation/demo.stn" "$data/situation/mp.stn"
  "$build/tree/bin/vt_mpbot" -datadir="$data" -port="$port" -nick=e2epilot -stn="$data/situation/mp.stn" login \
    >"$tmp/login.out" 2>&1 || { cat "$tmp/login.out" >&2; fail "the pilot's login was refused"; }
  start_sim -stn=mp.stn
  grep -q "Connection OK, player ID" "$data/ventsim.log" || fail "ventsim did not join the server"
  # The second pilot's flight is a fixed stretch of its own: the chat must
  # reach it and its tug leave before it logs out.
  timeout 120 "$build/tree/bin/vt_mpbot" -datadir="$tmp/robot" -port="$port" -nick=robot -duration=14 -aerotow=8 \
    -chat=3:hello-glider -record="$tmp/robot.txt" fly >"$tmp/robot.out" 2>&1 &
  robot=$!
  extra_pids="$extra_pids $robot"
  poll "$E2E_BOUND" log_has_n "Player robot joined" 1 || {
    grep -E "Player|Multiplayer|CONNECT|Connection|Loader|aircraft init|refused|VskClient" "$data/ventsim.log" >&2
    cat "$tmp/robot.out" >&2
    fail "the second pilot's glider never joined the flight"
  }
  # Return opens the chat for typing at once: the keys after it, in order,
  # are the chat's. The line is typed once (a key sent again would change
  # it): all eight keys must arrive.
  key_until Return "Key 13 pressed"
  typed=$(log_count "Key [0-9]* pressed")
  xdotool type --window "$window" --delay 60 "hi robot"
  wait_log "Key [0-9]* pressed" $((typed + 8))
  key_until Return "Key 13 pressed"
  wait "$robot" || { cat "$tmp/robot.out" >&2; fail "the second pilot's flight failed"; }
  wait_log "AIRCRAFT_DISCONNECT: robot"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$data/ventsim.log" "$data/vtserver.log" "$tmp/robot.txt" "$VT_E2E_SHOTS"/; fi
  grep -q "CHAT_MSG player=[0-9]* text=hi robot" "$tmp/robot.txt" || { cat "$tmp/robot.txt" >&2; fail "the chat line never reached the second pilot"; }
  grep -q "Player robot is on aerotow" "$data/ventsim.log" || fail "the second pilot's tug never came"
  grep -q "TOWPLANE_INACTIVE: robot" "$data/ventsim.log" || fail "the second pilot's tug never left"
  echo "multiplayer: joined, saw the second pilot join on aerotow, its tug leave and itself leave; chat reached it"
  return 0
}

# multiplayer-pair: vtserver on the demo scenery and two simulators in
# 400 x 480 windows, each logged in by vt_mpbot from its own data
# directory and driven through its remote-control port: each takes the
# other's glider in and shows it in its spot view (near-white pixels in the
# middle of its window), a chat line goes each way, and when one quits the
# other, still looking at the leaver's glider, shows that it has logged off
# and draws on (two more lines of its drawing rate).
run_multiplayer_pair() {
  # Two simulators under one X server, small windows side by side, each
  # driven through its own remote-control port.
  start_server
  data_a="$data" data_b="$tmp/data-b"
  "$root/tools/flight-data.sh" "$build" "$data_b"
  # Each pilot: options with its remote port and a 400 x 480 window (the
  # glider in its middle stays clear of the chat box at the bottom), the
  # demo situation (the second 1.6 km west of the first, so a view of one
  # glider never holds the other), logged in by vt_mpbot as the launcher
  # does, from its own data directory (its own machine identifier).
  pair_setup() {  # data directory, nick, longitude
    local d=$1 rc
    rc=$(free_udp_port)
    rm -f "$d/options.dat"
    sed -e 's/^use_remote_control .*/use_remote_control  = true/' -e "s/^remote_control_port .*/remote_control_port = $rc/" \
      -e 's/^screen_width .*/screen_width = 400/' -e 's/^screen_height .*/screen_height = 480/' \
      "$root/data/options.dat" >"$d/options.dat"
    echo "$rc" >"$d/remote.port"
    sed -e "s/^longitude = .*/longitude = $3/" "$root/data/situation/demo.stn" >"$d/situation/mp.stn"
    "$build/tree/bin/vt_mpbot" -datadir="$d" -port="$port" -nick="$2" -stn="$d/situation/mp.stn" login \
      >"$d/login.out" 2>&1 || { cat "$d/login.out" >&2; fail "$2's login was refused"; }
  }
  pair_setup "$data_a" anna 5.9
  pair_setup "$data_b" bert 5.88
  to() { printf '%b' "$2" >"/dev/udp/127.0.0.1/$(cat "$1/remote.port")"; }
  pair_fail() {
    echo "--- last lines of the second simulator's log" >&2
    tail -n 30 "$data_b/ventsim.log" >&2 || true
    fail "$@"
  }
  # The simulators that must be running now (ids).
  pair_pids=""
  pair_alive() {
    local p
    for p in $pair_pids; do kill -0 "$p" 2>/dev/null || return 1; done
  }
  # Polls a command every tenth of a second while every simulator that
  # must run does; fails naming what it waited for after E2E_BOUND s.
  pair_until() {  # what is awaited, command...
    local what_for=$1 end=$((SECONDS + E2E_BOUND))
    shift
    until "$@"; do
      pair_alive || pair_fail "a simulator ended while waiting for $what_for"
      [ "$SECONDS" -lt "$end" ] || pair_fail "timed out after $E2E_BOUND s waiting for $what_for"
      sleep 0.1
    done
  }
  log_has() { grep -qE -- "$2" "$1/ventsim.log" 2>/dev/null; }  # data directory, extended regular expression
  pair_log() { pair_until "$3" log_has "$1" "$2"; }  # data directory, expression, what it shows
  # A remote line sent again while the simulator's log does not show what
  # it leads to (a datagram may be lost).
  to_until() {  # data directory, line, expression of the log line it leads to
    local before
    before=$(grep -cE -- "$3" "$1/ventsim.log" || true)
    grown() { [ "$(grep -cE -- "$1" "$2/ventsim.log" || true)" -gt "$before" ]; }
    for _ in 1 2 3; do
      to "$1" "$2"
      poll 20 grown "$3" "$1" && return 0
    done
    pair_fail "\"$2\" did not lead to \"$3\""
  }
  # "QUIT", sent again while the simulator runs (a second one on the way
  # out does no harm); false when it does not end.
  pid_ended() { ! kill -0 "$1" 2>/dev/null; }
  pair_quit() {  # data directory, id
    for _ in 1 2 3; do
      to "$1" 'QUIT\n'
      poll 20 pid_ended "$2" && return 0
    done
    return 1
  }
  # Starts one simulator and finds its window (the one not there before);
  # the window goes to x on the screen's top row.
  new_window() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Ventara$' 2>/dev/null || true); do
      echo "$before" | grep -qx "$w" || pair_window=$w
    done
    [ -n "$pair_window" ]
  }
  pair_start() {  # data directory, x; sets pair_pid, pair_window
    local d=$1
    before=$(xdotool search --onlyvisible --name '^Ventara$' 2>/dev/null || true)
    timeout -s KILL 1200 "$ventsim" -datadir="$d" -stn=mp.stn >"$d/ventsim.out" 2>&1 &
    pair_pid=$!
    extra_pids="$extra_pids $pair_pid"
    pair_pids="$pair_pids $pair_pid"
    pair_log "$d" "Enter flight mode" "the flight screen of $d"
    grep -q "Connection OK, player ID" "$d/ventsim.log" || pair_fail "a simulator did not join the server"
    pair_window=""
    pair_until "the window of the new simulator" new_window
    xdotool windowmove "$pair_window" "$2" 0
  }
  # Each glider held level by the autopilot from its start (in a shared
  # flight the pause key does that).
  pair_start "$data_a" 0
  pid_a=$pair_pid win_a=$pair_window
  echo "multiplayer-pair: anna's simulator flying after $SECONDS s"
  to "$data_a" 'PAUSE 1\n'
  pair_start "$data_b" 512
  pid_b=$pair_pid win_b=$pair_window
  echo "multiplayer-pair: bert's simulator flying after $SECONDS s"
  to "$data_b" 'PAUSE 1\n'

  pair_log "$data_a" "Player bert joined" "anna's simulator to take bert's glider in"
  pair_log "$data_b" "Player anna joined" "bert's simulator to take anna's glider in"
  # Each looks at the other's glider (the second aircraft of its list) from
  # behind.
  for d in "$data_a" "$data_b"; do to_until "$d" 'AC 2\nVIEW 1\n' "View: spot"; done
  # Whitish pixels (the gliders' paint in the sun) in the middle of a
  # simulator's window: the glider the spot view keeps there.
  glider_pixels() {  # shot, window
    local geom x y w h
    geom=$(xdotool getwindowgeometry --shell "$2")
    x=$(echo "$geom" | sed -n 's/^X=//p'); y=$(echo "$geom" | sed -n 's/^Y=//p')
    w=$(echo "$geom" | sed -n 's/^WIDTH=//p'); h=$(echo "$geom" | sed -n 's/^HEIGHT=//p')
    convert "$1" -crop "$((w / 2))x$((h / 2))+$((x + w / 4))+$((y + h / 4))" +repage \
      -fuzz 20% -fill white -opaque "rgb(242,242,237)" -fill black +opaque white \
      -format "%[fx:int(mean * w * h + 0.5)]" info:
  }
  both_seen() {
    pair_alive || return 0
    import -window root "$tmp/pair.png"
    seen_a=$(glider_pixels "$tmp/pair.png" "$win_a")
    seen_b=$(glider_pixels "$tmp/pair.png" "$win_b")
    [ "$seen_a" -ge "${pair_glider_min:-150}" ] && [ "$seen_b" -ge "${pair_glider_min:-150}" ]
  }
  seen_a=0 seen_b=0
  # Shots while both simulators run, until both show the other's glider.
  poll "$E2E_BOUND" both_seen || true
  pair_alive || pair_fail "a simulator ended in the shared flight"
  cp "$tmp/pair.png" "$tmp/pair-seen.png"
  echo "multiplayer-pair: the other's glider in the middle of each window: $seen_a and $seen_b pixels ($SECONDS s)"
  [ "$seen_a" -ge "${pair_glider_min:-150}" ] || pair_fail "anna's window does not show bert's glider ($seen_a pixels)"
  [ "$seen_b" -ge "${pair_glider_min:-150}" ] || pair_fail "bert's window does not show anna's glider ($seen_b pixels)"
  # Chat both ways, each line said once: it must arrive. (The remote
  # command keeps the blank after CHAT.)
  to "$data_a" 'CHAT hello bert\n'
  pair_log "$data_b" "Chat line: <anna> +hello bert" "anna's chat to reach bert"
  to "$data_b" 'CHAT hi anna\n'
  pair_log "$data_a" "Chat line: <bert> +hi anna" "bert's chat to reach anna"
  # bert quits while anna still looks at his glider: she sees him log off
  # and flies on without him.
  pair_pids=$pid_a
  pair_quit "$data_b" "$pid_b" || pair_fail "bert's simulator did not end on QUIT"
  wait "$pid_b" || pair_fail "bert's simulator ended with status $?"
  pair_log "$data_a" "Chat line: <system> bert has logged off" "anna to see bert log off"
  # Two more drawing-rate lines: frames ran after he left.
  rates=$(grep -c "Drawing rate" "$data_a/ventsim.log" || true)
  rates_grown() { [ "$(grep -c "Drawing rate" "$data_a/ventsim.log" || true)" -ge $((rates + 2)) ]; }
  pair_until "two more drawing rates of anna's simulator after bert left the glider she viewed" rates_grown
  pair_pids=""
  pair_quit "$data_a" "$pid_a" || pair_fail "anna's simulator did not end on QUIT"
  wait "$pid_a" || pair_fail "anna's simulator ended with status $?"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then
    mkdir -p "$VT_E2E_SHOTS" && cp "$tmp/pair-seen.png" "$VT_E2E_SHOTS"/
    cp "$data_a/ventsim.log" "$VT_E2E_SHOTS/anna.log"; cp "$data_b/ventsim.log" "$VT_E2E_SHOTS/bert.log"
  fi
  echo "multiplayer-pair: each saw the other's glider, chat went both ways, bert's logoff reached anna"
  return 0
}

# A key whose effect only the screen shows, sent again while the screen
# does not differ from the shot before it; the settled shot after it.
key_until_shot() {  # key, file, reference shot, pixels
  for _ in 1 2 3; do
    xdotool key --window "$window" "$1"
    if poll 20 screen_differs "$2" "$3" "$4"; then
      settled_shot "$2"
      return 0
    fi
  done
  fail "the $1 key did not change the screen"
}

# traffic: traffic.stn with the web output on: the log names the two
# computer pilots and the two replays of our IGC maker's files as they
# join; after a second of flight (in the flight log), paused in the spot
# view, "l" shows the labels of the gliders ahead of the player (the
# settled shots before and after differ in at least three separate
# places); "o" opens the results table (its rows drawn in the middle of the
# window) and the web output writes standings.jpg at once; "o" closes it,
# and in flight 3d.jpg follows again.
run_traffic() {
  remote_control_on
  web="$tmp/web"
  mkdir -p "$web"
  sed -i -e 's/^web_output .*/web_output = true/' -e 's/^web_output_interval .*/web_output_interval = 1/' \
    "$data/options.dat"
  echo "web_image_path = $web/live.jpg" >>"$data/options.dat"
  start_sim -stn=traffic.stn
  joined=$(log_count "Other flight added")
  for who in "AI A1" "AI B2" "IGC R1" "IGC R2"; do
    grep -q "Other flight added: $who " "$data/ventsim.log" || fail "$who did not join"
  done
  # A moment of flight places the labels, then the spot view, held.
  remote_until 'PAUSE 0\n' "Flight resumed"
  wait_until "a second of flight in flight.log" flown_at_least 1
  remote_until 'PAUSE 1\nVIEW 1\n' "Flight paused"
  wait_log "View: spot"
  settled_shot "$tmp/plain.png"
  key_until_shot l "$tmp/labels.png" "$tmp/plain.png" 500
  window_geometry
  # The labels: separate patches of change between the two shots.
  compare -fuzz 8% "$tmp/plain.png" "$tmp/labels.png" -compose src -highlight-color white -lowlight-color black \
    "$tmp/label-diff.png" 2>/dev/null || true
  patches=$(convert "$tmp/label-diff.png" -colorspace gray -threshold 50% -morphology dilate disk:6 \
    -define connected-components:verbose=true -define connected-components:area-threshold=20 \
    -connected-components 8 null: 2>/dev/null | awk 'NR > 1 && / gray\(255\)| srgb\(255,255,255\)/ { n++ } END { print n + 0 }')
  echo "traffic: $joined flights joined, $patches label patches"
  [ "$patches" -ge 3 ] || fail "labels of fewer than three aircraft seen ($patches)"

  # The results table: its key, the log line, the standings web image.
  wait_file "$web/live3d.jpg"
  rm -f "$web/live3d.jpg" "$web/livestandings.jpg"
  key_until o "Results menu opened"
  wait_file "$web/livestandings.jpg"
  changed_shot "$tmp/results.png" "$tmp/labels.png" 20000
  middle() { convert "$1" -crop "600x300+$((wx + ww / 2 - 300))+$((wy + wh / 2 - 150))" +repage "$tmp/$2"; }
  middle "$tmp/labels.png" labels-middle.png
  middle "$tmp/results.png" results-middle.png
  table=$(pixels_differ "$tmp/labels-middle.png" "$tmp/results-middle.png" 8%)
  echo "traffic: the table changed $table pixels of the middle"
  awk -v c="$table" 'BEGIN { exit !(c + 0 > 20000) }' || fail "no results table in the middle of the window"
  [ ! -f "$web/live3d.jpg" ] || fail "3d.jpg written while the results are open"
  xdotool key --window "$window" o
  remote_until 'PAUSE 0\n' "Flight resumed"
  wait_file "$web/live3d.jpg"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$web"/*.jpg "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  echo "traffic: ok"
  return 0
}

e2e_main "$@"
