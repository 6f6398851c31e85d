#!/usr/bin/env bash
# Runs the benchmark programs of a benchmark build:
#   tools/bench.sh <build-dir> [benchmark options...]
# The MD5 benchmarks hash a 100 MB file of pseudo-random bytes made here
# (or the file named by VT_BENCH_MD5_FILE); md5sum is timed on the same file
# and both throughputs are printed with their ratio.
set -euo pipefail
build=${1:-build-bench}
bin="$build/bench/vt_bench"
if [ ! -x "$bin" ]; then
  echo "no benchmarks built"
  exit 0
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vtbench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

if [ -z "${VT_BENCH_MD5_FILE:-}" ]; then
  VT_BENCH_MD5_FILE="$tmp/md5-input.bin"
  head -c 100M /dev/urandom >"$VT_BENCH_MD5_FILE"
fi
export VT_BENCH_MD5_FILE
size=$(stat -c %s "$VT_BENCH_MD5_FILE")

# Image inputs shared with the peer tools: a 4096 x 4096 JPEG (decoded by
# djpeg) and a 2048 x 2048 picture (scaled by ImageMagick on one thread).
if command -v convert >/dev/null && command -v cjpeg >/dev/null && [ -z "${VT_BENCH_JPEG_FILE:-}" ]; then
  convert -size 4096x4096 gradient:navy-orange -attenuate 0.4 +noise Gaussian "$tmp/j.ppm"
  cjpeg -quality 90 -outfile "$tmp/bench4096.jpg" "$tmp/j.ppm"
  rm -f "$tmp/j.ppm"
  export VT_BENCH_JPEG_FILE="$tmp/bench4096.jpg"
fi

# Movie frames shared with ffmpeg: 25 frames of 1280 x 720 RGB from its
# test source, which the ffmpeg runs below loop ten times.
if command -v ffmpeg >/dev/null && [ -z "${VT_BENCH_MOVIE_FRAMES:-}" ]; then
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 25 \
    -pix_fmt rgb24 -f rawvideo "$tmp/frames.rgb"
  export VT_BENCH_MOVIE_FRAMES="$tmp/frames.rgb"
fi

# The 10-hour IGC file the IGC benchmark writes; gpsbabel reads it below.
export VT_BENCH_IGC_FILE="$tmp/bench10h.igc"

# The demo scenery the terrain reader benchmark builds; zcat reads it below.
export VT_BENCH_TERRAIN_DIR="$tmp/terrain"

# The 10 MiB gzip reply the live-tracking benchmark inflates; zcat reads it
# below.
export VT_BENCH_TRACKING_GZ="$tmp/tracking-reply.gz"

# The demo scenery the terrain flight and frame-lock benchmarks fly over:
# on a fresh clone nothing has built it yet.
if [ -x "$build/tree/bin/vt_terrainbuild" ]; then
  "$(dirname "$0")/demo-scenery.sh" "$build" >/dev/null
fi

# libsquish spreads its work over OpenMP threads: one thread, as ours.
# llvmpipe with two threads: the frame budgets hold for that renderer.
export LP_NUM_THREADS=2
OMP_NUM_THREADS=1 "$bin" --benchmark_out="$tmp/results.json" --benchmark_out_format=json "${@:2}"

# Best of three wall-clock runs of a command, in seconds.
best_of_three() {
  local best="" t
  TIMEFORMAT=%R
  "$@" >/dev/null 2>&1 || return 1
  for _ in 1 2 3; do
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# Mean real time in milliseconds of a benchmark from the JSON results.
ms_of() {
  awk -v want="\"name\": \"$1\"," '
    index($0, want) { found = 1 }
    found && /"real_time":/ { v = $2; gsub(/[^0-9.eE+-]/, "", v); print v; exit }' "$tmp/results.json"
}
# A counter of a benchmark from the JSON results.
counter_of() {
  awk -v want="\"name\": \"$1\"," -v key="\"$2\":" '
    index($0, want) { found = 1 }
    found && index($0, key) { v = $2; gsub(/[^0-9.eE+-]/, "", v); print v; exit }' "$tmp/results.json"
}

echo
echo "Images:"
for pair in "BM_DxtEncode/1:BM_SquishEncode/1/0:BM_SquishEncode/1/1:DXT1 encode" \
            "BM_DxtEncode/5:BM_SquishEncode/5/0:BM_SquishEncode/5/1:DXT5 encode"; do
  IFS=: read -r o r c label <<<"$pair"
  awk -v o="$(ms_of "$o")" -v r="$(ms_of "$r")" -v c="$(ms_of "$c")" -v label="$label" 'BEGIN {
    if (o == "" || r == "" || c == "") { printf "  %s: not run\n", label; exit }
    printf "  %s 1024^2: ours %.1f ms (%.1f MPix/s), squish range fit %.1f ms (ratio squish/ours %.2f), cluster fit %.1f ms (%.2f)\n",
      label, o, 1048.576 / o, r, r / o, c, c / o }'
done
for f in 1 5; do
  awk -v o="$(ms_of "BM_DxtDecode/$f")" -v s="$(ms_of "BM_SquishDecode/$f")" -v f="$f" 'BEGIN {
    if (o == "" || s == "") exit
    printf "  DXT%d decode 1024^2: ours %.2f ms (%.0f MPix/s), squish %.2f ms (ratio squish/ours %.2f)\n",
      f, o, 1048.576 / o, s, s / o }'
