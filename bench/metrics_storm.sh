#!/usr/bin/env bash
# The metrics key under load: a waiter with one record that opens a window at
# the start of every second and the metrics key on loopback, its firings timed
# by tools/fire_offsets, first for STORM_SECONDS undisturbed and then for as
# long under a scrape storm (tools/scrape_storm: STORM_CLIENTS clients each
# scraping /metrics over and over, loopback only, for STORM_SECONDS). Prints the firing offsets
# of both and the scrapes served. Then the processor time over IDLE_SECONDS
# of two idle waiters side by side, one with the key and one without.
# Usage: bench/metrics_storm.sh [path/to/mavik]
#   STORM_SECONDS (10), STORM_CLIENTS (32), IDLE_SECONDS (60).
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
fire_tool=$(dirname "$binary")/fire_offsets
storm_tool=$(dirname "$binary")/scrape_storm
storm_seconds=${STORM_SECONDS:-10}
clients=${STORM_CLIENTS:-32}
idle_seconds=${IDLE_SECONDS:-60}
command -v curl >/dev/null || { echo "needs curl" >&2; exit 1; }
for tool in "$fire_tool" "$storm_tool"; do
  [ -x "$tool" ] || { echo "needs $tool (build the tools)" >&2; exit 1; }
done

dirs=()
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for dir in "${dirs[@]}"; do rm -rf "$dir"; done
}
trap cleanup EXIT

# A port on loopback that nothing listens on now.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    ss -ltn 2>/dev/null | awk '{print $4}' | grep -q ":$port\$" || { echo "$port"; return; }
  done
}

# A directory with a configuration of a log file, the given key lines and
# wait records (one per line on standard input); prints the directory.
make_setup() {
  local dir
  dir=$(mktemp -d)
  dirs+=("$dir")
  ln -s "$binary" "$dir/mavik"
  : >"$dir/mavik.log"
  {
    echo "logfile=mavik.log"
    for line in "$@"; do echo "$line"; done
    sed 's/^/wait=/'
  } >"$dir/mavik.cfg"
  mkfifo "$dir/keys" "$dir/out"
  echo "$dir"
}

started_pid=""
start_waiter() {
  local dir=$1 out=$2 keys_fd
  exec {keys_fd}<>"$dir/keys"
  (cd "$dir" && exec ./mavik <keys >"$out" 2>err.txt {keys_fd}>&-) &
  started_pid=$!
  pids+=("$started_pid")
}

# Processor time of every thread of the process, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{n += $1} END {printf "%d", n}'; }

# One timed run of firings; with storm, under the scrape storm. Prints the
# fire_offsets summary and, with storm, the scrapes served.
timed_firings() {
  local storm=$1 port dir tool_pid waiter
  port=$(free_port)
  dir=$(echo "??-???-????, ??:??:??.0? true" | make_setup "metrics=127.0.0.1:$port")
  reader=("$fire_tool")
  if [ "$(id -u)" -eq 0 ] && command -v chrt >/dev/null; then reader=(chrt -f 10 "$fire_tool"); fi
  "${reader[@]}" <"$dir/out" >"$dir/fire.txt" 2>"$dir/offsets.txt" &
  tool_pid=$!
  start_waiter "$dir" out
  waiter=$started_pid
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/healthz" && break
    sleep 0.1
  done
  sleep 1
  if ((storm)); then
    # The clients stand for other machines: they get what the waiter leaves.
    nice -n 19 "$storm_tool" "$port" "$clients" "$storm_seconds" >"$dir/scrapes.txt"
  else
    sleep "$storm_seconds"
  fi
  kill -TERM "$waiter"
  wait "$waiter" || true
  wait "$tool_pid" || true
  echo "  firings: $(cat "$dir/fire.txt")"
  if ((storm)); then
    echo "  scrapes by $clients clients in ${storm_seconds} s: $(cat "$dir/scrapes.txt")"
  fi
}

echo "== firing offsets, metrics key set, no scrapes"
timed_firings 0
echo "== firing offsets, metrics key set, scrape storm"
timed_firings 1

echo "== idle processor time over ${idle_seconds} s, 50 records that never match"
never=$(for ((i = 1; i <= 50; i++)); do echo "??-???-1999, 00:00:00 never$i"; done)
with_dir=$(echo "$never" | make_setup "metrics=127.0.0.1:$(free_port)")
start_waiter "$with_dir" out.txt
with_pid=$started_pid
without_dir=$(echo "$never" | make_setup)
start_waiter "$without_dir" out.txt
without_pid=$started_pid
sleep 2
a0=$(cpu_ns "$with_pid")
b0=$(cpu_ns "$without_pid")
sleep "$idle_seconds"
a1=$(cpu_ns "$with_pid")
b1=$(cpu_ns "$without_pid")
printf '%-16s %10s %12s %8s\n' what cpu_ms cpu_percent threads
for what in with without; do
  pid_var=${what}_pid
  pid=${!pid_var}
  if [ "$what" = with ]; then t=$((a1 - a0)); else t=$((b1 - b0)); fi
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
  awk -v w="$what key" -v t="$t" -v s="$idle_seconds" -v n="$threads" \
    'BEGIN { printf "%-16s %10.3f %11.5f%% %8d\n", w, t / 1e6, 100 * t / 1e9 / s, n }'
done
