#!/usr/bin/env bash
# What the metrics cost a start: the time of a whole run of a waiter that
# starts and ends at once (no wait records), and the resident size of an
# idle one, without the metrics key, with it, and (given a second binary, a
# build with -DMAVIK_METRICS=OFF) of a build without metrics at all.
# Usage: bench/start_cost.sh [path/to/mavik] [path/to/nometrics/mavik] [runs]
#   (default build/mavik, none, 300 runs)
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
other=${2:-}
runs=${3:-300}
dirs=()
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for dir in "${dirs[@]}"; do rm -rf "$dir"; done
}
trap cleanup EXIT

# A folder with the binary as ./mavik and a configuration of the lines given.
setup() {
  local bin=$1 dir
  shift
  dir=$(mktemp -d)
  dirs+=("$dir")
  ln -s "$bin" "$dir/mavik"
  : >"$dir/run.log"
  printf '%s\n' logfile=run.log "$@" >"$dir/mavik.cfg"
  echo "$dir"
}

port() { echo $((20000 + RANDOM % 40000)); }

# Microseconds per whole run, the median of five rounds of runs/5, after a
# round that warms the caches up.
run_time() {
  local dir=$1 round times=()
  for ((i = 0; i < runs / 5; i++)); do (cd "$dir" && ./mavik </dev/null >/dev/null 2>&1) || true; done
  for round in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs / 5; i++)); do (cd "$dir" && ./mavik </dev/null >/dev/null 2>&1) || true; done
    end=$(date +%s%N)
    times+=($(((end - start) / (runs / 5) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}

rss_kb() {
  local dir=$1 pid
  (cd "$dir" && exec ./mavik </dev/null >/dev/null 2>&1) &
  pid=$!
  pids+=("$pid")
  sleep 1
  awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"
  kill -TERM "$pid"
}

printf '%-28s %12s %10s\n' what us_per_run rss_kB
never="wait=??-???-1999, 00:00:00 never"
row() {
  local what=$1 bin=$2
  shift 2
  local quick idle
  quick=$(setup "$bin" "$@")
  idle=$(setup "$bin" "$@" "$never")
  printf '%-28s %12s %10s\n' "$what" "$(run_time "$quick")" "$(rss_kb "$idle")"
}
row "without the key" "$binary"
row "with the key" "$binary" "metrics=127.0.0.1:$(port)"
if [ -n "$other" ]; then row "build without metrics" "$(realpath "$other")"; fi