done
echo "  (encoder errors: the rmse counters of BM_DxtEncode and BM_SquishEncode above)"
# Ours beside the peer tools process against process: vt_benchload does in
# a process what the tool does in its own (start-up and file reading count
# on both sides); the in-process figures above and below are for reference.
load="$build/bench/vt_benchload"
if [ -n "${VT_BENCH_JPEG_FILE:-}" ] && command -v djpeg >/dev/null && [ -x "$load" ]; then
  secs=$(best_of_three djpeg -outfile /dev/null "$VT_BENCH_JPEG_FILE") || secs=""
  ours_s=$(best_of_three "$load" jpeg "$VT_BENCH_JPEG_FILE") || ours_s=""
  awk -v o="$ours_s" -v s="$secs" -v m="$(ms_of BM_JpegDecode)" 'BEGIN {
    if (o == "" || s == "") { print "  JPEG decode 4096^2: not run"; exit }
    printf "  JPEG decode 4096^2 (processes): ours %.1f ms, djpeg %.1f ms, ratio ours/djpeg %.2f (aim: at most 1.2); ours in-process %.1f ms\n",
      o * 1000, s * 1000, o / s, m }'
fi
awk -v o="$(ms_of "BM_ScreenshotJpeg/libjpeg:0/real_time")" -v p="$(ms_of "BM_ScreenshotJpeg/libjpeg:1/real_time")" 'BEGIN {
  if (o == "" || p == "") exit
  printf "  screenshot 1024x768 (read-back + JPEG 80): ours %.1f ms, libjpeg as cjpeg codes it %.1f ms, ratio ours/cjpeg %.2f (aim: at most 1.2)\n",
    o, p, o / p }'
awk -v o="$(counter_of "BM_ScreenshotJpegPairs/real_time" ours_ms)" -v p="$(counter_of "BM_ScreenshotJpegPairs/real_time" libjpeg_ms)" 'BEGIN {
  if (o == "" || p == "") exit
  printf "    the two in turn in one run: ours %.1f ms, libjpeg %.1f ms, ratio %.2f (aim: at most 1.2)\n", o, p, o / p }'
if command -v convert >/dev/null && [ -x "$load" ]; then
  # 8 bits a sample, as ours scales them.
  convert -size 2048x2048 gradient:navy-orange -attenuate 0.4 +noise Gaussian -depth 8 "$tmp/s.ppm"
  for m in "Lanczos:6" "Mitchell:7" "Triangle:3" "Box:1"; do
    filter=${m%%:*} method=${m##*:}
    secs=$(MAGICK_THREAD_LIMIT=1 best_of_three convert "$tmp/s.ppm" -filter "$filter" -resize 512x512 ppm:-) || secs=""
    ours_s=$(best_of_three "$load" scale "$tmp/s.ppm" "$method") || ours_s=""
    awk -v o="$ours_s" -v s="$secs" -v f="$filter" -v m="$(ms_of "BM_Scale2048To512/$method")" 'BEGIN {
      if (o == "" || s == "") { printf "  scale 2048^2 to 512^2, %s: not run\n", f; exit }
      printf "  scale 2048^2 to 512^2, %s (processes, PPM in and out): ours %.1f ms, ImageMagick (1 thread) %.1f ms, ratio ImageMagick/ours %.2f; ours in-process %.1f ms\n",
        f, o * 1000, s * 1000, s / o, m }'
  done
fi

# items_per_second of a benchmark whose name starts with the given text.
per_second_of() {
  awk -v want="\"name\": \"$1" '
    index($0, want) { found = 1 }
    found && /"items_per_second":/ { v = $2; gsub(/[^0-9.eE+-]/, "", v); print v; exit }' "$tmp/results.json"
}

# Best of three runs of a command in processor seconds (user + system):
# steadier than the wall clock on a shared machine.
best_cpu_of_three() {
  local best="" t
  TIMEFORMAT="%U %S"
  for _ in 1 2 3; do
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# ffmpeg on one thread (as our encoder runs) with the encoder settings of
# NyxMovieCreator's defaults, and our encoder in a process of its own on the
# same file (vt_benchload movie): frames per second of 250 frames, best of
# three, by the wall clock and by processor time, process against process.
# The in-process figure of BM_MovieWrite is shown beside them.
if [ -n "${VT_BENCH_MOVIE_FRAMES:-}" ] && command -v ffmpeg >/dev/null; then
  echo
  echo "Movie capture 1280x720 (frames per second, one encoder thread; wall clock, processor time):"
  n=0
  for m in "mpeg1video:mpg:rd:2" "mpeg2video:mpg:bits:2" "msmpeg4v2:avi:bits:0" "wmv2:asf:bits:0"; do
    IFS=: read -r codec ext mbd bf <<<"$m"
    peer=(ffmpeg -v error -nostdin -threads 1 -filter_threads 1 -f rawvideo -pix_fmt rgb24
      -video_size 1280x720 -framerate 25 -stream_loop 9 -i "$VT_BENCH_MOVIE_FRAMES" -c:v "$codec" -threads 1
      -b:v 8388608 -bt 4194304 -g 4 -qmin 1 -qmax 31 -mbd "$mbd" -bf "$bf" -pix_fmt yuv420p -y "$tmp/movie.$ext")
    secs=$(best_of_three "${peer[@]}")
    cpu=$(best_cpu_of_three "${peer[@]}")
    ours_secs="" ours_cpu=""
    if [ -x "$build/bench/vt_benchload" ]; then
      ours=("$build/bench/vt_benchload" movie "$VT_BENCH_MOVIE_FRAMES" "$codec" "$tmp/ours.$ext")
      ours_secs=$(best_of_three "${ours[@]}") || ours_secs=""
      [ -z "$ours_secs" ] || ours_cpu=$(best_cpu_of_three "${ours[@]}")
    fi
    awk -v o="$(per_second_of "BM_MovieWrite/$n/")" -v s="$secs" -v pc="$cpu" -v os="$ours_secs" -v oc="$ours_cpu" \
        -v c="$codec" 'BEGIN {
      if (s == "" || pc == "" || os == "" || oc == "") { printf "  %s: not run\n", c; exit }
      printf "  %-11s ours %6.1f / %6.1f fps, ffmpeg %6.1f / %6.1f fps, ratio ours/ffmpeg %.2f / %.2f (aim: at least 0.9)",
        c, 250 / os, 250 / oc, 250 / s, 250 / pc, s / os, pc / oc
      if (o != "") printf "; in-process %.1f fps", o
      printf "\n" }'
    n=$((n + 1))
  done
  rm -f "$tmp"/movie.* "$tmp"/ours.*
