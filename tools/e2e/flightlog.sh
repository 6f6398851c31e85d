#!/usr/bin/env bash
# The flight log as a pilot meets it: a flight ended and resumed in one IGC
# file that gpsbabel and npm's igc-parser read, and a flight that cannot be
# recorded saying so.
#   tools/with-xvfb.sh tools/e2e/flightlog.sh <build-dir> <run>
#
# Runs: resume, unrecorded (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# npm's igc-parser, installed into the build directory by the igccheck
# fixture (tools/igccheck/install.sh).
igccheck="$build/igccheck/igcfixes.js"

# Records in the flight log: 52 bytes each.
records() { local size; size=$(stat -c %s "$data/log/flight.log" 2>/dev/null || echo 0); echo $((size / 52)); }
records_at_least() { [ "$(records)" -ge "$1" ]; }
# Flies (unpaused) until the flight log holds n more records (one each
# 0.52 s of simulated time), then ends the flight with Ctrl+Q, y.
fly_records() {  # n
  local goal=$(($(records) + $1))
  key_until p "Flight resumed"
  wait_until "$1 more flight log records" records_at_least "$goal"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
}
# The whole seconds of the last record's time of day, as HH:MM:SS (mod 24 h).
last_record_clock() {
  python3 - "$data/log/flight.log" <<'EOF'
import struct, sys
b = open(sys.argv[1], "rb").read()
n = len(b) // 52
t = struct.unpack_from("<f", b, (n - 1) * 52)[0]
s = int(t)
print("%02d:%02d:%02d" % (s // 3600 % 24, s // 60 % 60, s % 60))
EOF
}

# Compares the fixes that a reader printed ("HH:MM:SS lat lon alt" lines)
# with the flight log at their stamps: the log's aircraft between the two
# records around each second (the clock goes on past midnight). Prints
# "fixes first last largest-gap" in seconds of the day.
check_fixes() {  # reader's name, file of its fixes
  python3 - "$data/log/flight.log" "$2" "$1" <<'EOF' || fail "$1: the fixes are not the flight log's aircraft at their stamps"
import struct, sys
b = open(sys.argv[1], "rb").read()
log, day, prev = [], 0.0, None
for i in range(len(b) // 52):
    t, lat, lon, alt = struct.unpack_from("<fddd", b, i * 52)
    if prev is not None and t + day < prev - 43200:
        day += 86400
    t += day
    prev = t
    log.append((t, lat, lon, alt))
def at(s):
    for (ta, la, oa, aa), (tb, lb, ob, ab) in zip(log, log[1:]):
        if ta <= s <= tb and tb > ta:
            f = (s - ta) / (tb - ta)
            return la + f * (lb - la), oa + f * (ob - oa), aa + f * (ab - aa)
    return None
rows, day, prev, bad = [], 0, None, 0
for line in open(sys.argv[2]):
    hms, lat, lon, alt = line.split()[:4]
    h, m, s = map(int, hms.split(":"))
    s = h * 3600 + m * 60 + s
    if prev is not None and s + day < prev - 43200:
        day += 86400
    s += day
    prev = s
    rows.append(s)
    want = at(s + 0.0)
    # Written to the thousandth of a minute and to the metre, cut.
    if want is None or abs(float(lat) - want[0]) > 0.001 / 60 + 1e-6 or abs(float(lon) - want[1]) > 0.001 / 60 + 1e-6 \
            or abs(float(alt) - want[2]) > 1.0:
        bad += 1
        if bad <= 5:
            print("%s: fix at %d s: %s %s %s, the log: %s" % (sys.argv[3], s, lat, lon, alt, want), file=sys.stderr)
if not rows or bad:
    sys.exit(1)
gaps = [b - a for a, b in zip(rows, rows[1:])]
print(len(rows), rows[0], rows[-1], max(gaps) if gaps else 0)
EOF
}

# resume: the demo situation (15 June 2010, 14:30:00) flown for some 30 s
# and ended (the launcher started with -a), then resumed with -resume: the
# clock stands at the last record's whole second, not the situation's time;
# 20 s more of flight and the end start the launcher with -r, and
# lastflight.igc holds both parts as one track dated 15 June 2010, whose
# fixes gpsbabel and igc-parser read as the flight log's aircraft at their
# stamps.
run_resume() {
  command -v node >/dev/null || fail "node is not installed (tools/install-deps.sh)"
  [ -f "$igccheck" ] || fail "no $igccheck (the igccheck fixture installs it: ctest -R igccheck)"
  start_sim -stn=demo.stn
  fly_records 58
  wait_file "$tmp/vt_gui.args"
  [ "$(cat "$tmp/vt_gui.args" 2>/dev/null)" = "-a" ] || fail "the launcher was not started with -a"
  first=$(records)
  clock=$(last_record_clock)
  echo "resume: the first part ended with $first records at $clock"
  [ "$clock" != "14:30:00" ] || fail "the first part did not fly"

  rm -f "$tmp/vt_gui.args"
  start_sim -resume
  grep -q "Time set to 15/6 $clock" "$data/ventsim.log" || fail "the resumed clock is not at $clock"
  fly_records 38
  wait_file "$tmp/vt_gui.args"
  [ "$(cat "$tmp/vt_gui.args" 2>/dev/null)" = "-r" ] || fail "the launcher was not started with -r after the resume"
  total=$(records)
  [ "$total" -ge $((first + 38)) ] || fail "the resumed flight was not appended to the log"

  igc="$data/log/lastflight.igc"
  keep_shots "$igc" "$data/log/flight.log"
  grep -q $'^HFDTE150610\r$' "$igc" || fail "lastflight.igc is not dated 15 June 2010: $(grep HFDTE "$igc")"
  # gpsbabel: a pressure-altitude track, then a GNSS one, each every fix.
  gpsbabel -t -i igc -f "$igc" -o unicsv,utc=0 -F "$tmp/track.csv" || fail "gpsbabel could not read lastflight.igc"
  tr -d '\r' <"$tmp/track.csv" | awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    { print $col["Time"], $col["Latitude"], $col["Longitude"], $col["Altitude"], $col["Date"] }' >"$tmp/gpsbabel.txt"
  n=$(wc -l <"$tmp/gpsbabel.txt")
  half=$((n / 2))
  head -n "$half" "$tmp/gpsbabel.txt" >"$tmp/gpsbabel-press.txt"
  tail -n "$half" "$tmp/gpsbabel.txt" >"$tmp/gpsbabel-gnss.txt"
  [ "$(awk '{ print $5 }' "$tmp/gpsbabel.txt" | sort -u)" = "2010/06/15" ] || fail "gpsbabel dates the fixes otherwise"
  read -r fixes from to gap < <(check_fixes gpsbabel "$tmp/gpsbabel-gnss.txt")
  check_fixes "gpsbabel (pressure)" "$tmp/gpsbabel-press.txt" >/dev/null
  echo "resume: gpsbabel: $fixes fixes from $from to $to s, gaps up to $gap s"
  # One track: from the first part's start to the second's end, no gap.
  [ "$from" -le $((52200 + 5)) ] && [ "$gap" -le 5 ] || fail "lastflight.igc has a gap"
  read -r h m s <<<"${clock//:/ }"
  [ "$to" -ge $((10#$h * 3600 + 10#$m * 60 + 10#$s + 12)) ] || fail "the resumed part is not in lastflight.igc"

  node "$igccheck" "$igc" >"$tmp/igcparser.out" || fail "igc-parser could not read lastflight.igc"
  [ "$(head -n1 "$tmp/igcparser.out")" = "date 2010-06-15" ] || fail "igc-parser: $(head -n1 "$tmp/igcparser.out")"
  tail -n +2 "$tmp/igcparser.out" | sed 's/^[0-9-]*T\([0-9:]*\)Z /\1 /' | awk '{ print $1, $2, $3, $5 }' >"$tmp/igcparser.txt"
  read -r pfixes pfrom pto _ < <(check_fixes igc-parser "$tmp/igcparser.txt")
  [ "$pfixes $pfrom $pto" = "$fixes $from $to" ] || fail "igc-parser read $pfixes fixes from $pfrom to $pto s"
  echo "resume: igc-parser: the same $pfixes fixes"
  echo "resume: ok"
}

# unrecorded: the flight log on a full disk (a link to /dev/full, which
# opens and fails every write): at the first record the log says why and
# that the flight is not recorded, once, and the flight goes on to its end.
run_unrecorded() {
  mkdir -p "$data/log"
  ln -s /dev/full "$data/log/flight.log"
  start_sim -stn=demo.stn
  key_until p "Flight resumed"
  wait_log "this flight is not recorded"
  grep -q "couldn't write flight log record 0 (No space left on device)" "$data/ventsim.log" ||
    fail "the log does not say why"
  end_sim y
  wait_sim || fail "ventsim ended with status $? after y"
  [ "$(log_count "this flight is not recorded")" -eq 1 ] || fail "told more than once"
  [ "$(log_count "couldn't write flight log record")" -eq 1 ] || fail "every failed write logged"
  echo "unrecorded: ok"
}

e2e_main "$@"
