#!/usr/bin/env bash
# Runs the real clock's tests many times in a row (default 20000) and ends
# with 1 when any repeat failed. They compare the clock with a second read
# around it, so a fault at the turn of a second shows only now and then.
#
#   tools/repeat_clock_tests.sh [BUILD_DIR] [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-20000}
tests=$build/mavik_tests
if [[ ! -x $tests ]]; then
  echo "no $tests: build first" >&2
  exit 2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$tests" --gtest_filter='PosixClockTest.*' --gtest_repeat="$repeats" \
  --gtest_brief=1 >"$log" 2>&1 || status=$?
failures=$(grep -c '^\[  FAILED  \] PosixClockTest' "$log" || true)
echo "clock tests: $repeats repeats, $failures failures"
if ((status != 0)); then
  grep -m 20 -B 5 '^\[  FAILED  \]' "$log" >&2 || tail -20 "$log" >&2
  exit 1
fi