fi

# A field of the first benchmark whose name starts with the given text.
field_of() {
  awk -v want="\"name\": \"$1" -v field="\"$2\":" '
    index($0, want) { found = 1 }
    found && index($0, field) { v = $NF; gsub(/[^0-9.eE+-]/, "", v); print v; exit }' "$tmp/results.json"
}

# The terrain builder on the demo scenery, and TIN records read through our
# readers beside a plain read() of the same file.
echo
echo "Terrain files:"
for pair in "BM_TerrainBuildDemo/128/0/:demo scenery, textures on every thread" \
            "BM_TerrainBuildDemo/128/1/:demo scenery, textures on one thread" \
            "BM_TerrainBuildDemo/0/1/:demo geometry alone"; do
  IFS=: read -r name label <<<"$pair"
  awk -v ms="$(ms_of "${name}iterations:2/real_time")" -v b="$(field_of "$name" bytes_per_second)" \
      -v c="$(field_of "$name" cells/s)" -v label="$label" 'BEGIN {
    if (ms == "") { printf "  %s: not run\n", label; exit }
    printf "  %s: %.2f s, %.0f cells/s, %.1f MB written/s\n", label, ms / 1000, c, b / 1e6 }'
done
plain=$(field_of BM_TinPlainRead bytes_per_second)
for pair in "BM_TinRecordsRead/0:strips" "BM_TinRecordsRead/1:triangle lists"; do
  IFS=: read -r name label <<<"$pair"
  awk -v o="$(field_of "$name" bytes_per_second)" -v p="$plain" -v label="$label" 'BEGIN {
    if (o == "" || p == "") { printf "  TIN records (%s): not run\n", label; exit }
    printf "  TIN records read (%s): %.0f MB/s, plain read() %.0f MB/s, ratio read()/ours %.1f\n",
      label, o / 1e6, p / 1e6, p / o }'
done

# The reader thread's requests for every texture and TIN record of the demo
# scenery: in-process throughput of the benchmarks, and the same streams as
# a process (vt_benchload terrain) beside zcat of the same textures and cat
# of the TIN file, best of three each.
if [ -d "$VT_BENCH_TERRAIN_DIR" ] && command -v zcat >/dev/null; then
  read_all() {
    find "$VT_BENCH_TERRAIN_DIR" -name '*.dds.gz' -exec zcat {} +
    cat "$VT_BENCH_TERRAIN_DIR/terrain.tin"
  }
  bytes=$(read_all | wc -c)
  secs=$(best_of_three read_all)
  # With the simulator's pause the thread sleeps 2 ms whenever it runs out
  # of work. Plain requests that decode, and the terrain's own tile and
  # texture requests loading into the tiles of a whole tile tree.
  for pair in "BM_TerrainReaderThroughput/2000/:records, 2000 us pause when idle" \
              "BM_TerrainReaderThroughput/0/:records, no pause" \
              "BM_TerrainStreamDemo/2000/:tiles, 2000 us pause when idle" \
              "BM_TerrainStreamDemo/0/:tiles, no pause"; do
    IFS=: read -r name label <<<"$pair"
    awk -v o="$(field_of "$name" bytes_per_second)" -v label="$label" 'BEGIN {
      if (o == "") { printf "  terrain reader in-process (%s): not run\n", label; exit }
      printf "  terrain reader in-process, textures and TIN records (%s): %.0f MB/s\n", label, o / 1e6 }'
  done
  if [ -x "$load" ]; then
    for kind in records tiles; do
      ours_bytes=$("$load" terrain "$VT_BENCH_TERRAIN_DIR" "$kind" 2>&1 >/dev/null | awk '/ bytes, / { print $1 }') ||
        ours_bytes=""
      ours_s=$(best_of_three "$load" terrain "$VT_BENCH_TERRAIN_DIR" "$kind") || ours_s=""
      awk -v ob="$ours_bytes" -v o="$ours_s" -v b="$bytes" -v s="$secs" -v kind="$kind" 'BEGIN {
        if (ob == "" || o == "" || s == "") { printf "  terrain reader process (%s): not run\n", kind; exit }
        printf "  terrain reader process (%s, 2000 us pause when idle): %.0f MB/s, zcat %.0f MB/s, ratio ours/zcat %.2f (aim: at least 0.8)\n",
          kind, ob / o / 1e6, b / s / 1e6, (ob / o) / (b / s) }'
    done
  fi
fi

# A scripted flight over the demo scenery: the share of frames whose ground
# came from a TIN tile, with the flight module's prefetch and from a cold
# start (tools/demo-scenery.sh builds the scenery).
for pair in "BM_TerrainFlightAnswers/10000/1/:100 m a frame, prefetched:0.95" \
            "BM_TerrainFlightAnswers/278/1/:300 km/h, prefetched:0.99" \
            "BM_TerrainFlightAnswers/10000/0/:100 m a frame, cold start:0.95" \
            "BM_TerrainFlightAnswers/278/0/:300 km/h, cold start:0.99"; do
  IFS=: read -r name label aim <<<"$pair"
  awk -v v="$(field_of "$name" tin_share)" -v label="$label" -v aim="$aim" 'BEGIN {
    if (v == "") { printf "  flight over the terrain (%s): not run\n", label; exit }
    printf "  flight over the terrain (%s): %.1f %% of frames answered from TIN tiles (aim: at least %.0f %%)\n",
      label, v * 100, aim * 100 }'
done

