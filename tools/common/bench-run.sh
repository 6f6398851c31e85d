# Sourced by the benchmark scripts that run the tree's programs on a data
# directory of their own (tools/bench-whole.sh, tools/bench-mp-join.sh).
# The caller sets root (the source tree) and build first.
#   bench_start NAME
# makes tmp, a new temporary directory named after NAME, and data, a flight
# data directory in it (tools/flight-data.sh). At exit every process whose
# id the caller added to pids is killed and tmp is removed.

bench_cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}

bench_start() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  pids=""
  trap bench_cleanup EXIT
  data="$tmp/data"
  "$root/tools/flight-data.sh" "$build" "$data"
}
