#!/usr/bin/env bash
# The metrics key under load: a waiter with one record that opens a window at
# the start of every second and the metrics key on loopback, its firings timed
# by tools/fire_offsets, first for STORM_SECONDS undisturbed and then for as
# long under a scrape storm (tools/scrape_storm: STORM_CLIENTS clients each
# scraping /metrics over and over, loopback only, for STORM_SECONDS). Prints the firing offsets
# of both and the scrapes served. Then a scrape at SCRAPE_RECORDS records:
# its size, the waiter's processor time per scrape and the scrapes a second
# on loopback. Then the processor time and the wakeups (context switches of
# every thread) over IDLE_SECONDS of two idle waiters side by side, one with
# the key and one without, and of Debian's cron -f where it is installed.
# Usage: bench/metrics_storm.sh [path/to/mavik]
#   STORM_SECONDS (10), STORM_CLIENTS (32), IDLE_SECONDS (60),
#   SCRAPE_RECORDS (255).
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
fire_tool=$(dirname "$binary")/fire_offsets
storm_tool=$(dirname "$binary")/scrape_storm
storm_seconds=${STORM_SECONDS:-10}
clients=${STORM_CLIENTS:-32}
idle_seconds=${IDLE_SECONDS:-60}
scrape_records=${SCRAPE_RECORDS:-255}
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
# Wakeups of every thread of the process: its context switches so far.
wakeups() {
  cat /proc/"$1"/task/*/status | awk '/ctxt_switches:/ {n += $2} END {printf "%d", n}'
}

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

echo "== a scrape at $scrape_records records that never ran"
port=$(free_port)
records=$(for ((i = 1; i <= scrape_records; i++)); do
  printf '??-???-1999, %02d:%02d:00 echo %d\n' $((i % 24)) $((i % 60)) "$i"
done)
scrape_dir=$(echo "$records" | make_setup "metrics=127.0.0.1:$port")
start_waiter "$scrape_dir" out.txt
scrape_pid=$started_pid
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/healthz" && break
  sleep 0.1
done
size=$(curl -s -o "$scrape_dir/body.txt" -w '%{size_download}' "http://127.0.0.1:$port/metrics")
echo "  body: $size bytes, $(wc -l <"$scrape_dir/body.txt") lines"
c0=$(cpu_ns "$scrape_pid")
"$storm_tool" "$port" 1 3 >"$scrape_dir/one.txt"
c1=$(cpu_ns "$scrape_pid")
answered=$(awk '{print $2}' "$scrape_dir/one.txt")
awk -v t=$((c1 - c0)) -v n="$answered" \
  'BEGIN { printf "  one client for 3 s: %d scrapes, %.3f ms of the waiter'"'"'s processor time each\n", n, t / 1e6 / n }'
"$storm_tool" "$port" 4 3 >"$scrape_dir/four.txt"
awk '{ printf "  four clients for 3 s: %s scrapes, %.0f a second\n", $2, $2 / 3 }' "$scrape_dir/four.txt"
kill -TERM "$scrape_pid"

echo "== idle processor time and wakeups over ${idle_seconds} s, 50 records that never match"
never=$(for ((i = 1; i <= 50; i++)); do echo "??-???-1999, 00:00:00 never$i"; done)
with_dir=$(echo "$never" | make_setup "metrics=127.0.0.1:$(free_port)")
start_waiter "$with_dir" out.txt
with_pid=$started_pid
without_dir=$(echo "$never" | make_setup)
start_waiter "$without_dir" out.txt
without_pid=$started_pid
cron_pid=""
if command -v cron >/dev/null && [ "$(id -u)" -eq 0 ] && ! pgrep -x cron >/dev/null; then
  cron -f -L 0 &
  cron_pid=$!
  pids+=("$cron_pid")
fi
sleep 2
a0=$(cpu_ns "$with_pid")
b0=$(cpu_ns "$without_pid")
wa0=$(wakeups "$with_pid")
wb0=$(wakeups "$without_pid")
[ -n "$cron_pid" ] && { c0=$(cpu_ns "$cron_pid"); wc0=$(wakeups "$cron_pid"); }
sleep "$idle_seconds"
a1=$(cpu_ns "$with_pid")
b1=$(cpu_ns "$without_pid")
wa1=$(wakeups "$with_pid")
wb1=$(wakeups "$without_pid")
[ -n "$cron_pid" ] && { c1=$(cpu_ns "$cron_pid"); wc1=$(wakeups "$cron_pid"); }
printf '%-16s %10s %12s %8s %8s\n' what cpu_ms cpu_percent wakeups threads
line() {
  awk -v w="$1" -v t="$2" -v s="$idle_seconds" -v k="$3" -v n="$4" \
    'BEGIN { printf "%-16s %10.3f %11.5f%% %8d %8d\n", w, t / 1e6, 100 * t / 1e9 / s, k, n }'
}
threads() { awk '/^Threads:/ {print $2}' "/proc/$1/status"; }
line "with key" $((a1 - a0)) $((wa1 - wa0)) "$(threads "$with_pid")"
line "without key" $((b1 - b0)) $((wb1 - wb0)) "$(threads "$without_pid")"
if [ -n "$cron_pid" ]; then
  line "cron -f" $((c1 - c0)) $((wc1 - wc0)) "$(threads "$cron_pid")"
else
  echo "(cron -f not measured: Debian's cron is not installed here, or one runs already, or not root)"
fi