# The frame's terrain work under the terrain mutex while the reader streams,
# with and without a wave finder sharing the mutex (same run, eight flights
# alternating, each side's frames pooled).
awk -v a="$(field_of "BM_TerrainFrameLocks/" alone_frame_ms_p99)" -v b="$(field_of "BM_TerrainFrameLocks/" beside_frame_ms_p99)" \
    -v pa="$(field_of "BM_TerrainFrameLocks/" alone_frame_ms_p50)" -v pb="$(field_of "BM_TerrainFrameLocks/" beside_frame_ms_p50)" \
    -v w="$(field_of "BM_TerrainFrameLocks/" beside_wait_ms_p99)" -v m="$(field_of "BM_TerrainFrameLocks/" beside_wait_ms_max)" 'BEGIN {
  if (a == "" || b == "") { print "  frame beside the wave finder: not run"; exit }
  printf "  frame while the reader streams, 99th percentile of 4 flights each: %.1f ms alone, %.1f ms beside a wave finder, %+.1f ms (aim: at most +2 ms); median %.1f and %.1f ms; waiting for the terrain mutex %.1f ms (largest %.1f ms)\n",
    a, b, b - a, pa, pb, w, m }'

# Loading 50 km of terrain before a flight beside reading and inflating the
# same bytes in one thread; elevation queries from 4 threads under one mutex.
awk -v o="$(field_of BM_TerrainPrefetchArea/real_time bytes_per_second)" \
    -v p="$(field_of BM_TerrainReadInflate/real_time bytes_per_second)" 'BEGIN {
  if (o == "" || p == "") { print "  terrain prefetch: not run"; exit }
  printf "  terrain prefetch of 50 km (TIN levels, textures uploaded): %.0f MB/s, read and inflate %.0f MB/s, ratio ours/plain %.2f (aim: at least 0.8)\n",
    o / 1e6, p / 1e6, o / p }'
for pair in "BM_TerrainElevationQueries/0/real_time/threads:4:the terrain's record" \
            "BM_TerrainElevationQueries/1/real_time/threads:4:a record per thread"; do
  IFS=: read -r name threads label <<<"$pair"
  awk -v q="$(field_of "$name:$threads" items_per_second)" -v label="$label" 'BEGIN {
    if (q == "") { printf "  elevation queries (%s): not run\n", label; exit }
    printf "  elevation queries, 4 threads under one mutex (%s): %.0f k/s\n", label, q / 1e3 }'
done

# Loading the 10-hour IGC file: ours beside gpsbabel's IGC reader on the
# same file (reading only, no output format), best of three; and the resume
# read of a 4-hour flight log.
# Textures: the manager's cleanup with and without four loader threads
# contending for its mutex, and uploads with GL-made mipmaps beside the bare
# GL calls for the same image.
echo
echo "Textures:"
awk -v q="$(ms_of BM_TextureManagerCleanup/loaders:0/real_time)" \
    -v c="$(ms_of BM_TextureManagerCleanup/loaders:4/real_time)" 'BEGIN {
  if (q == "" || c == "") { print "  texture cleanup: not run"; exit }
  printf "  cleanup of 10 000 textures, 5 000 evicted: %.0f us alone, %.0f us with 4 loader threads\n", q, c }'
for side in 256 1024; do
  awk -v o="$(field_of "BM_TextureUploadMipmaps/side:$side/" bytes_per_second)" \
      -v g="$(field_of "BM_TextureUploadMipmapsBareGL/side:$side/" bytes_per_second)" -v side="$side" 'BEGIN {
    if (o == "" || g == "") { printf "  upload %s x %s: not run\n", side, side; exit }
    printf "  upload %s x %s RGBA with mipmaps: ours %.0f MB/s, bare GL %.0f MB/s, ratio ours/GL %.2f\n",
      side, side, o / 1e6, g / 1e6, o / g }'
done

# The whole-frame benchmark's peers at 1024x768 on llvmpipe with two
# threads, under a private Xvfb as the simulator's window is: the demo views
# as the terrain view draws them, the same triangles drawn plainly from
# vertex buffers (what the frame is measured against), and glxgears.
# frame_peer <key> gives one figure: terrain_view_fps, plain_draw_fps,
# terrain_view_cpu_ms, plain_draw_cpu_ms, triangles_per_frame, glxgears_fps,
# glxgears_cpu_ms.
echo
echo "Whole-frame peers (1024x768, llvmpipe, LP_NUM_THREADS=2, Xvfb):"
root=$(cd "$(dirname "$0")/.." && pwd)
peers="$tmp/framepeers.txt"
: >"$peers"
if [ -x "$build/tree/bin/vt_framepeers" ] && command -v Xvfb >/dev/null; then
  "$root/tools/demo-scenery.sh" "$build" >/dev/null
  LP_NUM_THREADS=2 "$root/tools/with-xvfb.sh" "$build/tree/bin/vt_framepeers" \
    -scenery="$root/data/scenery/demo" -size=1024x768 >"$peers" 2>"$tmp/framepeers.log" || true
  # Again with the near tiles' noise left out on both sides: the plain draw
  # cannot carry that second texture, so only this run draws the same pixels.
  LP_NUM_THREADS=2 "$root/tools/with-xvfb.sh" "$build/tree/bin/vt_framepeers" \
    -scenery="$root/data/scenery/demo" -size=1024x768 -gears=0 -no-noise >"$tmp/framepeers-nonoise.txt" \
    2>>"$tmp/framepeers.log" || true
  # And with the tiles handed to the renderer only at the buffer swap: what
  # handing them over as the pass goes on gains.
  LP_NUM_THREADS=2 "$root/tools/with-xvfb.sh" "$build/tree/bin/vt_framepeers" \
    -scenery="$root/data/scenery/demo" -size=1024x768 -gears=0 -flush-pace=0 >"$tmp/framepeers-swap.txt" \
    2>>"$tmp/framepeers.log" || true
