#!/usr/bin/env bash
# What the simulator gives outside programs: NMEA and UDP telemetry, the remote-control port with its screenshots, movie and web image, and the frame's time by pass.
#   tools/with-xvfb.sh tools/e2e/outputs.sh <build-dir> <run>
#
# Runs: outputs, remote, passes (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# outputs: the demo flight with NMEA on one end of a socat pty pair and
# simmeters telemetry to a UDP port: flown at twice the speed until the
# other end of the pair has carried the sentence sets of ten seconds at one
# a second (over 15 s of simulated time) and socat's UDP receiver thirty
# records: gpsbabel reads the sets as a moving track, every checksum right,
# and the receiver holds the units line and records of a changing altitude.
run_outputs() {
  command -v socat >/dev/null || fail "socat is not installed (tools/install-deps.sh)"
  udp_port=$(free_udp_port)
  socat pty,raw,echo=0,link="$tmp/nmea-a" pty,raw,echo=0,link="$tmp/nmea-b" 2>/dev/null &
  extra_pids="$extra_pids $!"
  socat -u UDP-RECV:"$udp_port",bind=127.0.0.1 - >"$tmp/udp.txt" 2>/dev/null &
  extra_pids="$extra_pids $!"
  pty_made() { [ -e "$tmp/nmea-b" ]; }
  wait_until "socat's pty pair" pty_made
  cat "$tmp/nmea-b" >"$tmp/nmea.raw" 2>/dev/null &
  extra_pids="$extra_pids $!"
  rm -f "$data/options.dat"
  { cat "$root/data/options.dat"
    printf 'use_nmea = true\nnmea_port = %s\nnmea_speed = 4800\nnmea_frequency = 1\n' "$tmp/nmea-a"
    printf 'use_output_udp = true\noutput_udp_protocol = SimMeters\noutput_udp_address = localhost\n'
    printf 'output_udp_port = %s\noutput_udp_rate = 5\n' "$udp_port"
  } >"$data/options.dat"
  start_sim -stn=demo.stn
  grep -q "Enabling UDP output: Address = localhost:$udp_port, protocol = SimMeters, 5 Hz" "$data/ventsim.log" ||
    fail "no UDP output line in the log"
  key_until p "Flight resumed"
  # Twice the speed: the sets come a second apart in real time, their
  # times two simulated seconds apart.
  key_until ctrl+Up "Time speedup: x2.0"
  # Whole RMC sentences so far and the simulated seconds from the first to
  # the last; UDP records and their altitudes.
  flown_enough() {
    tr -d '\r' <"$tmp/nmea.raw" | awk -F, '/^\$GPRMC,[0-9][0-9][0-9][0-9][0-9][0-9],.*\*[0-9A-F][0-9A-F]$/ {
        s = substr($2, 1, 2) * 3600 + substr($2, 3, 2) * 60 + substr($2, 5, 2); if (!n++) a = s; b = s }
      END { exit !(n >= 11 && b - a >= 16) }' &&
      [ "$(grep -c '^tme=' "$tmp/udp.txt" || true)" -ge 31 ] &&
      [ "$(grep -o 'asl=[-0-9.]*' "$tmp/udp.txt" | sort -u | wc -l)" -ge 11 ]
  }
  wait_until "ten seconds of NMEA sets and thirty UDP records" flown_enough
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  # A line after the simulator's through each channel: once it is out, so
  # is all that came before.
  printf 'e2e-end\r\n' >"$tmp/nmea-a"
  printf 'e2e-end\n' >"/dev/udp/127.0.0.1/$udp_port"
  ends_read() { grep -q e2e-end "$tmp/nmea.raw" && grep -q e2e-end "$tmp/udp.txt"; }
  wait_until "the end of both outputs" ends_read
  grep -av '^e2e-end' "$tmp/nmea.raw" >"$tmp/nmea.txt" || true
  python3 "$root/sim/outputs/tests/data/nmea_fields.py" "$tmp/nmea.txt" >"$tmp/nmea.fields" ||
    fail "the NMEA output is not well-formed"
  sets=$(grep -c '^GPRMC ' "$tmp/nmea.fields" || true)
  gpsbabel -t -i nmea -f "$tmp/nmea.txt" -o unicsv,utc=0 -F "$tmp/nmea.csv" || fail "gpsbabel could not read the NMEA output"
  # Fixes on 2004-04-29 over 15 s at least, and the glider moved between the first and the last.
  read -r fixes seconds moved dates < <(tr -d '\r' <"$tmp/nmea.csv" | awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    { split($col["Time"], t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
      if (n == 0) { a = s; la = $col["Latitude"]; lo = $col["Longitude"] }
      b = s; n++; d = ($col["Latitude"] - la) ^ 2 + ($col["Longitude"] - lo) ^ 2
      if ($col["Date"] != "2004/04/29") bad++ }
    END { printf "%d %d %d %d\n", n, b - a, (d > 1e-8), bad + 0 }')
  echo "outputs: $sets NMEA sets; gpsbabel: $fixes fixes over $seconds s, moved $moved, other dates $dates"
  # A set a second of real time, at the frame rates of an idle machine; a
  # slow frame stretches the gaps (the timer must pass a whole second).
  [ "$fixes" -ge 10 ] && [ "$seconds" -ge 15 ] && [ "$moved" = 1 ] && [ "$dates" = 0 ] ||
    fail "the NMEA track does not follow the flight"
  head -c 9 "$tmp/udp.txt" | grep -q "^sys=mts" || fail "no units line first on UDP"
  records=$(grep -c '^tme=' "$tmp/udp.txt" || true)
  altitudes=$(grep -o 'asl=[-0-9.]*' "$tmp/udp.txt" | sort -u | wc -l)
  echo "outputs: $records UDP records, $altitudes altitudes"
  [ "$records" -ge 30 ] && [ "$altitudes" -ge 10 ] || fail "the UDP records do not follow the flight"
  echo "outputs: ok"
  return 0
}

# remote: the remote-control port on a free UDP port of 127.0.0.1, fed by
# bash's /dev/udp, in an 800 x 600 window with a 640 x -1 movie and the web
# image configured: "VIEW 1" switches the paused start to the spot view
# (the screen changes) and "PIC" writes screenshot002.jpg under the
# installation root (000 to 004 were there, 002 deleted); the quit
# question (by PIC) and the pause prompt (by Ctrl+S) are in the
# simulator's own screenshots; "PAUSE 0" runs the flight until the web
# image live3d.jpg comes (250 frames of flight), written while its lock
# exists, "PAUSE 1" holds it (a held frame drawn: a screenshot); "QUIT"
# ends it at once with lastflight.igc written and the launcher started;
# ffprobe counts the movie's 640 x 600 frames, those of the flying stretch
# only, 25 to a second of it.
run_remote() {
  command -v ffprobe >/dev/null || fail "ffprobe is not installed (tools/install-deps.sh)"
  command -v inotifywait >/dev/null || fail "inotifywait is not installed (tools/install-deps.sh)"
  remote_control_on
  # An 800 x 600 window, a movie of 640 x -1 at 25 frames a second and the
  # web image every 10 s of flight.
  mkdir -p "$tmp/web" "$tmp/movies"
  printf '%s\n' "screen_width = 800" "screen_height = 600" "movie_capture = true" "movie_file = $tmp/flight.mpg" \
    "movie_codec = mpeg1video" "movie_fps = 25" "movie_width = 640" "movie_height = -1" \
    "web_output = true" "web_output_interval = 10" "web_image_path = $tmp/web/live.jpg" >>"$data/options.dat"
  # The web image's directory as seen from outside: each file's creation,
  # finished write and deletion in order.
  inotifywait -m -q -e create,close_write,delete --format '%e %f' "$tmp/web" >"$tmp/web.events" 2>/dev/null &
  watch_pid=$!
  extra_pids="$extra_pids $watch_pid"
  # Screenshots 000 to 004 taken, 002 deleted since: the next takes 002.
  for n in 0 1 3 4; do echo x >"$home/screenshot00$n.jpg"; done
  start_sim -stn=demo.stn -movie_path="$tmp/movies"
  grep -q "Remote control listening on 127.0.0.1:$port (UDP)" "$data/ventsim.log" || fail "no remote-control listener"
  grep -q "movie capture: file = $tmp/flight.mpg, fps = 25" "$data/ventsim.log" || fail "no movie opened"
  shots() { log_count "Screen shot saved"; }
  settled_shot "$tmp/start.png"
  taken=$(shots)
  remote_until 'VIEW 1\nPIC\n' "View: spot"
  wait_log "Screen shot saved" $((taken + 1))
  changed_shot "$tmp/spot.png" "$tmp/start.png" 50000
  changed=$(pixels_differ "$tmp/start.png" "$tmp/spot.png")
  echo "remote: VIEW 1 changed $changed pixels"
  awk -v c="$changed" 'BEGIN { exit !(c + 0 > 50000) }' || fail "VIEW 1 did not change the view"
  [ -s "$home/screenshot002.jpg" ] && [ ! -e "$home/screenshot005.jpg" ] || fail "PIC did not take the deleted number 002"
  shot_size=$(identify -format '%w %h' "$home/screenshot002.jpg")
  echo "remote: PIC wrote screenshot002.jpg, $shot_size"
  [ "$shot_size" = "800 600" ] || fail "the screenshot is not the window's 800 x 600"

  # The prompts are in the screenshots: the quit question over the pause
  # prompt (by PIC, the keys answer the question), then the pause prompt
  # alone again (Ctrl+S).
  key_until ctrl+q "Asking whether to end the flight"
  remote_until 'PIC\n' "Screen shot saved"
  [ -s "$home/screenshot005.jpg" ] || fail "PIC at the quit question wrote no screenshot005.jpg"
  key_until n "End of flight cancelled"
  key_until ctrl+s "Screen shot saved"
  [ -s "$home/screenshot006.jpg" ] || fail "Ctrl+S wrote no screenshot006.jpg"
  [ "$(shots)" -ge 3 ] || fail "no log line for each screenshot"
  # The middle fifth of the window holds the prompt; the top quarter only
  # the held scene.
  part() { convert "$1" -crop "$3" +repage "$tmp/$2"; }
  for n in 002 005 006; do
    part "$home/screenshot$n.jpg" "mid$n.png" 480x120+160+240
    part "$home/screenshot$n.jpg" "top$n.png" 800x150+0+0
  done
  differ() { pixels_differ "$tmp/$1" "$tmp/$2" 10%; }
  quit_mid=$(differ mid002.png mid005.png) pause_mid=$(differ mid002.png mid006.png) quit_top=$(differ top002.png top005.png)
  echo "remote: middle of the shots: quit question $quit_mid pixels off the pause prompt, pause again $pause_mid; top $quit_top"
  awk -v n="$quit_mid" 'BEGIN { exit !(n + 0 > 300) }' || fail "the quit question is not in the screenshot"
  awk -v n="$pause_mid" 'BEGIN { exit !(n + 0 < 100) }' || fail "the pause prompt did not come back in the screenshot"
  awk -v n="$quit_top" 'BEGIN { exit !(n + 0 < 100) }' || fail "more than the prompt changed"

  # Ten seconds of flight: the next web image (the first came with the
  # flight screen) comes at 10 s of frame time; the movie records while
  # the flight runs.
  images=$(log_count "web output: $tmp/web/live3d.jpg")
  remote_until 'PAUSE 0\n' "Flight resumed"
  wait_log "web output: $tmp/web/live3d.jpg" $((images + 1))
  remote_until 'PAUSE 1\n' "Flight paused"
  # Held, frames are still drawn (a screenshot is one of them) but none
  # reaches the movie.
  remote_until 'PIC\n' "Screen shot saved"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  wait_file "$tmp/vt_gui.args"
  [ "$(cat "$tmp/vt_gui.args")" = "-a" ] || fail "the launcher was not started with -a"
  [ -s "$data/log/lastflight.igc" ] || fail "no lastflight.igc after QUIT"
  end_pid "$watch_pid"

  # The web image, its lock made before and taken away after the write.
  [ -s "$tmp/web/live3d.jpg" ] && [ ! -e "$tmp/web/live3d.jpg.lock" ] || fail "no live3d.jpg, or its lock left behind"
  [ "$(identify -format '%w %h' "$tmp/web/live3d.jpg")" = "800 600" ] || fail "live3d.jpg is not the window's size"
  order=$(grep -E '^(CREATE|CLOSE_WRITE,CLOSE|DELETE) live3d\.jpg(\.lock)?$' "$tmp/web.events" | grep -v '^CLOSE_WRITE,CLOSE live3d.jpg.lock' |
    awk '{ printf "%s%s ", $1, ($2 ~ /lock$/ ? "(lock)" : "") }')
  echo "remote: web directory events: $order"
  case "$order" in
    "CREATE(lock) CREATE CLOSE_WRITE,CLOSE DELETE(lock) "*) ;;
    *) fail "live3d.jpg was not written inside the life of its lock" ;;
  esac

  # The movie: 640 x 600, every frame of the flying stretch and none of the
  # held ones, 25 to a second of flight. The flight flew from "PAUSE 0"
  # until "PAUSE 1", at least the 10 s the web image needs.
  read -r frames width height < <(ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=nb_read_frames,width,height -of csv=p=0 "$tmp/flight.mpg" | awk -F, '{ print $3, $1, $2 }')
  logged=$(sed -n 's/.*movie capture: \([0-9]*\) frames written.*/\1/p' "$data/ventsim.log")
  echo "remote: movie of $frames frames ($width x $height), $logged written by the simulator"
  [ "$width" = 640 ] && [ "$height" = 600 ] || fail "the movie is not 640 x 600"
  [ "$frames" = "$logged" ] || fail "ffprobe counts other frames than were written"
  [ "$frames" -ge 250 ] && [ "$frames" -le 400 ] || fail "not 25 frames to each second of flight"
  if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp"/*.png "$VT_E2E_SHOTS"/; fi
  echo "remote: view, screenshots, prompts, web image and movie; pause and quit by UDP lines"
  return 0
}

