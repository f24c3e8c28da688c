#!/usr/bin/env bash
# Runs the sanitizer test suite N times in a row (default 20) while every
# core is kept busy with other work, and optionally the whole .ci/run M times
# the same way; prints how many runs passed and failed, and ends with 1 when
# any failed. A test that passes only on an idle machine fails here.
#
#   tools/repeat_under_load.sh [-n N] [-c M] [-j JOBS] [-k]
#     -n N     sanitizer suite runs (default 20; 0 for none)
#     -c M     whole .ci/run runs (default 0)
#     -j JOBS  ctest's parallel jobs (default: as .ci/run, at most 8)
#     -k       no load: the same runs on the machine as it is
#
# The load is stress-ng's CPU workers when stress-ng is there (installed on
# a Debian machine when it is missing and we may), else a busy loop per core.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=20 ci_runs=0 load=1
jobs=$(nproc)
test_jobs=$((jobs > 8 ? 8 : jobs))
while getopts "n:c:j:k" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    c) ci_runs=$OPTARG ;;
    j) test_jobs=$OPTARG ;;
    k) load=0 ;;
    *)
      sed -n '2,13s/^# \{0,1\}//p' "$0" >&2
      exit 2
      ;;
  esac
done

load_pids=()
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap stop_load EXIT

start_load() {
  ((load)) || return 0
  if ! command -v stress-ng >/dev/null && command -v apt-get >/dev/null; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
      -o DPkg::Lock::Timeout=600 stress-ng >/dev/null 2>&1 || true
  fi
  if command -v stress-ng >/dev/null; then
    stress-ng --cpu "$jobs" --quiet &
    load_pids+=($!)
    echo "load: stress-ng --cpu $jobs"
  else
    local i
    for ((i = 0; i < jobs; ++i)); do
      (while :; do :; done) &
      load_pids+=($!)
    done
    echo "load: $jobs busy loops"
  fi
}

echo "== building the sanitizer suite (before the load)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMAVIK_SANITIZE=ON -DMAVIK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs" >/dev/null

log_dir=$(mktemp -d)
echo "logs of failed runs go to $log_dir"
start_load

passed=0 failed=0
for ((i = 1; i <= runs; ++i)); do
  start=$SECONDS
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j "$test_jobs" --output-on-failure >"$log_dir/suite-$i.log" 2>&1; then
    passed=$((passed + 1))
    rm -f "$log_dir/suite-$i.log"
    echo "sanitizer suite run $i: passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "sanitizer suite run $i: FAILED ($((SECONDS - start)) s), see $log_dir/suite-$i.log"
    grep -E '^[0-9]+% tests passed|\(Failed\)|\(Timeout\)|Failure|\*\*\*' "$log_dir/suite-$i.log" | head -20 || true
  fi
done

ci_passed=0 ci_failed=0
for ((i = 1; i <= ci_runs; ++i)); do
  start=$SECONDS
  if bash .ci/run >"$log_dir/ci-$i.log" 2>&1; then
    ci_passed=$((ci_passed + 1))
    rm -f "$log_dir/ci-$i.log"
    echo ".ci/run run $i: passed ($((SECONDS - start)) s)"
  else
    ci_failed=$((ci_failed + 1))
    echo ".ci/run run $i: FAILED ($((SECONDS - start)) s), see $log_dir/ci-$i.log"
    tail -n 20 "$log_dir/ci-$i.log"
  fi
done
stop_load

echo "sanitizer suite: $passed of $runs passed, $failed failed"
((ci_runs == 0)) || echo ".ci/run: $ci_passed of $ci_runs passed, $ci_failed failed"
((failed == 0 && ci_failed == 0)) || exit 1
rmdir "$log_dir" 2>/dev/null || true