fi
frame_peer() { awk -v k="$1" '$1 == k { print $2; exit }' "$peers"; }
if [ -n "$(frame_peer plain_draw_fps)" ]; then
  awk '/^terrain_view_fps / { exit } { print "  " $0 }' "$peers"
  if grep -q '^plain_draw_fps ' "$tmp/framepeers-nonoise.txt" 2>/dev/null; then
    echo "  the same without the near tiles' noise on either side (the same pixels on both):"
    awk '/^terrain_view_fps / { exit } /^renderer|^glxgears/ { next } { print "    " $0 }' "$tmp/framepeers-nonoise.txt"
  fi
  if grep -q '^plain_draw_fps ' "$tmp/framepeers-swap.txt" 2>/dev/null; then
    echo "  the same with the tiles handed to the renderer only at the buffer swap:"
    awk '/^all views/ { print "    " $0 }' "$tmp/framepeers-swap.txt"
  fi
else
  echo "  not run"
fi

echo
echo "Flight files:"
igc_secs="" igc_ours=""
if [ -s "$VT_BENCH_IGC_FILE" ] && command -v gpsbabel >/dev/null; then
  igc_secs=$(best_of_three gpsbabel -i igc -f "$VT_BENCH_IGC_FILE") || igc_secs=""
fi
if [ -s "$VT_BENCH_IGC_FILE" ] && [ -x "$build/bench/vt_benchload" ]; then
  igc_ours=$(best_of_three "$build/bench/vt_benchload" igc "$VT_BENCH_IGC_FILE") || igc_ours=""
fi
awk -v m="$(ms_of BM_IGCLoad10h/real_time)" -v o="$igc_ours" -v s="$igc_secs" 'BEGIN {
  if (m == "") { print "  IGC load: not run"; exit }
  if (o == "" || s == "") { printf "  IGC load, 10 h of 1 s fixes: ours in-process %.1f ms, processes not run\n", m; exit }
  printf "  IGC load, 10 h of 1 s fixes (36000, processes): ours %.1f ms, gpsbabel %.1f ms, ratio gpsbabel/ours %.1f (aim: above 1); ours in-process %.1f ms\n",
    o * 1000, s * 1000, s / o, m }'
awk -v o="$(ms_of BM_FlightLogResume4h/real_time)" 'BEGIN {
  if (o == "") { print "  flight log resume: not run"; exit }
  printf "  flight log resume read, 4 h at 0.5 s (28800 records): %.2f ms\n", o }'

# Aircraft moved by fixes: microseconds per step, and what 100 of them at
# 50 Hz take of one core.
echo
echo "Other aircraft:"
for pair in "BM_PeerStep:multiplayer peer" "BM_ScriptStep:replayed glider" "BM_TrackingStep:live-tracked glider"; do
  IFS=: read -r name label <<<"$pair"
  awk -v i="$(field_of "$name" items_per_second)" -v label="$label" 'BEGIN {
    if (i == "" || i + 0 <= 0) { printf "  %s: not run\n", label; exit }
    us = 1e6 / i
    printf "  %s: %.2f us per step, 100 at 50 Hz: %.2f %% of one core (aim: under 5 %%)\n", label, us, us * 5000 / 1e4 }'
done

# The multiplayer protocol: an update and the answer to a login with the
# largest task, each built and read again.
echo
echo "Multiplayer protocol:"
awk -v ns="$(ms_of BM_NetUpdateBuildParse)" 'BEGIN {
  if (ns == "") { print "  update build + parse: not run"; exit }
  printf "  61-byte update built and parsed: %.3f us (aim: at most 0.5 us)\n", ns / 1000 }'
awk -v us="$(ms_of BM_NetServerInfo255)" 'BEGIN {
  if (us == "") { print "  SERVER_INFO with 255 task points: not run"; exit }
  printf "  SERVER_INFO with 255 task points built and parsed: %.1f us (aim: at most 50 us)\n", us }'

# The multiplayer client on 127.0.0.1: percentiles are counters of the
# benchmarks (us_p99), the idle share of a core and the dead-server wait.
echo
echo "Multiplayer client:"
awk -v p="$(field_of BM_ClientQueueToWire us_p99)" 'BEGIN {
  if (p == "") { print "  queue to wire: not run"; exit }
  printf "  queue to wire, p99: %.2f ms (aim: at most 6 ms)\n", p / 1000 }'
awk -v p="$(field_of BM_ClientFrameCalls us_p99)" 'BEGIN {
  if (p == "") { print "  frame-side calls: not run"; exit }
  printf "  frame-side calls while serving 10 Hz traffic, p99: %.2f us (aim: at most 5 us)\n", p }'
awk -v c="$(field_of BM_ClientIdleCpu core_percent)" 'BEGIN {
  if (c == "") { print "  idle client: not run"; exit }
  printf "  idle connected client: %.2f %% of a core (aim: at most 1 %%)\n", c }'
awk -v b="$(field_of BM_ClientRoundTrip/0/ us_p99)" -v p="$(field_of BM_ClientRoundTrip/1/ us_p99)" 'BEGIN {
  if (b == "" || p == "") { print "  loss proxy: not run"; exit }
  printf "  round trip p99: bare ENet %.3f ms, through netimpair %.3f ms, added %.3f ms (aim: at most 0.2 ms)\n",
    b / 1000, p / 1000, (p - b) / 1000 }'
awk -v ms="$(ms_of BM_ClientDisconnectDeadServer/iterations:1)" 'BEGIN {
  if (ms == "") { print "  disconnect from a dead server: not run"; exit }
  printf "  disconnect from a dead server: %.2f s (aim: at most 3.5 s)\n", ms / 1000 }'

# The moving map's frame (50 aircraft with 10 h of fixes a second each,
# tracks, task, readout) beside glxgears of the peers above.
echo
echo "Moving map frame (1024x768, llvmpipe):"
awk -v m="$(ms_of BM_MapFrame/50/real_time)" -v g="$(frame_peer glxgears_fps)" 'BEGIN {
  if (m == "") { print "  not run"; exit }
  printf "  50 aircraft, 10 h of 1-Hz fixes each: %.2f ms a frame (aim: at most 8 ms)", m
  if (g != "") printf "; glxgears %.2f ms a frame in the same run", 1000 / g
  printf "\n" }'

