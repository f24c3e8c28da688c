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

# Microseconds per whole run of each folder given, the median of seven
# rounds of runs/7; the folders take turns round by round, so that a change
# of the machine's load falls on all of them alike. A first round warms up.
run_times() {
  local round dir per=$((runs / 7))
  declare -A times
  for dir in "$@"; do for ((i = 0; i < per; i++)); do (cd "$dir" && ./mavik </dev/null >/dev/null 2>&1) || true; done; done
  for round in 1 2 3 4 5 6 7; do
    for dir in "$@"; do
      local start end
      start=$(date +%s%N)
      for ((i = 0; i < per; i++)); do (cd "$dir" && ./mavik </dev/null >/dev/null 2>&1) || true; done
      end=$(date +%s%N)
      times[$dir]+="$(((end - start) / per / 1000)) "
    done
  done
  for dir in "$@"; do
    printf '%s\n' ${times[$dir]} | sort -n | sed -n 4p
  done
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

never="wait=??-???-1999, 00:00:00 never"
names=("without the key" "with the key")
quick=("$(setup "$binary")" "$(setup "$binary" "metrics=127.0.0.1:$(port)")")
idle=("$(setup "$binary" "$never")" "$(setup "$binary" "metrics=127.0.0.1:$(port)" "$never")")
if [ -n "$other" ]; then
  names+=("build without metrics")
  quick+=("$(setup "$(realpath "$other")")")
  idle+=("$(setup "$(realpath "$other")" "$never")")
fi
mapfile -t times < <(run_times "${quick[@]}")
printf '%-28s %12s %10s\n' what us_per_run rss_kB
for i in "${!names[@]}"; do
  printf '%-28s %12s %10s\n' "${names[$i]}" "${times[$i]}" "$(rss_kb "${idle[$i]}")"
done