# passes: the frame's time by pass through the remote-control port:
# "PASSES 1" in the paused cockpit view leaves the picture as it was (shots
# once settled); flying, "PASSES 0" logs each pass's median and 99th
# percentile; timing still on at "QUIT", with a frame drawn since, is
# logged on the way out.
run_passes() {
  remote_control_on
  start_sim -stn=demo.stn
  grep -q "Remote control listening on 127.0.0.1:$port (UDP)" "$data/ventsim.log" || fail "no remote-control listener"
  window_geometry
  # The window above its lowest 40 pixels (the frame rate's text), once
  # two shots half a second apart agree there.
  crop_shot() {
    import -window root "$tmp/$1-root.png"
    convert "$tmp/$1-root.png" -crop "${ww}x$((wh - 40))+${wx}+${wy}" +repage "$tmp/$1.png"
  }
  crop_settled() {
    sleep 0.5
    mv "$tmp/$1.png" "$tmp/$1-before.png"
    crop_shot "$1"
    awk -v n="$(pixels_differ "$tmp/$1-before.png" "$tmp/$1.png" 0)" 'BEGIN { exit !(n + 0 == 0) }'
  }
  shot() {
    crop_shot "$1"
    wait_until "the window to settle for $1" crop_settled "$1"
  }
  remote_until 'VIEW 0\nCPT 1\n' "View: cockpit"
  shot plain
  # Timed, the world is drawn a part at a time: the paused cockpit view
  # looks as before.
  remote_until 'PASSES 1\n' "Frame passes: timing on"
  shot timed
  changed=$(pixels_differ "$tmp/plain.png" "$tmp/timed.png")
  echo "passes: timed frame differs from the plain one in $changed pixels"
  awk -v c="$changed" -v a="$((ww * (wh - 40)))" 'BEGIN { exit !(c + 0 <= a / 500) }' ||
    fail "the timed frame does not look like the plain one"
  # Flying: the report on "PASSES 0", every pass named with its median and
  # 99th percentile; terrain, sky, cockpit and swap take time. The drawing
  # rate of the flight comes while the timing is on.
  flying=$(log_count "Drawing rate: .*flying")
  remote_until 'PAUSE 0\n' "Flight resumed"
  log_grows "Drawing rate: .*flying" "$flying" 40 || fail "the flight did not fly, or no drawing rate while timed"
  remote_until 'PASSES 0\n' "Frame pass reflections"
  grep -E "Frame pass(es)? " "$data/ventsim.log" | sed 's/^/passes: /'
  frames=$(sed -n 's/.*Frame passes over \([0-9]*\) frames.*/\1/p' "$data/ventsim.log" | head -n1)
  [ "${frames:-0}" -ge 10 ] || fail "fewer than 10 frames timed ($frames)"
  for pass in events update pre-render sky terrain aircraft clouds "other scene" cockpit "HUD and windows" outputs swap; do
    grep -q "Frame pass $pass: [0-9.]*/[0-9.]*$" "$data/ventsim.log" || fail "no line for the pass $pass"
  done
  for pass in sky terrain cockpit swap; do
    median=$(sed -n "s/.*Frame pass $pass: \([0-9.]*\)\/.*/\1/p" "$data/ventsim.log" | head -n1)
    awk -v m="$median" 'BEGIN { exit !(m > 0) }' || fail "the pass $pass took no time"
  done
  # Still timed at the end of the flight, with a frame drawn since (a
  # screenshot is one): reported on the way out.
  remote_until 'PASSES 1\n' "Frame passes: timing on"
  remote_until 'PIC\n' "Screen shot saved"
  send 'QUIT\n'
  wait_sim || fail "ventsim ended with status $? after QUIT"
  [ "$(grep -c "Frame passes over" "$data/ventsim.log")" = 2 ] || fail "no report at the end of the flight"
  echo "passes: ok ($SECONDS s)"
  return 0
}

e2e_main "$@"