# The PDA's share of a cockpit frame (its map redrawn every 0.753 s), which
# counts in the glass screens' 2 ms beside their own share of the same run.
echo "PDA in a cockpit frame (1024x768, llvmpipe):"
for n in 5 50; do
  awk -v e="$(counter_of "BM_PDAShare/$n/min_time:10.000/manual_time" pda_extra_ms)" \
      -v r="$(counter_of "BM_PDAShare/$n/min_time:10.000/manual_time" redraw_extra_ms)" \
      -v b="$(counter_of "BM_PDAShare/$n/min_time:10.000/manual_time" base_ms)" \
      -v g="$(counter_of "BM_GlassScreens/min_time:10.000/manual_time" glass_extra_ms)" -v n="$n" 'BEGIN {
    if (e == "") { printf "  PDA, %d aircraft: not run\n", n; exit }
    printf "  PDA, %d aircraft: %.2f ms a frame over %.2f ms without it (redraw frames +%.2f ms)", n, e, b, r
    if (g != "") printf "; with the glass screens (%.2f ms): %.2f ms (aim: at most 2 ms)", g, g + e
    else printf " (aim: within the glass screens 2 ms)"
    printf "\n" }'
done

# What each overlay and extra costs the frame: the benchmarks that draw a
# frame without and with it, run again five times each (their medians; the
# single runs above are noisier), beside the renderer's own cost for one
# 700 x 450 translucent quad and glxgears of the peers above.
echo
echo "Frame shares (1024x768, llvmpipe, LP_NUM_THREADS=2; median of 5, each beside its own base):"
share_filter='BM_(SkyFurniture|SkyFurnitureShare|AircraftOverlays|AircraftOverlaysShare|HUDOverlay|HUDShare|WidgetOverlay|WidgetShare|ChatOverlay|ChatShare|MenuBarOverlay|MenuBarShare|DockFrame|DockShare|ResultsMenuOverlay|ResultsMenuShare|CockpitPass|CockpitShare|OverlayFill)/'
if OMP_NUM_THREADS=1 "$bin" --benchmark_filter="$share_filter" --benchmark_repetitions=5 \
     --benchmark_report_aggregates_only=true --benchmark_out="$tmp/shares.json" --benchmark_out_format=json \
     >/dev/null 2>"$tmp/shares.log"; then
  median_of() {
    awk -v want="\"name\": \"$1_median\"," '
      index($0, want) { found = 1 }
      found && /"real_time":/ { v = $2; gsub(/[^0-9.eE+-]/, "", v); print v; exit }' "$tmp/shares.json"
  }
  share() {  # label, with, base, goal in ms (or "-")
    awk -v w="$(median_of "$2")" -v b="$(median_of "$3")" -v goal="$4" -v label="$1" 'BEGIN {
      if (w == "" || b == "") { printf "  %s: not run\n", label; exit }
      printf "  %s: +%.2f ms (%.2f over %.2f)", label, w - b, w, b
      if (goal != "-") printf " (aim: at most %s ms)", goal
      printf "\n" }'
  }
  pair_share() {  # label, benchmark, counter, goal in ms (or "-"): frames alternated in one run
    awk -v want="\"name\": \"$2_median\"," -v key="\"$3\":" -v goal="$4" -v label="$1" '
      index($0, want) { found = 1 }
      found && index($0, key) && v == "" { v = $2; gsub(/[^0-9.eE+-]/, "", v) }
      END {
        if (v == "") { printf "  %s: not run\n", label; exit }
        printf "  %s: +%.2f ms, alternating with its base", label, v
        if (goal != "-") printf " (aim: at most %s ms)", goal
        printf "\n" }' "$tmp/shares.json"
  }
  pair_floor() {  # label, benchmark, name: the floor frame of the same run and what lies beyond it
    awk -v want="\"name\": \"$2_median\"," -v fk="\"floor_extra_ms\":" -v ok="\"$3_over_floor_ms\":" -v label="$1" '
      index($0, want) { found = 1 }
      found && index($0, fk) && f == "" { f = $2; gsub(/[^0-9.eE+-]/, "", f) }
      found && index($0, ok) && o == "" { o = $2; gsub(/[^0-9.eE+-]/, "", o) }
      END {
        if (f == "" || o == "") exit
        printf "  %s: the renderer alone +%.2f ms for its pixels, the part %+.2f ms beyond them\n", label, f, o }' "$tmp/shares.json"
  }
  share "sun, flare, task markers and windsocks" BM_SkyFurniture/items:15/process_time/real_time \
    BM_SkyFurniture/items:0/process_time/real_time 0.5
  pair_share "  the same" BM_SkyFurnitureShare/items:15/manual_time furniture_extra_ms 0.5
  pair_floor "  in the same run" BM_SkyFurnitureShare/items:15/manual_time furniture
  share "labels and 600-s ribbons of 20 aircraft" BM_AircraftOverlays/items:3/process_time/real_time \
    BM_AircraftOverlays/items:0/process_time/real_time 1
  pair_share "  the same" BM_AircraftOverlaysShare/items:3/manual_time overlays_extra_ms 1
  pair_floor "  in the same run, as many one-pixel triangles and pixels" BM_AircraftOverlaysShare/items:3/manual_time overlays
  pair_share "  the ribbons alone" BM_AircraftOverlaysShare/items:1/manual_time overlays_extra_ms -
  pair_share "  the labels alone" BM_AircraftOverlaysShare/items:2/manual_time overlays_extra_ms -
  share "10,000 spray particles" BM_AircraftOverlays/items:4/process_time/real_time \
    BM_AircraftOverlays/items:0/process_time/real_time 2
  pair_share "  the same" BM_AircraftOverlaysShare/items:4/manual_time overlays_extra_ms 2
  pair_floor "  in the same run, a one-pixel point a particle and as many pixels" BM_AircraftOverlaysShare/items:4/manual_time overlays
  share "HUD in mode 1 with debug lines" BM_HUDOverlay/hud:1/engine:0/real_time BM_HUDOverlay/hud:0/engine:0/real_time 1
  pair_share "  the same" BM_HUDShare/hud:1/engine:0/manual_time hud_extra_ms 1
  pair_share "  with a piston engine's switches" BM_HUDShare/hud:1/engine:1/manual_time hud_extra_ms 1
  share "three windows with buttons and a slider" BM_WidgetOverlay/windows:1/real_time BM_WidgetOverlay/windows:0/real_time 0.3
  pair_share "  the same" BM_WidgetShare/manual_time windows_extra_ms 0.3
  pair_floor "  in the same run" BM_WidgetShare/manual_time windows
  share "chat window, 100 rows" BM_ChatOverlay/chat:1/real_time BM_ChatOverlay/chat:0/real_time 0.3
  pair_share "  the same" BM_ChatShare/manual_time chat_extra_ms 0.3
  pair_floor "  in the same run" BM_ChatShare/manual_time chat
  share "  a bare window of the chat's size" BM_ChatOverlay/chat:2/real_time BM_ChatOverlay/chat:0/real_time -
  share "menu bar with a 30-entry menu open" BM_MenuBarOverlay/bar:1/real_time BM_MenuBarOverlay/bar:0/real_time 0.3
  pair_share "  the same" BM_MenuBarShare/manual_time menu_bar_extra_ms 0.3
  pair_floor "  in the same run" BM_MenuBarShare/manual_time menu_bar
  share "dock of four instruments" BM_DockFrame/docked:1/process_time/real_time \
    BM_DockFrame/docked:0/process_time/real_time 1
  pair_share "  the same" BM_DockShare/manual_time dock_extra_ms 1
  share "results menu over 100 pilots" BM_ResultsMenuOverlay/pilots:100/real_time \
    BM_ResultsMenuOverlay/pilots:0/real_time 0.5
  pair_share "  the same" BM_ResultsMenuShare/pilots:100/manual_time results_extra_ms 0.5
  pair_floor "  in the same run" BM_ResultsMenuShare/pilots:100/manual_time results
  share "cockpit pass" BM_CockpitPass/pass:1/process_time/real_time BM_CockpitPass/pass:0/process_time/real_time 2
  pair_share "  the same" BM_CockpitShare/manual_time cockpit_extra_ms 2
  share "the renderer alone: one 700 x 450 translucent quad" BM_OverlayFill/way:2/real_time BM_OverlayFill/way:0/real_time -
