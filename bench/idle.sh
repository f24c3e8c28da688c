#!/usr/bin/env bash
# Runs the real waiter idle, with 1 and with 50 wait records that never
# match, and prints the processor time it used and its peak resident memory.
# Usage: bench/idle.sh [path/to/mavik]   (IDLE_SECONDS overrides the 60 s)
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
seconds=${IDLE_SECONDS:-60}
ticks=$(getconf CLK_TCK)

printf '%-8s %12s %12s %14s\n' records cpu_seconds cpu_percent peak_rss_kib
for records in 1 50; do
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  ln -s "$binary" "$dir/mavik"
  : >"$dir/mavik.log"  # created beforehand: no creation retries at start
  {
    echo "logfile=mavik.log"
    for ((i = 1; i <= records; i++)); do
      echo "wait=??-???-1999, 00:00:00 echo never $i"
    done
  } >"$dir/mavik.cfg"

  # Standard input is a pipe that stays open and silent, like an untouched
  # keyboard: the waiter looks at it on every pass and never sees its end.
  mkfifo "$dir/keys"
  exec 3<>"$dir/keys"
  (cd "$dir" && exec ./mavik <keys >out.txt 2>err.txt 3>&-) &
  pid=$!
  sleep "$seconds"

  read -r -a stat <<<"$(sed 's/^.*) //' "/proc/$pid/stat")"
  # After the name: utime and stime are fields 14 and 15, state is field 3.
  cpu_ticks=$((stat[11] + stat[12]))
  peak_kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  if ((status != 255)); then
    echo "the waiter ended with $status, not 255, on SIGTERM" >&2
    cat "$dir/err.txt" >&2
    exit 1
  fi

  awk -v r="$records" -v t="$cpu_ticks" -v hz="$ticks" -v s="$seconds" -v kib="$peak_kib" \
    'BEGIN { printf "%-8d %12.3f %11.3f%% %14d\n", r, t / hz, 100 * t / hz / s, kib }'
  rm -rf "$dir"
  trap - EXIT
done
