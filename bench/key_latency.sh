#!/usr/bin/env bash
# How fast '?' is answered while the passes run: a waiter whose one record
# holds %now% (so it never sleeps between passes, only the 100 ms pause),
# on a pseudo-terminal, '?' typed 200 times at random moments; then the
# same with the record matching every moment. tools/key_latency prints the
# median, p99 and largest delay until the list's header came.
# Usage: bench/key_latency.sh [path/to/mavik] [times]
set -euo pipefail

binary=$(realpath "${1:-$(dirname "$0")/../build/mavik}")
tool=$(dirname "$binary")/key_latency
times=${2:-200}

run() {
  local what=$1 record=$2 dir
  dir=$(mktemp -d)
  ln -s "$binary" "$dir/mavik"
  : >"$dir/mavik.log"
  printf 'logfile=mavik.log\nwait=%s\n' "$record" >"$dir/mavik.cfg"
  printf '%-28s ' "$what"
  (cd "$dir" && "$tool" ./mavik "$times")
  rm -rf "$dir"
}

run "%now% in a record:" '%now% *nothing'
run "a window open all along:" '??-???-????, ??:??:?? true'
