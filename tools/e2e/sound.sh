#!/usr/bin/env bash
# The sound as the pilot hears it, recorded by OpenAL Soft's wave-file backend.
#   tools/with-xvfb.sh tools/e2e/sound.sh <build-dir> <run>
#
# Runs: sound (tools/e2e/lib.sh holds what they share).
source "$(dirname "$0")/lib.sh"

# Bytes of a recording so far (0 before it exists).
wav_bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }
# True once a recording holds <seconds> more of sound than <bytes> (22050
# Hz, 16-bit mono: 44100 bytes a second). The wave-file backend writes at
# the device's pace, so this is the device's time, not the frames'.
wav_grown() {  # file, bytes before, seconds
  [ "$(wav_bytes "$1")" -ge "$(awk -v b="$2" -v s="$3" 'BEGIN { printf "%d", b + s * 44100 }')" ]
}
sound_lines_grown() { [ "$(log_count "Sound at")" -ge $(($1 + $2)) ]; }

# sound: sound on, recorded by OpenAL Soft's wave-file backend (ALSOFT_CONF
# written here): in dense strong thermals the lift tone's strongest
# component lies at 1 + 0.2 v times its sample's 500 Hz, read against the
# simulator's own vario line of each second (one near 2 m/s: 1.4 times);
# in a dive the wind noise above 2500 Hz grows with the airspeed; the
# paused start and a pause between two flying stretches are silent. Two
# short runs, each flown until the log shows what its checks read (five
# seconds of the climb, one near 2 m/s; seven of the dive) and paused for a
# stretch of the recording itself.
run_sound() {
  # Sound on, written by OpenAL Soft's wave-file backend at 22050 Hz mono.
  rm -f "$data/options.dat"
  sed 's/^enable_sound .*/enable_sound       = true/' "$root/data/options.dat" >"$data/options.dat"
  # Flies the situation: a paused stretch (the start, 2 s of recording at
  # least), then the steps, then Ctrl+Q, y. "fly:<n>" flies until the log
  # holds n more lines of the sound (one a second), "fly:<function>" until
  # the function says so (given the lines before); "pause:<s>" holds the
  # flight for s seconds of the recording. Arguments: the name, the
  # situation's weather and start lines (sed expressions), the steps.
  sound_run() {
    local name=$1 edits=$2 step what_for lines size
    shift 2
    local wav="$tmp/$name.wav"
    printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 22050\nsample-type = int16\n[wave]\nfile = %s\n' \
      "$wav" >"$tmp/alsoft-$name.conf"
    sed -e "$edits" "$root/data/situation/demo.stn" >"$data/situation/$name.stn"
    ALSOFT_DRIVERS=wave ALSOFT_CONF="$tmp/alsoft-$name.conf" start_sim -stn="$name.stn"
    grep -q "Got OpenAL" "$data/ventsim.log" || fail "no sound device in $name"
    wait_until "2 s of the paused start recorded in $name" wav_grown "$wav" 0 2
    echo "$name: started after $SECONDS s"
    for step in "$@"; do
      what_for=${step#*:}
      case $step in
        fly:*)
          lines=$(log_count "Sound at")
          key_until p "Flight resumed"
          case $what_for in
            *[!0-9]*) wait_until "$what_for in $name" "$what_for" "$lines" ;;
            *) wait_until "$what_for lines of the sound in $name" sound_lines_grown "$lines" "$what_for" ;;
          esac
          key_until p "Flight paused" ;;
        pause:*)
          size=$(wav_bytes "$wav")
          wait_until "$what_for s recorded while $name is paused" wav_grown "$wav" "$size" "$what_for" ;;
      esac
    done
    end_sim y
    wait_sim || fail "ventsim ended with status $? after y"
    echo "$name: flown and ended after $SECONDS s"
    cp "$data/ventsim.log" "$tmp/$name.log"
    "$build/tree/bin/vt_wavscan" -hop=0.25 -lo=150 -hi=2000 -band=2500 "$wav" >"$tmp/$name.scan" ||
      fail "no readable recording of the $name run"
    if [ -n "${VT_E2E_SHOTS:-}" ]; then mkdir -p "$VT_E2E_SHOTS" && cp "$tmp/$name".{wav,log,scan} "$tmp/ventsim.out" "$VT_E2E_SHOTS"/; fi
  }
  # The climb the checks read: five seconds of 1 to 4 m/s, one of them
  # within 0.3 m/s of 2, all but the newest line (whose second is then
  # recorded whole).
  climbed() {
    sound_lines "$data/ventsim.log" | awk '{ v[NR] = $2 }
      END { for (i = 1; i < NR; i++) if (v[i] >= 1 && v[i] <= 4) { n++; d = v[i] - 2; if (d < 0) d = -d; if (d <= 0.3) near = 1 }
        exit !(n >= 5 && near) }'
  }

  # A climb: dense strong thermals around the start, no wind or turbulence.
  # The lift tone (lift.wav, 500 Hz) plays at 1 + 0.2 v of its frequency.
  sound_run climb 's/^   max_num_thermals = .*/   max_num_thermals = 400/; s/^   thermal_area = .*/   thermal_area = 2/;
    s/^   thermal_radius = .*/   thermal_radius = 1000/; s/^   thermal_strength = .*/   thermal_strength = 12/;
    s/^   turbulence_strength = .*/   turbulence_strength = 0/; s/^   max_num_sink = .*/   max_num_sink = 0/;
    s/^      wind_str = .*/      wind_str = 0/' fly:climbed
  joined "$tmp/climb.scan" "$tmp/climb.log" >"$tmp/climb.joined"
  # Climbs of 1 to 4 m/s: the strongest component at 500 (1 + 0.2 v) Hz
  # within 3 %; one of them within 0.3 m/s of 2 m/s (1.4 times 500 Hz).
  read -r climbs bad near nv nf < <(awk '$2 >= 1 && $2 <= 4 { n++; want = 500 * (1 + 0.2 * $2);
      if ($6 < 0.97 * want || $6 > 1.03 * want) { b++; print "off: " $0 > "/dev/stderr" }
      d = $2 - 2; if (d < 0) d = -d; if (!m || d < md) { m = 1; md = d; v = $2; f = $6 } }
    END { printf "%d %d %.2f %.2f %.1f\n", n, b, md, v, f }' "$tmp/climb.joined")
  echo "climb: $climbs seconds climbing 1-4 m/s; nearest 2 m/s: vario $nv m/s, tone peak $nf Hz (ratio $(awk -v f="$nf" 'BEGIN { printf "%.3f", f / 500 }'))"
  [ "$climbs" -gt 0 ] || fail "no climb of 1-4 m/s in the climb run"
  [ "$bad" -eq 0 ] || fail "the lift tone is off its pitch in $bad seconds"
  awk -v d="$near" 'BEGIN { exit !(d <= 0.3) }' || fail "no second of the climb run near 2 m/s"

  # A dive: nose down, no thermals; the wind noise (above 2500 Hz only the
  # wind sample sounds) grows with the airspeed. Paused before, between
  # and after: silent.
  sound_run dive 's/^   max_num_thermals = .*/   max_num_thermals = 0/; s/^   max_num_sink = .*/   max_num_sink = 0/;
    s/^   turbulence_strength = .*/   turbulence_strength = 0/; s/^      wind_str = .*/      wind_str = 0/;
    s/^altitude = .*/altitude = 1500/; s/^pitch = .*/pitch = -40/; s/^speed = .*/speed = 25/' fly:8 pause:4 fly:2
  joined "$tmp/dive.scan" "$tmp/dive.log" >"$tmp/dive.joined"
  read -r a0 w0 a1 w1 < <(awk 'NR == 1 { a0 = $3; w0 = $5 } NR <= 7 && $3 > a1 { a1 = $3; w1 = $5 }
    END { print a0, w0, a1, w1 }' "$tmp/dive.joined")
  echo "dive: wind noise RMS $w0 at $a0 km/h, $w1 at $a1 km/h"
  awk -v a0="$a0" -v a1="$a1" -v w0="$w0" -v w1="$w1" 'BEGIN { exit !(a1 > a0 + 40 && w1 > 2 * w0) }' ||
    fail "the wind noise does not grow through the dive"
  # Silence: every window before the first line, and a stretch of at least
  # 2 s between the two flying stretches (before the last line: the pause
  # before the quit is silent too).
  read -r first last < <(sound_lines "$tmp/dive.log" | awk 'NR == 1 { a = $1 } { b = $1 } END { print a, b }')
  read -r before loud_before silent_run < <(awk -v t0="$first" -v t1="$last" '/^#/ { next }
    $1 < t0 - 0.4 { n++; if ($2 > 1e-4) l++ }
    $1 > t0 + 1 && $1 < t1 { if ($2 < 1e-4) { run++; if (run > best) best = run } else run = 0 }
    END { print n + 0, l + 0, best * 0.25 }' "$tmp/dive.scan")
  echo "paused: $before windows before the flight ($loud_before not silent), longest silence in flight ${silent_run} s"
  [ "$before" -gt 4 ] && [ "$loud_before" -eq 0 ] || fail "the paused start is not silent"
  awk -v s="$silent_run" 'BEGIN { exit !(s >= 2) }' || fail "the pause between the flying stretches is not silent"
  echo "sound: ok"
  return 0
}

e2e_main "$@"
