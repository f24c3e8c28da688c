#!/usr/bin/env bash
# How long the real waiter takes to end after SIGTERM when its log can never
# be opened (it lies in a folder that does not exist): every line then goes
# through its open attempts, and the stop must still be over within a
# container's stop grace. Prints the time of each run and the slowest.
# With STOP_CASE=command the log opens, and instead a command that ignores
# SIGTERM runs when the signal comes and a bye.command hangs after it: both
# are ended at the bound after a stop.
# With STOP_CASE=esc the log can never be opened as in the first case, and
# ESC ends the waiter once it waits (its start's lines wait out their
# attempts first): the time from the key to the end, exit code 0.
# With STOP_CASE=metrics the log opens and the metrics key is set (a free
# port on loopback); STOP_CASE=plain is the same without the key, to set
# beside it.
# Usage: bench/stop_time.sh [path/to/mavik] [runs]   (default 10 runs)
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
runs=${2:-10}
slowest=0
for ((run = 1; run <= runs; run++)); do
  dir=$(mktemp -d)
  ln -s "$binary" "$dir/mavik"
  if [ "${STOP_CASE:-log}" = metrics ] || [ "${STOP_CASE:-log}" = plain ]; then
    : >"$dir/run.log"
    {
      echo "logfile=run.log"
      if [ "$STOP_CASE" = metrics ]; then echo "metrics=127.0.0.1:$((20000 + RANDOM % 40000))"; fi
      echo "wait=??-???-1999, 00:00:00 echo never"
    } >"$dir/mavik.cfg"
  elif [ "${STOP_CASE:-log}" = command ]; then
    : >"$dir/run.log"
    {
      echo "logfile=run.log"
      echo "bye.command=sleep 30"
      echo "bye.command=true"
      echo "command=trap '' TERM; echo ignoring; sleep 30"
      echo "wait=??-???-1999, 00:00:00 echo never"
    } >"$dir/mavik.cfg"
  else
    {
      echo "logfile=missing/run.log"
      echo "bye.echo=bye"
      echo "bye.command=true"
      echo "wait=??-???-1999, 00:00:00 echo never"
    } >"$dir/mavik.cfg"
  fi
  expected=255
  if [ "${STOP_CASE:-log}" = esc ]; then
    expected=0
    mkfifo "$dir/keys"
    (cd "$dir" && exec ./mavik <keys >out.txt 2>&1) &
    pid=$!
    exec 3>"$dir/keys"
    # The banner comes once the start's lines have had their attempts.
    for _ in $(seq 600); do
      grep -q 'Started @' "$dir/out.txt" 2>/dev/null && break
      sleep 0.1
    done
    sent=$(date +%s%N)
    printf '\033' >&3
  else
    (cd "$dir" && exec ./mavik </dev/null >/dev/null 2>&1) &
    pid=$!
    sleep 0.3  # inside the attempts of the first log line, or the command
    sent=$(date +%s%N)
    kill -TERM "$pid"
  fi
  status=0
  wait "$pid" || status=$?
  took=$((($(date +%s%N) - sent) / 1000000))
  [ "${STOP_CASE:-log}" = esc ] && exec 3>&-
  rm -rf "$dir"
  if ((status != expected)); then
    echo "run $run: ended with $status, not $expected" >&2
    exit 1
  fi
  ((took > slowest)) && slowest=$took
  echo "run $run: ${took} ms"
done
what="SIGTERM with an unopenable log"
[ "${STOP_CASE:-log}" = command ] &&
  what="SIGTERM with a command that ignores it and a bye.command that hangs"
[ "${STOP_CASE:-log}" = esc ] && what="ESC with an unopenable log"
[ "${STOP_CASE:-log}" = metrics ] && what="SIGTERM with the metrics key"
[ "${STOP_CASE:-log}" = plain ] && what="SIGTERM with neither the metrics key nor anything slow"
echo "$what: slowest end ${slowest} ms after the signal or key ($runs runs)"