else
  echo "  not run (see the benchmark's errors)"
fi

# The simulator's whole flight frame beside the peers measured above: the
# plain vertex-buffer draw of the demo views' triangles and glxgears.
echo
echo "Flight frame:"
VT_FRAME_PEERS="$peers" "$(dirname "$0")/bench-frame.sh" "$build"

# The replay viewer's frame: twenty IGC replays at x32, beside glxgears.
echo
echo "Replay viewer frame:"
"$(dirname "$0")/bench-replay.sh" "$build"

# The multiplayer flight: its share of a frame with 31 peers' states, and
# the whole frame while 31 players join beside the same flight alone.
echo
echo "Multiplayer flight:"
awk -v us="$(ms_of BM_MultiplayerFrame31Peers)" 'BEGIN {
  if (us == "") { print "  31 peers: not run"; exit }
  printf "  31 peers: their states read and the update step, %.1f us a frame (aim: at most 50 us)\n", us }'
"$(dirname "$0")/bench-mp-join.sh" "$build"

# The whole frame of a shared flight (server, second pilot, computer pilot,
# clouds, cockpit, HUD, dock, sound), its start, memory and time by pass;
# a minute by default (bench-whole.sh -minutes=10 for the full memory run).
echo
echo "Whole flight frame:"
"$(dirname "$0")/bench-whole.sh" "$build"

# The Standard Cirrus's flight step in still air, in instructions counted by
# callgrind around 1000 steps alone.
echo
echo "Flight step:"
if command -v valgrind >/dev/null && [ -x "$build/bench/vt_stepcount" ]; then
  ir=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$tmp/step.cg" \
         "$build/bench/vt_stepcount" "$(dirname "$0")/../data" stdcirrus 1000 2>&1 |
       awk '/Collected/ { print $NF }')
  echo "  Standard Cirrus: ${ir:-?} instructions per 1000 steps (aim: at most 16000 per step)"
else
  echo "  not counted (valgrind or vt_stepcount missing)"
fi

# The multiplayer server on the demo scenery: start to open port, the empty
# loop, and 32 idle players against a bare ENet host in the same run.
echo
echo "Multiplayer server:"
demo="$(cd "$(dirname "$0")/.." && pwd)/data/scenery/demo"
if [ -x "$build/bench/vt_serverbench" ] && [ -e "$demo/terrain.grd" ]; then
  echo "  (machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
  "$build/bench/vt_serverbench" "$demo" 10 60 || echo "  vt_serverbench failed"
else
  echo "  not measured (vt_serverbench or the demo scenery missing: make demo)"
