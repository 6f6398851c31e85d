#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the demo and the
# benchmarks need. Idempotent, and silent when everything is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  valgrind           # callgrind counts the flight step's instructions
  libeigen3-dev      # independent math checks in the tests only
  libglm-dev         # the free camera's path checked against glm::hermite, tests only
  libassimp-dev      # normal generation compared in the tests and benchmarks only
  assimp-utils       # `assimp export` writes 3DS fixtures, `assimp info` counts them
  # Image tests: a second DXT codec, and tools that read and write image
  # files beside ours; clang for the file readers' libFuzzer runs.
  libsquish-dev imagemagick libjpeg-turbo-progs libopenjp2-tools
  clang libclang-rt-14-dev
  gzip coreutils     # gzip and md5sum are compared against in the tests
  gpsbabel           # writes reference waypoint and IGC files for the tests, reads NMEA back
  socat              # a pty pair as the serial cable of the NMEA output tests
  ffmpeg             # ffprobe checks the movies we write; the movie benchmark's peer
  geographiclib-tools proj-bin   # GeodSolve and geod check our geographic tools
  libnova-dev        # the sky's sun position checked against libnova's
  libopenscenegraph-dev   # the scene benchmark's peer, drawn in the same process
  # Reference-data generators in tools/ (the tests read their committed output):
  # gen_airfoils.sh runs xfoil under xvfb-run, gen_solar_reference.py uses ephem.
  xfoil xvfb xauth xfonts-base python3-ephem
  # The simulator's end-to-end run and demo drive its window and read its
  # screen (import, compare: imagemagick above); glxgears is the frame
  # benchmark's peer.
  xdotool mesa-utils
  inotify-tools      # the e2e run sees the web image's lock come and go around its write
  # libraries
  zlib1g-dev libdeflate-dev   # gzip streams; whole gzip textures inflated at once
  libenet-dev        # the multiplayer transport
  libopenal-dev      # sound: OpenAL Soft (null, loopback and wave-file backends in the tests)
  libopus-dev        # the voice chat's codec
  espeak-ng sox      # speech made and resampled at test time for the voice chat's tests
  libftgl-dev fonts-liberation   # text labels and the demo data's fonts
  libjpeg62-turbo-dev libpng-dev libtiff-dev libopenjp2-7-dev
  libsdl2-dev libgl-dev libglu1-mesa-dev   # window, GL context, events
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev   # movie capture
  # Mesa's software renderer: GL through EGL on SDL's offscreen driver (the
  # GL tests) and through GLX under Xvfb (the window demo test).
  libegl1 libegl-mesa0 libgl1-mesa-dri libglx-mesa0
  mesa-utils         # glxgears: a peer of the whole-frame benchmark
)

# npm's igc-parser reads our IGC files in the tests (tools/igccheck). A
# Node.js that brings its own npm conflicts with Debian's npm package: npm
# only when the command is missing.
PACKAGES+=(nodejs)
command -v npm >/dev/null || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
