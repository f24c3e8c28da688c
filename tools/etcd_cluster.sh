#!/usr/bin/env bash
# Starts, stops and restarts a test etcd cluster on loopback addresses, for
# the fleet's end-to-end tests and benchmarks, and by hand:
#   etcd_cluster.sh start DIR CLIENT_PORT PEER_PORT [CLIENT_PORT PEER_PORT...]
#       one member per pair of ports on 127.0.0.1, data and logs in DIR;
#       waits until the cluster answers and prints its members as the fleet
#       key writes them (127.0.0.1:P1,127.0.0.1:P2,...)
#   etcd_cluster.sh kill DIR N       SIGKILL member N (from 1)
#   etcd_cluster.sh restart DIR N    start member N again on its data
#   etcd_cluster.sh follower DIR     print the number of a member that is not
#                                    the leader (killing it needs no election)
#   etcd_cluster.sh stop DIR         SIGKILL every member
# With ETCD_DATA_ROOT set the members keep their data there (a tmpfs such as
# /dev/shm spares them the disk's flushes on a busy machine), else in DIR.
# With ETCD_TLS_DIR set (holding ca.pem, server.pem, server-key.pem) the
# members speak TLS to clients and ask for their certificates.
# Never another address than 127.0.0.1.
set -euo pipefail

command=${1:?start, kill, restart or stop}
dir=${2:?the directory of the cluster}

member_command() {
  local n=$1
  # shellcheck disable=SC1090
  . "$dir/member-$n.env"
  local scheme=http tls=()
  if [ -n "${ETCD_TLS_DIR:-}" ]; then
    scheme=https
    tls=(--cert-file "$ETCD_TLS_DIR/server.pem" --key-file "$ETCD_TLS_DIR/server-key.pem"
         --trusted-ca-file "$ETCD_TLS_DIR/ca.pem" --client-cert-auth)
  fi
  echo "$scheme" >"$dir/scheme"
  setsid etcd --name "m$n" --data-dir "${ETCD_DATA_ROOT:-$dir}/m$n.data" \
    --listen-client-urls "$scheme://127.0.0.1:$client" \
    --advertise-client-urls "$scheme://127.0.0.1:$client" \
    --listen-peer-urls "http://127.0.0.1:$peer" \
    --initial-advertise-peer-urls "http://127.0.0.1:$peer" \
    --initial-cluster "$(cat "$dir/initial-cluster")" \
    --initial-cluster-token "mavik-test-$$" --initial-cluster-state new \
    --heartbeat-interval 100 --election-timeout 1000 \
    "${tls[@]}" >>"$dir/m$n.log" 2>&1 </dev/null &
  echo $! >"$dir/member-$n.pid"
}

# The status of the member on a client port, as etcd's gateway gives it.
status() {
  local client=$1 scheme tls=()
  scheme=$(cat "$dir/scheme")
  if [ "$scheme" = https ]; then
    tls=(--cacert "$ETCD_TLS_DIR/ca.pem" --cert "$ETCD_TLS_DIR/client.pem"
         --key "$ETCD_TLS_DIR/client-key.pem")
  fi
  curl -s --noproxy '*' -m 2 "${tls[@]}" -X POST -d '{}' \
    "$scheme://127.0.0.1:$client/v3/maintenance/status"
}

answers() {
  local client=$1 scheme
  scheme=$(cat "$dir/scheme")
  local tls=()
  if [ "$scheme" = https ]; then
    tls=(--cacert "$ETCD_TLS_DIR/ca.pem" --cert "$ETCD_TLS_DIR/client.pem"
         --key "$ETCD_TLS_DIR/client-key.pem")
  fi
  curl -s --noproxy '*' -m 1 "${tls[@]}" -X POST -d '{"key":"AA=="}' \
    "$scheme://127.0.0.1:$client/v3/kv/range" | grep -q '"header"'
}

wait_answering() {
  local client=$1
  for _ in $(seq 1 200); do
    answers "$client" && return 0
    sleep 0.1
  done
  echo "etcd on 127.0.0.1:$client does not answer; its log:" >&2
  tail -n 20 "$dir"/m*.log >&2
  return 1
}

case $command in
  start)
    shift 2
    mkdir -p "$dir"
    n=0 cluster="" endpoints=""
    while [ $# -ge 2 ]; do
      n=$((n + 1))
      printf 'client=%s\npeer=%s\n' "$1" "$2" >"$dir/member-$n.env"
      cluster+="${cluster:+,}m$n=http://127.0.0.1:$2"
      endpoints+="${endpoints:+,}127.0.0.1:$1"
      shift 2
    done
    echo "$cluster" >"$dir/initial-cluster"
    for i in $(seq 1 "$n"); do member_command "$i"; done
    for i in $(seq 1 "$n"); do
      # shellcheck disable=SC1090
      . "$dir/member-$i.env"
      wait_answering "$client"
    done
    echo "$endpoints"
    ;;
  kill)
    n=${3:?member number}
    kill -KILL "$(cat "$dir/member-$n.pid")" 2>/dev/null || true
    ;;
  restart)
    n=${3:?member number}
    member_command "$n"
    # shellcheck disable=SC1090
    . "$dir/member-$n.env"
    wait_answering "$client"
    ;;
  follower)
    for env in "$dir"/member-*.env; do
      n=${env##*/member-}
      n=${n%.env}
      # shellcheck disable=SC1090
      . "$env"
      reply=$(status "$client") || continue
      own=$(printf '%s' "$reply" | sed -n 's/.*"member_id":"\([0-9]*\)".*/\1/p')
      leader=$(printf '%s' "$reply" | sed -n 's/.*"leader":"\([0-9]*\)".*/\1/p')
      if [ -n "$own" ] && [ -n "$leader" ] && [ "$own" != "$leader" ]; then
        echo "$n"
        exit 0
      fi
    done
    echo "no follower answers" >&2
    exit 1
    ;;
  stop)
    for pid_file in "$dir"/member-*.pid; do
      [ -f "$pid_file" ] && kill -KILL "$(cat "$pid_file")" 2>/dev/null || true
    done
    ;;
  *)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