fi
# The 2-s thermal grid work (961 cells, 32 players, ground lookups in,
# network passes out) and the hand-over to the web status thread.
grid_ms=$(ms_of BM_ServerGridWork/real_time)
# (real_time is in each benchmark's own unit)
web_us=$(ms_of BM_ServerSendWebUpdate)
[ -n "$grid_ms" ] && grid_ms=$(printf '%.2f' "$grid_ms")
[ -n "$web_us" ] && web_us=$(printf '%.2f' "$web_us")
echo "  thermal grid update, 961 cells and 32 players: ${grid_ms:-?} ms (aim: at most 20 ms, 1 % of 2 s)"
echo "  web status hand-over, 32 players: ${web_us:-?} us (aim: at most 50 us)"
# 32 bots flying five minutes through the loss proxy at 5 % each way.
if [ -x "$build/tree/bin/vt_serverload" ]; then
  echo "  32 bots for 5 minutes through 5 % loss each way (machine load: $(cut -d' ' -f1-3 /proc/loadavg)):"
  "$build/tree/bin/vt_serverload" -bots=32 -seconds=300 -loss=0.05 2>/dev/null | grep -v '^Player ' | sed 's/^/    /' ||
    echo "  vt_serverload failed"
fi

# Best of three runs of md5sum, after one run that warms the page cache.
md5sum_seconds=""
# Live tracking: fix lines per second, and the 10 MiB reply inflated by ours
# (in memory) and by zcat (from the file to /dev/null), by processor time.
if [ -s "$VT_BENCH_TRACKING_GZ" ] && command -v zcat >/dev/null; then
  echo
  echo "Live tracking:"
  awk -v p="$(per_second_of BM_TrackingFixLines)" -v r="$(per_second_of "BM_TrackingFixReply/0/")" \
      -v z="$(per_second_of "BM_TrackingFixReply/1/")" 'BEGIN {
    if (p == "") { print "  fix lines: not run"; exit }
    printf "  fix lines parsed: %.0f/s; through a 127.0.0.1 reply: plain %.0f/s, gzip %.0f/s (aim: at least 100000/s)\n",
      p, r, z }'
  zcat_cpu=$(best_cpu_of_three zcat "$VT_BENCH_TRACKING_GZ")
  ours_cpu_ms=$(awk -v want="\"name\": \"BM_TrackingGzDecompress10MiB" '
    index($0, want) { found = 1 }
    found && /"cpu_time":/ { v = $2; gsub(/[^0-9.eE+-]/, "", v); print v; exit }' "$tmp/results.json")
  awk -v o="$ours_cpu_ms" -v z="$zcat_cpu" 'BEGIN {
    if (o == "" || z == "") { print "  inflate 10 MiB: not run"; exit }
    printf "  inflate 10 MiB reply: ours %.1f ms, zcat %.1f ms (processor time), ratio ours/zcat %.2f (aim: at most 2)\n",
      o, z * 1000, o / (z * 1000) }'
fi

if command -v md5sum >/dev/null; then
  md5sum_seconds=$(best_of_three md5sum "$VT_BENCH_MD5_FILE") || md5sum_seconds=""
fi

# bytes_per_second of the MD5 file benchmark from the JSON results.
ours=$(awk '/"name":/ { name = $0 }
            /"bytes_per_second":/ && name ~ /BM_MD5File/ {
              v = $2; gsub(/[^0-9.eE+-]/, "", v); print v; exit }' "$tmp/results.json")

# The cameras per frame (microseconds; the pick beside brute force over
# the same drawn triangles, in the same run).
echo
echo "Cameras:"
awk -v c="$(ms_of BM_ChaseUpdate/manual_time)" -v f="$(ms_of BM_FlyToStep)" \
    -v p="$(ms_of BM_OverviewPick/0)" -v b="$(ms_of BM_OverviewPick/1)" 'BEGIN {
  if (c != "") printf "  chase update, 3200 frames at time scale 64: %.1f us (aim: at most 50)\n", c
  if (f != "") printf "  free camera flyTo step: %.3f us (aim: at most 5)\n", f / 1000
  if (p != "" && b != "" && p + 0 > 0)
    printf "  overview ground pick: %.1f us, brute force %.1f us, %.0f times faster (aim: at most 1000 us)\n", p, b, b / p
}'

echo
echo "Voice radio:"
awk -v e="$(field_of BM_VoiceEncode x_real_time)" -v b="$(field_of BM_VoiceEncode bytes_per_speech_second)" \
    -v d="$(field_of BM_VoiceDecode x_real_time)" -v u="$(field_of BM_VoiceUpdatePlaying update_us)" \
    -v p="$(field_of BM_VoiceUpdatePlaying playing_percent)" 'BEGIN {
  if (e != "") printf "  encode 8 kHz speech: %.0f times real time on one core, %.0f bytes/s (aim: at least 50)\n", e, b
  if (d != "") printf "  decode: %.0f times real time on one core (aim: at least 500)\n", d
  if (u != "") printf "  voice update while playing: %.1f us a frame, playing %.0f %% of frames (aim: at most 100)\n", u, p
}'

echo
echo "MD5 on $size bytes ($VT_BENCH_MD5_FILE):"
# Our MD5 against md5sum, process against process (best of three each).
if [ -n "$md5sum_seconds" ] && [ -x "$build/bench/vt_md5sum" ]; then
  ours_s=$(best_of_three "$build/bench/vt_md5sum" "$VT_BENCH_MD5_FILE") || ours_s=""
  awk -v a="$ours_s" -v b="$md5sum_seconds" 'BEGIN {
    if (a == "") { print "  MD5 process: vt_md5sum failed"; exit }
    printf "  MD5 process: ours %.3f s, md5sum %.3f s, speed ratio ours/md5sum %.2f (aim: at least 1.0)\n", a, b, b / a }'
fi
if [ -z "$ours" ]; then
  echo "  MD5 file benchmark did not run"
  exit 0
fi
awk -v ours="$ours" -v secs="$md5sum_seconds" -v size="$size" 'BEGIN {
  mb = 1000 * 1000
  printf "  MD5 (FILE*):  %8.1f MB/s\n", ours / mb
  if (secs == "" || secs + 0 <= 0) { print "  md5sum: not available"; exit }
  theirs = size / secs
  printf "  md5sum:       %8.1f MB/s (%.3f s)\n", theirs / mb, secs
  printf "  ratio md5sum/MD5: %.2f (aim: at most 1.5)\n", theirs / ours
}'
