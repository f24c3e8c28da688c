#!/usr/bin/env bash
# Runs the real waiter idle, side by side in one window: with 1, 50 and 256
# wait records that never match, with 1 and 50 of them and watch! on, and,
# when cron is on the machine and this runs as root with no cron already
# running, `cron -f` with 50 jobs that never run. For each it prints the processor time, the wakeups (context
# switches) and the peak resident memory over the window.
# Beside them a waiter with one record that matches every tenth second runs
# for FIRE_SECONDS, and tools/fire_offsets prints how long after the start of
# each matching second its first firing came (median, p99). In the same run
# the floor, bench/fire_floor (a clock_nanosleep to the start of every second
# that writes the same line), is timed the same way, with the kernel's
# default timer slack and with 1 ns, and the waiter's offsets are given as a
# ratio to the floor's.
# Usage: bench/idle.sh [path/to/mavik]
#   IDLE_SECONDS overrides the 60 s window, FIRE_SECONDS the 120 s of firings,
#   FIRE_PATTERN the record's pattern ("??-???-????, ??:??:??.0?" fires at
#   every second, for a count of windows in a short run).
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
fire_tool=$(dirname "$binary")/fire_offsets
floor_tool=$(dirname "$binary")/fire_floor
fire_pattern=${FIRE_PATTERN:-"??-???-????, ??:??:?0"}
seconds=${IDLE_SECONDS:-60}
fire_seconds=${FIRE_SECONDS:-120}
ticks=$(getconf CLK_TCK)

dirs=()
pids=()
cron_file=""
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  [ -n "$cron_file" ] && rm -f "$cron_file"
  for dir in "${dirs[@]}"; do rm -rf "$dir"; done
}
trap cleanup EXIT

# Writes a configuration of a log file and the given wait records (one per
# line on standard input) into a new directory; prints the directory.
make_setup() {
  local dir
  dir=$(mktemp -d)
  ln -s "$binary" "$dir/mavik"
  : >"$dir/mavik.log"  # created beforehand: no creation retries at start
  {
    echo "logfile=mavik.log"
    sed 's/^/wait=/'
  } >"$dir/mavik.cfg"
  # Standard input is a pipe that stays open and silent, like an untouched
  # keyboard: the waiter looks at it and never sees its end.
  mkfifo "$dir/keys" "$dir/out"
  echo "$dir"
}

# Starts the waiter of a setup with standard output into file or fifo $2;
# its process id is left in started_pid. This shell holds the keys pipe open
# for writing, so the waiter never sees the end of its input.
started_pid=""
start_waiter() {
  local dir=$1 out=$2 keys_fd
  exec {keys_fd}<>"$dir/keys"
  (cd "$dir" && exec ./mavik <keys >"$out" 2>err.txt {keys_fd}>&-) &
  started_pid=$!
  pids+=("$started_pid")
}

# Prints "cpu_ns wakeups" of a running process: its processor time in
# nanoseconds (from schedstat, which a clock tick of 10 ms does not blur;
# from the tick counts where there is no schedstat) and its context switches.
sample() {
  local pid=$1 stat cpu
  if [ -r "/proc/$pid/schedstat" ]; then
    read -r cpu _ <"/proc/$pid/schedstat"
  else
    read -r -a stat <<<"$(sed 's/^.*) //' "/proc/$pid/stat")"
    # After the name: utime and stime are fields 14 and 15, state is field 3.
    cpu=$(((stat[11] + stat[12]) * 1000000000 / ticks))
  fi
  local switches
  switches=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {n += $2} END {print n}' \
    "/proc/$pid/status")
  echo "$cpu $switches"
}

names=()
idle_pids=()
for records in 1 50 256; do
  dir=$(for ((i = 1; i <= records; i++)); do echo "??-???-1999, 00:00:00 never$i"; done |
    make_setup)
  dirs+=("$dir")
  start_waiter "$dir" out.txt
  names+=("mavik/$records")
  idle_pids+=("$started_pid")
done

# The same with watch! on: its folder watch must cost nothing while idle.
for records in 1 50; do
  dir=$(for ((i = 1; i <= records; i++)); do echo "??-???-1999, 00:00:00 never$i"; done |
    make_setup)
  echo "watch!=" >>"$dir/mavik.cfg"
  dirs+=("$dir")
  start_waiter "$dir" out.txt
  names+=("watch/$records")
  idle_pids+=("$started_pid")
done

if command -v cron >/dev/null && [ "$(id -u)" -eq 0 ] && ! pgrep -x cron >/dev/null; then
  # 50 jobs on the 31st of February.
  cron_file=/etc/cron.d/mavik-idle-bench
  for ((i = 1; i <= 50; i++)); do echo "0 0 31 2 * root true $i"; done >"$cron_file"
  cron -f >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  names+=("cron/50")
  idle_pids+=("$pid")
