#!/usr/bin/env bash
# Commands side by side under load: 64 records that fire every second with
# `true`, parallel! on. tools/fire_offsets times the first event line of
# each window from the start of its second, beside the floor (bench/
# fire_floor, a clock_nanosleep to every second that writes the same line);
# then the processor time of the waiter over the run, and of an idle waiter
# (one record that never matches) with and without the switch.
# Usage: bench/parallel_fire.sh [path/to/mavik]   FIRE_SECONDS (default 60)
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
build=$(dirname "$binary")
seconds=${FIRE_SECONDS:-60}
dirs=()
cleanup() { for dir in "${dirs[@]}"; do rm -rf "$dir"; done; }
trap cleanup EXIT

setup() {
  local dir
  dir=$(mktemp -d)
  dirs+=("$dir")
  ln -s "$binary" "$dir/mavik"
  : >"$dir/mavik.log"
  { echo "logfile=mavik.log"; cat; } >"$dir/mavik.cfg"
  echo "$dir"
}

cpu_ms() {  # processor time of a process so far, in ms
  local stat
  read -r -a stat <<<"$(sed 's/^.*) //' "/proc/$1/stat")"
  echo $(((stat[11] + stat[12]) * 1000 / $(getconf CLK_TCK)))
}

fire=$( { echo "parallel!=64"; for i in $(seq 1 64); do echo "wait=??-???-????, ??:??:??.0? true"; done; } | setup)
echo "64 records firing every second with true, parallel!=64, ${seconds}s:"
(cd "$fire" && timeout -s TERM "$seconds" ./mavik </dev/null | "$build/fire_offsets" 2>/dev/null) || true
echo "the floor:"
timeout -s TERM "$seconds" "$build/fire_floor" 2>/dev/null | "$build/fire_offsets" 2>/dev/null || true

for switch in "" "parallel!="; do
  idle=$( { [ -n "$switch" ] && echo "$switch"; echo "wait=??-???-1999, 00:00:00 true"; } | setup)
  mkfifo "$idle/keys"
  exec {keys}<>"$idle/keys"  # held open: the waiter never sees the end of its input
  (cd "$idle" && exec ./mavik <keys >/dev/null 2>&1 {keys}>&-) &
  pid=$!
  sleep 2
  before=$(cpu_ms "$pid")
  sleep 20
  after=$(cpu_ms "$pid")
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
  exec {keys}>&-
  echo "idle ${switch:-without the switch}: $((after - before)) ms of processor time in 20 s"
done
