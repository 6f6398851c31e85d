#!/usr/bin/env bash
# Shared flights on vtserver and other traffic beside the player.
#   tools/with-xvfb.sh tools/e2e/network.sh <build-dir> <run>
#
# Runs: multiplayer, multiplayer-pair, traffic (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# multiplayer: vtserver on the demo scenery, the pilot logged in by
# vt_mpbot as the launcher does, ventsim joining with that situation, and a
# second pilot (vt_mpbot flying circles, on aerotow for its first 8 s):
# ventsim takes in the second pilot's glider with its tug and rope, sees
# the tug leave, a chat line typed in ventsim reaches the second pilot, and
# its logout is seen.
run_multiplayer() {
  sim_limit=90
  port=$(free_udp_port)
  mkdir -p "$data/servers"
  printf 'terrainId = demo\nmp_server_port = %d\n' "$port" >"$data/servers/e2e.stn"
  timeout -s KILL 150 "$build/tree/bin/vtserver" -datadir="$data" -stn=e2e.stn >"$tmp/server.out" 2>&1 &
  extra_pids="$extra_pids $!"
  for _ in $(seq 1 300); do grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null && break; sleep 0.2; done
  grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null || { cat "$tmp/server.out" >&2; fail "vtserver did not start"; }
  # The pilot's login, as the launcher does it (the same data directory,
  # so the same machine identifier), writes the situation's
  # multiplayer keys; a second pilot flies circles and says hello.
  mkdir -p "$tmp/robot"
  cp "$root/data/situation/demo.stn" "$data/situation/mp.stn"
  "$build/tree/bin/vt_mpbot" -datadir="$data" -port="$port" -nick=e2epilot -stn="$data/situation/mp.stn" login \
    >"$tmp/login.out" 2>&1 || { cat "$tmp/login.out" >&2; fail "the pilot's login was refused"; }
  start_sim -stn=mp.stn
  grep -q "Connection OK, player ID" "$data/ventsim.log" || fail "ventsim did not join the server"
  timeout 60 "$build/tree/bin/vt_mpbot" -datadir="$tmp/robot" -port="$port" -nick=robot -duration=20 -aerotow=8 \
    -chat=3:hello-glider -record="$tmp/robot.txt" fly >"$tmp/robot.out" 2>&1 &
  robot=$!
  extra_pids="$extra_pids $robot"
  for _ in $(seq 1 300); do grep -q "Player robot joined" "$data/ventsim.log" && break; sleep 0.1; done
  grep -q "Player robot joined" "$data/ventsim.log" || {
    grep -E "Player|Multiplayer|CONNECT|Connection|Loader|aircraft init|refused|VskClient" "$data/ventsim.log" >&2
    cat "$tmp/robot.out" >&2
    fail "the second pilot's glider never joined the flight"
  }
  xdotool key --window "$window" Return
  sleep 1
  xdotool type --window "$window" --delay 60 "hi robot"
  xdotool key --window "$window" Return
  wait "$robot" || { cat "$tmp/robot.out" >&2; fail "the second pilot's flight failed"; }
  for _ in $(seq 1 100); do grep -q "AIRCRAFT_DISCONNECT: robot" "$data/ventsim.log" && break; sleep 0.1; done
  kill -0 "$sim_pid" 2>/dev/null || fail "ventsim ended during the shared flight"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$data/ventsim.log" "$data/vtserver.log" "$tmp/robot.txt" "$VT_E2E_SHOTS"/; fi
  grep -q "CHAT_MSG player=[0-9]* text=hi robot" "$tmp/robot.txt" || { cat "$tmp/robot.txt" >&2; fail "the chat line never reached the second pilot"; }
  grep -q "AIRCRAFT_DISCONNECT: robot" "$data/ventsim.log" || fail "the second pilot's logout was not seen"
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
# and draws on.
run_multiplayer_pair() {
  # Two simulators under one X server, small windows side by side, each
  # driven through its own remote-control port.
  port=$(free_udp_port)
  mkdir -p "$data/servers"
  printf 'terrainId = demo\nmp_server_port = %d\n' "$port" >"$data/servers/e2e.stn"
  timeout -s KILL 300 "$build/tree/bin/vtserver" -datadir="$data" -stn=e2e.stn >"$tmp/server.out" 2>&1 &
  extra_pids="$extra_pids $!"
  for _ in $(seq 1 300); do grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null && break; sleep 0.2; done
  grep -q "Starting main loop" "$data/vtserver.log" 2>/dev/null || { cat "$tmp/server.out" >&2; fail "vtserver did not start"; }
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
  # Waits (bounded, seconds) for a line of a simulator's log.
  log_has() {  # data directory, extended regular expression, seconds
    for _ in $(seq 1 $(($3 * 10))); do
      grep -qE -- "$2" "$1/ventsim.log" 2>/dev/null && return 0
      sleep 0.1
    done
    return 1
  }
  pair_fail() {
    echo "--- last lines of the second simulator's log" >&2
    tail -n 30 "$data_b/ventsim.log" >&2 || true
    fail "$@"
  }
  # Starts one simulator and finds its window (the one not there before);
  # the window goes to x on the screen's top row.
  pair_start() {  # data directory, x; sets pair_pid, pair_window
    local d=$1 before w
    before=$(xdotool search --onlyvisible --name '^Ventara$' 2>/dev/null || true)
    timeout -s KILL 240 "$ventsim" -datadir="$d" -stn=mp.stn >"$d/ventsim.out" 2>&1 &
    pair_pid=$!
    extra_pids="$extra_pids $pair_pid"
    for _ in $(seq 1 1200); do
      grep -q "Enter flight mode" "$d/ventsim.log" 2>/dev/null && break
      kill -0 "$pair_pid" 2>/dev/null || { cat "$d/ventsim.out" >&2; pair_fail "a simulator ended during its start-up"; }
      sleep 0.1
    done
    grep -q "Enter flight mode" "$d/ventsim.log" 2>/dev/null || pair_fail "no flight screen within 120 s"
    grep -q "Connection OK, player ID" "$d/ventsim.log" || pair_fail "a simulator did not join the server"
    pair_window=""
    for _ in $(seq 1 300); do
      for w in $(xdotool search --onlyvisible --name '^Ventara$' 2>/dev/null || true); do
        echo "$before" | grep -qx "$w" || pair_window=$w
      done
      [ -n "$pair_window" ] && break
      sleep 0.1
    done
    [ -n "$pair_window" ] || pair_fail "no window of the new simulator"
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

  log_has "$data_a" "Player bert joined" 90 || pair_fail "anna's simulator never took bert's glider in"
  log_has "$data_b" "Player anna joined" 90 || pair_fail "bert's simulator never took anna's glider in"
  # Each looks at the other's glider (the second aircraft of its list) from
  # behind.
  for d in "$data_a" "$data_b"; do to "$d" 'AC 2\nVIEW 1\n'; done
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
  seen_a=0 seen_b=0
  # Shots for at most 90 s, while both simulators run.
  until=$(($(date +%s) + 90))
  while [ "$(date +%s)" -lt "$until" ]; do
    kill -0 "$pid_a" 2>/dev/null && kill -0 "$pid_b" 2>/dev/null || pair_fail "a simulator ended in the shared flight"
    sleep 0.5
    import -window root "$tmp/pair.png"
    seen_a=$(glider_pixels "$tmp/pair.png" "$win_a")
    seen_b=$(glider_pixels "$tmp/pair.png" "$win_b")
    [ "$seen_a" -ge "${pair_glider_min:-150}" ] && [ "$seen_b" -ge "${pair_glider_min:-150}" ] && break
  done
  cp "$tmp/pair.png" "$tmp/pair-seen.png"
  echo "multiplayer-pair: the other's glider in the middle of each window: $seen_a and $seen_b pixels ($SECONDS s)"
  [ "$seen_a" -ge "${pair_glider_min:-150}" ] || pair_fail "anna's window does not show bert's glider ($seen_a pixels)"
  [ "$seen_b" -ge "${pair_glider_min:-150}" ] || pair_fail "bert's window does not show anna's glider ($seen_b pixels)"
  # Chat both ways, each line said once: it must arrive. (The remote
  # command keeps the blank after CHAT.)
  say() {  # speaker's data directory, text, listener's data directory, expected line
    to "$1" "CHAT $2\n"
    log_has "$3" "$4" 30
  }
  say "$data_a" "hello bert" "$data_b" "Chat line: <anna> +hello bert" || pair_fail "anna's chat never reached bert"
  say "$data_b" "hi anna" "$data_a" "Chat line: <bert> +hi anna" || pair_fail "bert's chat never reached anna"
  # bert quits while anna still looks at his glider: she sees him log off
  # and flies on without him.
  to "$data_b" 'QUIT\n'
  for _ in $(seq 1 600); do kill -0 "$pid_b" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid_b" 2>/dev/null && pair_fail "bert's simulator did not end within 60 s of QUIT"
  wait "$pid_b" || pair_fail "bert's simulator ended with status $?"
  log_has "$data_a" "Chat line: <system> bert has logged off" 30 || pair_fail "anna never saw bert log off"
  # Two more drawing-rate lines: frames ran after he left.
  rates=$(grep -c "Drawing rate" "$data_a/ventsim.log" || true)
  for _ in $(seq 1 300); do
    [ "$(grep -c "Drawing rate" "$data_a/ventsim.log" || true)" -ge $((rates + 2)) ] && break
    kill -0 "$pid_a" 2>/dev/null || pair_fail "anna's simulator ended after bert left the glider she viewed"
    sleep 0.1
  done
  to "$data_a" 'QUIT\n'
  for _ in $(seq 1 600); do kill -0 "$pid_a" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid_a" 2>/dev/null && pair_fail "anna's simulator did not end within 60 s of QUIT"
  wait "$pid_a" || pair_fail "anna's simulator ended with status $?"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then
    mkdir -p "$VT_E2E_SHOTS" && cp "$tmp/pair-seen.png" "$VT_E2E_SHOTS"/
    cp "$data_a/ventsim.log" "$VT_E2E_SHOTS/anna.log"; cp "$data_b/ventsim.log" "$VT_E2E_SHOTS/bert.log"
  fi
  echo "multiplayer-pair: each saw the other's glider, chat went both ways, bert's logoff reached anna"
  return 0
}

# traffic: traffic.stn with the web output on: the log names the two
# computer pilots and the two replays of our IGC maker's files as they
# join; paused in the spot view, "l" shows the labels of the gliders ahead
# of the player (the shots before and after differ in at least three
# separate places); "o" opens the results table (its rows drawn in the
# middle of the window) and the web output writes standings.jpg at once;
# "o" closes it, and in flight 3d.jpg follows again.
run_traffic() {
  sim_limit=90
  remote_control_on
  web="$tmp/web"
  mkdir -p "$web"
  sed -i -e 's/^web_output .*/web_output = true/' -e 's/^web_output_interval .*/web_output_interval = 1/' \
    "$data/options.dat"
  echo "web_image_path = $web/live.jpg" >>"$data/options.dat"
  start_sim -stn=traffic.stn
  joined=$(grep -c "Other flight added" "$data/ventsim.log" || true)
  for who in "AI A1" "AI B2" "IGC R1" "IGC R2"; do
    grep -q "Other flight added: $who " "$data/ventsim.log" || fail "$who did not join"
  done
  # Waits (bounded, 30 s) for a file to appear.
  wait_file() {
    for _ in $(seq 1 300); do [ -s "$1" ] && return 0; kill -0 "$sim_pid" 2>/dev/null || return 1; sleep 0.1; done
    return 1
  }
  # A shot once two in a row agree: the frame has settled.
  settled_shot() {
    import -window root "$1"
    for _ in $(seq 1 20); do
      sleep 0.5
      import -window root "$tmp/again.png"
      if [ "$(compare -metric AE "$1" "$tmp/again.png" null: 2>&1 || true)" = 0 ]; then return; fi
      mv "$tmp/again.png" "$1"
    done
  }
  # Waits (bounded, 20 s) for the nth log line with that text.
  wait_log() {
    for _ in $(seq 1 200); do
      [ "$(grep -c "$1" "$data/ventsim.log" 2>/dev/null || true)" -ge "$2" ] && return 0
      sleep 0.1
    done
    return 1
  }
  # A moment of flight places the labels, then the spot view, held.
  send 'PAUSE 0\n'
  wait_log "Flight resumed" 1 || fail "the flight did not start"
  sleep 1
  send 'PAUSE 1\nVIEW 1\n'
  wait_log "Flight paused" 1 || fail "the flight was not held"
  settled_shot "$tmp/plain.png"
  xdotool key --window "$window" l
  settled_shot "$tmp/labels.png"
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
  wait_file "$web/live3d.jpg" || fail "no web image of the flight"
  rm -f "$web/live3d.jpg" "$web/livestandings.jpg"
  xdotool key --window "$window" o
  wait_file "$web/livestandings.jpg" || fail "no standings.jpg while the results are open"
  grep -q "Results menu opened" "$data/ventsim.log" || fail "no results menu"
  settled_shot "$tmp/results.png"
  middle() { convert "$1" -crop "600x300+$((wx + ww / 2 - 300))+$((wy + wh / 2 - 150))" +repage "$tmp/$2"; }
  middle "$tmp/labels.png" labels-middle.png
  middle "$tmp/results.png" results-middle.png
  table=$(compare -metric AE -fuzz 8% "$tmp/labels-middle.png" "$tmp/results-middle.png" null: 2>&1 || true)
  echo "traffic: the table changed $table pixels of the middle"
  awk -v c="$table" 'BEGIN { exit !(c + 0 > 20000) }' || fail "no results table in the middle of the window"
  [ ! -f "$web/live3d.jpg" ] || fail "3d.jpg written while the results are open"
  xdotool key --window "$window" o
  send 'PAUSE 0\n'
  wait_file "$web/live3d.jpg" || fail "no 3d.jpg once the results are closed"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$web"/*.jpg "$data/ventsim.log" "$VT_E2E_SHOTS"/; fi
  echo "traffic: ok"
  return 0
}

e2e_main "$@"
