#!/usr/bin/env bash
# Situations that cannot be flown refused at the start, each with its alert
# text and exit status 1, never a flight over empty ground.
#   tools/with-xvfb.sh tools/e2e/badstn.sh <build-dir> <run>
#
# Runs: bad-situation (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# bad-situation: a file of random bytes, the demo situation cut short
# before its scenery and inside its start latitude, and a start position
# off the scenery. Each ends with status 1 and its alert on standard error
# (VT_ALERTS=stderr), the log saying why.
run_bad_situation() {
  local demo="$root/data/situation/demo.stn"
  expect_refused() {  # situation file, alert text, [log text]
    local stn=$1 text=$2 status=0
    rm -f "$data/ventsim.log"
    timeout 60 "$ventsim" -datadir="$data" -stn="$stn" >"$tmp/out" 2>&1 || status=$?
    [ "$status" -eq 1 ] || { cat "$tmp/out" >&2; fail "$stn ended with $status, not 1"; }
    grep -qF -- "$text" "$tmp/out" || { cat "$tmp/out" >&2; fail "$stn: no \"$text\""; }
    if [ -n "${3:-}" ]; then
      grep -qF -- "$3" "$data/ventsim.log" || fail "$stn: the log does not say \"$3\""
    fi
    if grep -q "Enter flight mode" "$data/ventsim.log"; then fail "$stn was flown"; fi
    echo "ok: $stn -> $text"
  }
  situation() {  # name; the file's text on standard input
    rm -f "$data/situation/$1"
    cat >"$data/situation/$1"
  }

  head -c 4096 /dev/urandom | situation random.stn
  expect_refused random.stn "Couldn't read startup situation file!" "is not a text file"

  sed '/^terrainId/,$d' "$demo" | situation before-scenery.stn
  expect_refused before-scenery.stn "No scenery in situation file!"

  # Cut two characters into its latitude: 4 degrees north, far off the demo
  # scenery.
  { sed '/^latitude/,$d' "$demo"; printf 'latitude = 4'; } | situation in-latitude.stn
  expect_refused in-latitude.stn "Initialize aircraft failed, see log file data/ventsim.log for details" \
    "lies off the scenery"

  sed 's/^longitude = .*/longitude = 7.5/' "$demo" | situation off-scenery.stn
  expect_refused off-scenery.stn "Initialize aircraft failed, see log file data/ventsim.log for details" \
    "Error: the start position 44.245000N, 7.500000E lies off the scenery"
  echo "bad situations: all refused"
}

e2e_main "$@"
