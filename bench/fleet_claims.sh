#!/usr/bin/env bash
# The fleet's costs on loopback: starts a three-member etcd cluster
# (tools/etcd_cluster.sh, data on /dev/shm), runs build/fleet_claim_bench
# (claim latency, p50 and p99, won and elsewhere), then the first event line
# of every window of a record that fires once every ten seconds, timed by
# tools/fire_offsets from the start of its second: a lone waiter, and beside
# it a fleet of one (it wins every window: the claim is all the difference)
# and a fleet of three (each member's windows).
# Usage: bench/fleet_claims.sh [build folder]   FIRE_SECONDS: 120 by default
set -euo pipefail

build=$(realpath "${1:-$(dirname "$0")/../build}")
here=$(realpath "$(dirname "$0")/..")
seconds=${FIRE_SECONDS:-120}
command -v etcd >/dev/null || { echo "etcd is not installed (Debian: etcd-server)"; exit 77; }

work=$(mktemp -d)
data=$(mktemp -d /dev/shm/mavik-bench-XXXXXX)
cleanup() {
  "$here/tools/etcd_cluster.sh" stop "$work/etcd" || true
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$data"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
ports=()
for _ in 1 2 3 4 5 6; do ports+=("$(free_port)"); done
endpoints=$(ETCD_DATA_ROOT=$data "$here/tools/etcd_cluster.sh" start "$work/etcd" "${ports[@]}")
echo "== etcd on $endpoints"

if [ -x "$build/fleet_claim_bench" ]; then
  MAVIK_BENCH_ETCD=$endpoints "$build/fleet_claim_bench" --benchmark_counters_tabular=true
fi

# Once every ten seconds: the waiter sleeps to the start of each window.
pattern="??-???-????, ??:??:?0"
member() {  # NAME FLEET-LINE: a waiter in its own folder, its report into fire_offsets
  local name=$1 fleet=$2
  mkdir -p "$work/$name"
  ln -sf "$build/mavik" "$work/$name/mavik"
  printf '%s\nwait=%s true\n' "$fleet" "$pattern" >"$work/$name/mavik.cfg"
  (cd "$work/$name" && timeout "$seconds" ./mavik </dev/null 2>/dev/null |
    "$build/fire_offsets" >"$work/$name.offsets" 2>/dev/null) &
}
member lone ""
member one "fleet=etcd://$endpoints/bench-one"
for m in 1 2 3; do member "three-$m" "fleet=etcd://$endpoints/bench-three"; done
wait
for name in lone one three-1 three-2 three-3; do
  echo "== first event line of a window, $name: $(cat "$work/$name.offsets")"
done
