#!/usr/bin/env bash
# Stops the real waiter many times with one stop signal each (TERM, HUP or
# INT, sent with kill) at a random moment: during start-up, between passes,
# while a command runs, and while a log line waits for a lock that another
# process holds. A run holds when the waiter ends with 255 within 3 s of the
# signal, its log ends with the whole shutdown sequence (END, the bye.command
# lines, "- Normal shutdown", the empty line) written once, the bye.command
# ran, every log line is whole and every fired record's lines are all there.
# Prints one line per failed run and the held/failed figure at the end.
# Usage: bench/signal_storm.sh [path/to/mavik] [runs]   (default 100 runs)
set -uo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
runs=${2:-100}
signals=(TERM HUP INT)
scenarios=(idle command lock startup)
held=0
failed=0
slowest_ms=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# A fraction of a second, from min to max milliseconds.
seconds_between() { printf '0.%03d' $(($1 + RANDOM % ($2 - $1 + 1))); }

# The message fields of the log, one per line ("" for the empty line).
messages() { awk '{ if (length($0) > 33 && substr($0, 13, 1) == ":") print substr($0, 14, 20); else print $0 }' "$1"; }

check_run() {
  local dir=$1 status=$2 took_ms=$3 why=()
  ((status == 255)) || why+=("exit $status")
  ((took_ms <= 3000)) || why+=("took ${took_ms} ms")
  [ -e "$dir/bye.ran" ] || why+=("bye.command did not run")
  # Every line whole: a log line, the created file's header, or empty.
  if grep -vqE '^(.{12}:.{20} at .{24} \(MaxAvail=[0-9]+\)|Created at .*|-{62}|)$' "$dir/run.log"; then
    why+=("a cut line")
  fi
  local tail expected
  tail=$(messages "$dir/run.log" | tail -n 5 | sed 's/ *$//' | tr '\n' '|')
  expected='- END   {Main}|touch bye.ran|ret: (Ex=  0;Er=  0)|- Normal shutdown||'
  [ "$tail" == "$expected" ] || why+=("shutdown lines missing")
  (($(grep -c ':- END   {Main}' "$dir/run.log") == 1)) || why+=("END not once")
  # A fired record logs four lines in a row; a lost line breaks the block.
  if ! messages "$dir/run.log" | awk '
      /^: time event :/ { if (want) bad = 1; want = 3; next }
      want == 3 { if ($0 !~ /^: \(/) bad = 1; want = 2; next }
      want == 2 { want = 1; next }
      want == 1 { if ($0 !~ /^ret: /) bad = 1; want = 0; next }
      END { exit bad || want }'; then
    why+=("a fired record's lines incomplete")
  fi
  if ((${#why[@]})); then
    local IFS=,
    echo "run $run ($scenario, SIG$signal): ${why[*]}"
    return 1
  fi
  return 0
}

for ((run = 1; run <= runs; run++)); do
  dir="$work/$run"
  mkdir "$dir"
  ln -s "$binary" "$dir/mavik"
  : >"$dir/run.log"
  scenario=${scenarios[RANDOM % ${#scenarios[@]}]}
  signal=${signals[RANDOM % ${#signals[@]}]}
  {
    echo "logfile=run.log"
    echo "bye.echo=BYE"
    echo "bye.command=touch bye.ran"
    case $scenario in
      idle) echo "wait=??-???-1999, 00:00:00 echo never" ;;
      # A command runs most of the time.
      command) echo "wait=??-???-????, ??:??:?? sleep 0.4" ;;
      # Four log lines on every pass, while another writer holds the lock.
      lock) echo "wait=??-???-????, ??:??:?? true" ;;
      # Start-up commands and their log lines, then the same as idle.
      startup)
        echo "command=sleep 0.2"
        echo "command=sleep 0.2"
        echo "wait=??-???-1999, 00:00:00 echo never"
        ;;
    esac
  } >"$dir/mavik.cfg"

  (cd "$dir" && exec ./mavik </dev/null >out.txt 2>err.txt) &
  pid=$!
  case $scenario in
    lock)
      sleep "$(seconds_between 200 600)"
      flock -x "$dir/run.log" sleep 1.5 &
      holder=$!
      sleep "$(seconds_between 50 700)"
      ;;
    startup) sleep "$(seconds_between 20 500)" ;;
    *) sleep "$(seconds_between 100 999)" ;;
  esac
  sent=$(now_ms)
  kill -s "$signal" "$pid" 2>/dev/null
  # Waited for up to 10 s, then killed: a run that does not end has failed.
  for ((i = 0; i < 1000; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  ended=$(now_ms)
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  [ "$scenario" == lock ] && wait "$holder" 2>/dev/null
  took=$((ended - sent))
  ((took > slowest_ms)) && slowest_ms=$took
  if check_run "$dir" "$status" "$took"; then
    held=$((held + 1))
    rm -rf "$dir"
  else
    failed=$((failed + 1))
  fi
done

echo "signal storm: $runs runs, held $held, failed $failed; slowest end ${slowest_ms} ms after the signal"
((failed == 0))
