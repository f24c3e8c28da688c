#!/usr/bin/env bash
# The peak resident memory of `mavik-config next --count N` on 200 wait
# records that each match once a day, for N of 100, 1000 and 10000, text and
# JSON, written to /dev/null: the windows go out as they are found, so the
# figure should not grow with N.
# Usage: bench/next_memory.sh [path/to/mavik-config]   (needs GNU time: /usr/bin/time)
set -euo pipefail

tool=$(realpath "${1:-$(dirname "$0")/../build/mavik-config}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
{
  echo "logfile=nul"
  for i in $(seq 1 200); do
    printf 'wait=??-???-????, %02d:%02d:?? echo record %d\n' $((i % 24)) $((i % 60)) "$i"
  done
} >"$dir/many.cfg"

printf '%-8s %-6s %12s %10s\n' count form peak_kib seconds
for count in 100 1000 10000; do
  for form in text json; do
    flag=()
    [ "$form" = json ] && flag=(--json)
    start=$(date +%s.%N)
    peak=$(cd "$dir" && /usr/bin/time -f %M "$tool" next --count "$count" "${flag[@]}" \
      --from "1-JAN-2027, 00:00:00.00" many 2>&1 >/dev/null)
    end=$(date +%s.%N)
    printf '%-8s %-6s %12s %10.2f\n' "$count" "$form" "$peak" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
  done
done
