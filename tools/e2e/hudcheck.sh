#!/usr/bin/env bash
# The HUD as the pilot first sees it.
#   tools/with-xvfb.sh tools/e2e/hudcheck.sh <build-dir> <run>
#
# Runs: first-frame (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# first-frame: the demo flight starts paused, and once the loading screen
# has faded its pause prompt lies over the middle of the window: a box of
# half-transparent blue over the view, which leaves with p and comes back
# with the next p. The box is read in the band between its top edge and
# its text, against the same band with the flight running.
run_first_frame() {
  start_sim -stn=demo.stn
  window_geometry
  # Blueness of the band (window pixels: 120 wide, 6 high, 10 to 16 rows
  # above the window's middle): blue less the mean of red and green. The
  # half-blue box raises it by 80 or more over any view (sky, ground, the
  # cockpit's panel).
  band() {
    convert "$1" -crop "120x6+$((wx + ww / 2 - 60))+$((wy + wh / 2 - 16))" +repage -resize 1x1\! -depth 8 txt:- |
      sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{ printf "%d\n", $3 - ($1 + $2) / 2 }'
  }
  settled_shot "$tmp/paused.png"
  held=$(band "$tmp/paused.png")
  # The band once the box has gone (or back): its blueness down (up) by 50
  # at least.
  band_moved() {  # shot name, reference value, sign
    import -window root "$tmp/$1.png"
    awk -v now="$(band "$tmp/$1.png")" -v ref="$2" -v s="$3" 'BEGIN { exit !(s * (now - ref) > 50) }'
  }
  key_until p "Flight resumed"
  poll 30 band_moved flying "$held" -1 || fail "no pause prompt over the paused start (band $held, flying $(band "$tmp/flying.png"))"
  flying=$(band "$tmp/flying.png")
  key_until p "Flight paused"
  poll 30 band_moved paused_again "$flying" 1 || fail "the pause prompt did not come back"
  echo "first frame: the prompt's band at $held paused, $flying flying, $(band "$tmp/paused_again.png") paused again"
  keep_shots "$tmp/paused.png" "$tmp/flying.png" "$tmp/paused_again.png"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  echo "first-frame: ok"
  return 0
}

e2e_main "$@"
