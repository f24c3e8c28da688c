#!/usr/bin/env bash
# How long the real waiter takes to end after SIGTERM when its log can never
# be opened (it lies in a folder that does not exist): every line then goes
# through its open attempts, and the stop must still be over within a
# container's stop grace. Prints the time of each run and the slowest.
# Usage: bench/stop_time.sh [path/to/mavik] [runs]   (default 10 runs)
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
runs=${2:-10}
slowest=0
for ((run = 1; run <= runs; run++)); do
  dir=$(mktemp -d)
  ln -s "$binary" "$dir/mavik"
  {
    echo "logfile=missing/run.log"
    echo "bye.echo=bye"
    echo "bye.command=true"
    echo "wait=??-???-1999, 00:00:00 echo never"
  } >"$dir/mavik.cfg"
  (cd "$dir" && exec ./mavik </dev/null >/dev/null 2>&1) &
  pid=$!
  sleep 0.3  # inside the attempts of the first log line
  sent=$(date +%s%N)
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  took=$((($(date +%s%N) - sent) / 1000000))
  rm -rf "$dir"
  if ((status != 255)); then
    echo "run $run: ended with $status, not 255" >&2
    exit 1
  fi
  ((took > slowest)) && slowest=$took
  echo "run $run: ${took} ms"
done
echo "SIGTERM with an unopenable log: slowest end ${slowest} ms after the signal ($runs runs)"