else
  echo "(no cron -f beside: cron missing, not root, or a cron already running)"
fi

fire_pid=""
floor_pids=()
floor_names=()
floor_dirs=()
if [ -x "$fire_tool" ]; then
  fire_dir=$(echo "$fire_pattern true" | make_setup)
  dirs+=("$fire_dir")
  # The reader at a real-time priority where it may be: its own wake-up on
  # a busy or idle machine is not the waiter's to answer for.
  reader=("$fire_tool")
  if [ "$(id -u)" -eq 0 ] && command -v chrt >/dev/null; then reader=(chrt -f 10 "$fire_tool"); fi
  "${reader[@]}" <"$fire_dir/out" >"$fire_dir/fire.txt" 2>"$fire_dir/offsets.txt" &
  tool_pid=$!
  start_waiter "$fire_dir" out
  fire_pid=$started_pid
  if [ -x "$floor_tool" ]; then
    for slack in default 1; do
      floor_dir=$(mktemp -d)
      dirs+=("$floor_dir")
      mkfifo "$floor_dir/out"
      "${reader[@]}" <"$floor_dir/out" >"$floor_dir/fire.txt" 2>"$floor_dir/offsets.txt" &
      floor_args=()
      [ "$slack" != default ] && floor_args=(--slack "$slack")
      "$floor_tool" "${floor_args[@]}" >"$floor_dir/out" 2>"$floor_dir/wakes.txt" &
      floor_pids+=("$!")
      pids+=("$!")
      floor_names+=("slack $slack")
      floor_dirs+=("$floor_dir")
    done
  fi
else
  echo "(no firing offsets: $fire_tool is not built)"
fi

# Start-up over, the window begins.
sleep 2
for pid in "${idle_pids[@]}"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "process $pid ended at start" >&2
    for dir in "${dirs[@]}"; do cat "$dir/err.txt" >&2 2>/dev/null || true; done
    exit 1
  fi
done
declare -A before
for pid in "${idle_pids[@]}"; do before[$pid]=$(sample "$pid"); done
sleep "$seconds"

printf '%-10s %10s %12s %10s %14s\n' what cpu_ms cpu_percent wakeups peak_rss_kib
for i in "${!idle_pids[@]}"; do
  pid=${idle_pids[$i]}
  read -r cpu0 switches0 <<<"${before[$pid]}"
  read -r cpu1 switches1 <<<"$(sample "$pid")"
  peak_kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  awk -v w="${names[$i]}" -v t="$((cpu1 - cpu0))" -v s="$seconds" \
    -v n="$((switches1 - switches0))" -v kib="$peak_kib" \
    'BEGIN { printf "%-10s %10.3f %11.5f%% %10d %14d\n", w, t / 1e6, 100 * t / 1e9 / s, n, kib }'
done

status=0
for i in "${!idle_pids[@]}"; do
  pid=${idle_pids[$i]}
  kill -TERM "$pid"
  code=0
  wait "$pid" || code=$?
  if [[ "${names[$i]}" == mavik/* ]] && ((code != 255)); then
    echo "${names[$i]} ended with $code, not 255, on SIGTERM" >&2
    status=1
  fi
done

if [ -n "$fire_pid" ]; then
  remaining=$((fire_seconds - seconds - 2))
  ((remaining > 0)) && sleep "$remaining"
  kill -TERM "$fire_pid" "${floor_pids[@]}"
  wait "$fire_pid" || true
  wait "$tool_pid" || true
  for pid in "${floor_pids[@]}"; do wait "$pid" || true; done
  wait || true
  echo "first firing after the start of the matching second: $(cat "$fire_dir/fire.txt")"
  cat "$fire_dir/offsets.txt"
  read -r _ _ _ waiter_median _ waiter_p99 _ <"$fire_dir/fire.txt"
  for i in "${!floor_dirs[@]}"; do
    dir=${floor_dirs[$i]}
    echo "floor, ${floor_names[$i]}: $(cat "$dir/fire.txt"); $(cat "$dir/wakes.txt")"
    read -r _ _ _ floor_median _ floor_p99 _ <"$dir/fire.txt"
    awk -v wm="$waiter_median" -v wp="$waiter_p99" -v fm="$floor_median" -v fp="$floor_p99" \
      -v n="${floor_names[$i]}" \
      'BEGIN { printf "waiter / floor (%s): median %.2fx, p99 %.2fx\n", n, wm / fm, wp / fp }'
  done
fi
exit "$status"
