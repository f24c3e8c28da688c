#!/usr/bin/env bash
# Builds examples/Dockerfile with podman and runs the waiter as process 1 of a
# container: it is process 1 as a numeric user, reaps its orphans within a
# second, writes its list on SIGUSR1, lives on past SIGQUIT, reloads on
# SIGUSR2, and ends on podman stop through its shutdown sequence with 255.
# A second container takes its configuration from a folder mounted the way
# a Kubernetes ConfigMap is (a "..data" link), reloads when the link is
# swapped, and its health check fails while the waiter is stopped.
# Then the Debian package is installed into a container whose process 1 is
# systemd: the shipped example runs under the unit as the mavik user, a
# second setup's commands reach the network, systemctl reload fails for a
# configuration it cannot take and takes a good one, then the commands run
# as root with root.conf; a setup that stops at its start fails systemctl
# start and leaves its fatal line in journalctl -p err as text; a killed
# waiter is restarted, and so is one whose loop is stopped (the watchdog);
# the stop goes through the shutdown sequence, and removal and purge leave
# the mavik user in place.
#
# No image registry is needed: the base is made from Debian's packages with
# debootstrap (the mirror apt uses here) and podman import, and cached in
# $MAVIK_CI_CACHE (default /var/cache/mavik-ci), so only the first run pays.
#
# Usage: tools/container_test.sh [path/to/mavik_VERSION_ARCH.deb]
# Exit code 0 when every check held, 1 when one did not, 77 when podman
# cannot run here (the reason is said).
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
cache=${MAVIK_CI_CACHE:-/var/cache/mavik-ci}
base=localhost/mavik-ci-base:latest
tag=mavik-ci-$$
work=$(mktemp -d)
containers=()
cleanup() {
  for c in "${containers[@]}"; do podman rm -f -t 0 "$c" >/dev/null 2>&1 || true; done
  podman rmi -f "localhost/$tag" "localhost/$tag-systemd" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

skip() {
  echo "container test skipped: $1"
  ((${#problems[@]} == 0)) || finish
  exit 77
}
fail() {
  echo "container test: $1" >&2
  exit 1
}
# A finding that does not stop the checks after it; the exit code is 1.
problems=()
problem() {
  echo "container test: $1" >&2
  problems+=("$1")
}
finish() {
  if ((${#problems[@]})); then
    echo "container test: ${#problems[@]} check(s) failed" >&2
    exit 1
  fi
  exit 0
}

[ "$(id -u)" -eq 0 ] || skip "debootstrap and podman with runc need root"
command -v podman >/dev/null || skip "podman is not installed"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
command -v runc >/dev/null || skip "runc is not installed"

# crun cannot set limits in some virtual machines; runc starts once podman
# asks for no default limits. A file of our own, so the machine's is untouched.
export CONTAINERS_CONF="$work/containers.conf"
cat >"$CONTAINERS_CONF" <<'EOF'
[containers]
default_ulimits = []
[engine]
runtime = "runc"
EOF
podman info >/dev/null 2>&1 || skip "podman info fails here: $(podman info 2>&1 | tail -n 1)"

# The base image: Debian's minimal system from the mirror apt uses, the
# suite this machine runs.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=$(grep -rhoE '^(URIs:|deb)[[:space:]]+https?://[^[:space:]]+/debian/?([[:space:]]|$)' \
  /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null | awk '{print $2; exit}' || true)
mirror=${mirror:-http://deb.debian.org/debian}
tarball="$cache/debian-$suite-minbase.tar"
mkdir -p "$cache"
if [ ! -s "$tarball" ]; then
  echo "making the base from $mirror ($suite), once: $tarball"
  root="$cache/rootfs.$$"
  rm -rf "$root"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; rm -rf "$root"; fail "debootstrap failed"; }
  rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*_Packages
  tar -C "$root" -cf "$tarball.part" .
  mv "$tarball.part" "$tarball"
  rm -rf "$root"
fi
if ! podman image exists "$base"; then
  podman import "$tarball" "$base" >/dev/null 2>&1
fi
podman run --rm --pull=never "$base" true >"$work/try.log" 2>&1 ||
  skip "podman cannot start a container here: $(tail -n 1 "$work/try.log")"

# Waits up to $2 seconds for the container's log to hold a line matching $1.
wait_for_log() {
  local pattern=$1 limit=$2 container=$3
  for _ in $(seq $((limit * 5))); do
    podman logs "$container" 2>&1 | grep -q -- "$pattern" && return 0
    sleep 0.2
  done
  podman logs "$container" 2>&1 | tail -n 30 >&2
  return 1
}

echo "== the container recipe: build"
podman build -q --pull=never --format docker --build-arg BASE="$base" --build-arg RUNTIME_BASE="$base" \
  -f examples/Dockerfile -t "localhost/$tag" . >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; fail "podman build of examples/Dockerfile failed"; }
echo "built examples/Dockerfile on $base"

# Every tenth second a command leaves an orphan behind that ends two seconds
# later: a child of process 1 that only the waiter can reap.
cat >"$work/mavik.cfg" <<'CFG'
logfile=
command=echo container test started
bye.command=echo bye command ran
wait=??-???-????, ??:??:?0.0? (sleep 2; echo orphan >>/tmp/orphans) &
wait=??-???-????, ??:??:?5.0? (sleep 2; echo orphan >>/tmp/orphans) &
CFG
chmod 644 "$work/mavik.cfg"
name=$tag-run
containers+=("$name")
podman run -d --name "$name" --no-healthcheck -v "$work/mavik.cfg:/etc/mavik/mavik.cfg:ro" \
  "localhost/$tag" >/dev/null
wait_for_log ':+ BEGIN {Main}' 60 "$name" || fail "the waiter did not start in the container"

cmdline=$(podman exec "$name" cat /proc/1/cmdline | tr '\0' ' ')
[ "$cmdline" = "/usr/lib/mavik/mavik " ] || fail "process 1 is '$cmdline', not the waiter"
echo "the waiter is process 1"
image_user=$(podman inspect -f '{{.Config.User}}' "localhost/$tag")
[[ "$image_user" =~ ^[0-9]+(:[0-9]+)?$ ]] || problem "the image's user is '$image_user', not a number"
[ "$(podman exec "$name" id -u)" != 0 ] || problem "the waiter runs as root in the container"
echo "the image's user is $image_user"
image_held=1
[ -n "$(podman inspect -f '{{index .Config.Labels "org.opencontainers.image.title"}}' "localhost/$tag")" ] ||
  { problem "the image has no OCI title label"; image_held=0; }
podman image inspect -f '{{.HealthCheck}}' "localhost/$tag" | grep -q 'mavik-config health' ||
  { problem "the image has no health check"; image_held=0; }
# The base here does none of Debian's image clean-up: the recipe's own must.
left=$(podman run --rm --no-healthcheck --entrypoint /bin/sh "localhost/$tag" -c \
  'find /var/cache/apt /var/lib/apt/lists -type f ! -name lock 2>/dev/null | wc -l')
[ "$left" = 0 ] || { problem "the image keeps $left files of apt's lists and caches"; image_held=0; }
((image_held == 0)) || echo "the image has its labels and health check, and no apt lists or caches"

# Zombies whose parent is process 1, looked for every tenth of a second for a
# minute from inside the container; none may be seen for more than a second.
echo "counting zombies for a minute"
podman exec "$name" sh -c '
  end=$(($(date +%s) + 60))
  while [ "$(date +%s)" -lt "$end" ]; do
    grep -s -e "^State:" -e "^PPid:" /proc/[0-9]*/status | awk -v t="$(date +%s.%N)" "
      { split(\$0, part, \"/\"); pid = part[3] }
      /:State:[ \t]+Z/ { zombie[pid] = 1 }
      /:PPid:[ \t]+1\$/ { orphan[pid] = 1 }
      END { for (pid in zombie) if (pid in orphan) print t, pid }"
    sleep 0.1
  done' >"$work/zombies.txt"
orphans=$(podman exec "$name" sh -c 'cat /tmp/orphans 2>/dev/null' | grep -c orphan || true)
((orphans >= 5)) || fail "only $orphans orphans ended in a minute; the test made none to reap"
longest=$(awk '!($2 in first) { first[$2] = $1 } { last[$2] = $1 }
  END { m = 0; for (p in first) if (last[p] - first[p] > m) m = last[p] - first[p]; printf "%.1f", m }' \
  "$work/zombies.txt")
seen=$(awk '{print $2}' "$work/zombies.txt" | sort -u | wc -l)
if awk -v m="$longest" 'BEGIN { exit !(m > 1.0) }'; then
  problem "$orphans orphans ended; $seen zombies seen, one for ${longest} s (more than a second)"
else
  echo "$orphans orphans ended; $seen seen as zombies, none for more than a second (longest ${longest} s)"
fi

podman logs "$name" 2>&1 | grep -q 'Command with all atributes' &&
  fail "the list was written before it was asked for"
podman kill -s USR1 "$name" >/dev/null
wait_for_log 'Command with all atributes' 30 "$name" || fail "no list in podman logs after SIGUSR1"
echo "podman kill -s USR1 gave the list in podman logs"

# Process 1 gets only the signals it handles: SIGQUIT, which ends a waiter
# elsewhere, does nothing here; SIGUSR2 reads the configuration again (its
# "< reload" line on standard output, the log file here). The second list
# shows it lived on past them.
podman kill -s QUIT "$name" >/dev/null
podman kill -s USR2 "$name" >/dev/null
wait_for_log '< reload ' 30 "$name" || problem "no reload line in podman logs after SIGUSR2"
podman kill -s USR1 "$name" >/dev/null
for _ in $(seq 150); do
  (($(podman logs "$name" 2>&1 | grep -c 'Command with all atributes') >= 2)) && break
  sleep 0.2
done
if [ "$(podman inspect -f '{{.State.Running}}' "$name")" = true ] &&
  (($(podman logs "$name" 2>&1 | grep -c 'Command with all atributes') >= 2)); then
  echo "SIGQUIT does nothing to the waiter as process 1, SIGUSR2 reloads it"
else
  problem "SIGQUIT or SIGUSR2 ended the waiter as process 1 (exit $(podman inspect -f '{{.State.ExitCode}}' "$name"))"
fi

start=$(date +%s.%N)
podman stop -t 15 "$name" >/dev/null
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
code=$(podman inspect -f '{{.State.ExitCode}}' "$name")
podman logs "$name" >"$work/run.log" 2>&1
[ "$code" = 255 ] || { tail -n 20 "$work/run.log"; fail "podman stop ended the waiter with $code, not 255"; }
for line in '- END   {Main}' 'bye command ran' '- Normal shutdown'; do
  grep -qF -- "$line" "$work/run.log" ||
    { tail -n 20 "$work/run.log"; fail "no '$line' in the log after podman stop"; }
done
echo "podman stop ended it through its shutdown sequence with 255 in ${took} s"

# A configuration folder as a ConfigMap volume is: the file a link through
# "..data" to a folder of the version, which an update swaps at once.
conf="$work/conf"
mkdir -p "$conf/..v1"
cat >"$conf/..v1/mavik.cfg" <<'CFG'
logfile=
metrics=127.0.0.1:9184
wait=??-???-????, ??:??:?0.0? echo first version runs
CFG
ln -s ..v1 "$conf/..data"
ln -s ..data/mavik.cfg "$conf/mavik.cfg"
chmod -R a+rX "$conf"
name=$tag-folder
containers+=("$name")
podman run -d --name "$name" -v "$conf:/etc/mavik/conf:ro" "localhost/$tag" >/dev/null
wait_for_log 'first version runs' 60 "$name" ||
  fail "the waiter did not run the configuration of a folder mounted at /etc/mavik/conf"
mkdir -p "$conf/..v2"
sed 's/first version/second version/' "$conf/..v1/mavik.cfg" >"$conf/..v2/mavik.cfg"
chmod -R a+rX "$conf"
ln -s ..v2 "$conf/..data.new" && mv -T "$conf/..data.new" "$conf/..data"
if wait_for_log 'second version runs' 60 "$name"; then
  echo "a folder mounted at /etc/mavik/conf is read, and read again when its ..data link is swapped"
else
  problem "the swap of the mounted folder's ..data link did not reload the waiter"
fi
healthy=0
for _ in $(seq 30); do
  podman healthcheck run "$name" >/dev/null 2>&1 && { healthy=1; break; }
  sleep 1
done
((healthy)) || problem "the health check did not pass for a waiter that serves /healthz"
podman kill -s STOP "$name" >/dev/null
if podman healthcheck run "$name" >/dev/null 2>&1; then
  problem "the health check passed while the waiter was stopped"
else
  echo "the health check passes, and fails while the waiter is stopped (SIGSTOP)"
fi
podman kill -s CONT "$name" >/dev/null
podman rm -f -t 5 "$name" >/dev/null 2>&1 || true

[ -n "$deb" ] || { echo "no package given: the run under systemd is left out"; finish; }
[ -f "$deb" ] || fail "no package $deb"

# systemd as process 1, from the same base; kept between runs.
# The tag names what the image holds, so a cached image without it is not
# taken: systemd, and the libraries the metrics server is built on, which
# and the fleet's client are built on, which the package depends on.
systemd_image=localhost/mavik-ci-systemd:with-metrics-and-fleet-libraries
if ! podman image exists "$systemd_image"; then
  mkdir "$work/systemd"
  cat >"$work/systemd/Containerfile" <<CONTAINERFILE
FROM $base
RUN apt-get update -qq \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends systemd systemd-sysv adduser \
    libprometheus-cpp-pull1.0 libcurl4 >/dev/null \
 && rm -rf /var/lib/apt/lists/*
CONTAINERFILE
  podman build -q --pull=never -t "$systemd_image" "$work/systemd" >"$work/systemd.log" 2>&1 ||
    { tail -n 30 "$work/systemd.log"; fail "the systemd image did not build"; }
fi

echo "== the package under systemd: install, two setups, the root drop-in, stop, remove"
box=$tag-systemd
containers+=("$box")
podman run -d --name "$box" --systemd=always "$systemd_image" /lib/systemd/systemd >/dev/null
in_box() { podman exec "$box" sh -c "$1" </dev/null; }
# Waits up to $2 seconds for a shell test inside the systemd container.
wait_in_box() {
  for _ in $(seq $(($2 * 5))); do
    in_box "$1" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
wait_in_box 'systemctl is-system-running | grep -qE "^(running|degraded)$"' 60 ||
  skip "systemd does not come up in a container here: $(in_box 'systemctl is-system-running' 2>&1)"
podman cp "$deb" "$box:/mnt/mavik.deb"
in_box 'dpkg -i /mnt/mavik.deb' >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
in_box 'getent passwd mavik' >/dev/null || fail "the package made no mavik user"
in_box 'test -f /usr/lib/systemd/system/mavik@.service' || fail "no unit in /usr/lib/systemd/system"

# The steps the README gives, on the shipped example, and a second setup
# whose commands say who they are and reach the network.
in_box 'mkdir -p /etc/mavik && ln -s /usr/bin/mavik /etc/mavik/demo &&
  cp /usr/share/doc/mavik/demo.cfg /etc/mavik/demo.cfg && systemctl enable --now mavik@demo' \
  >/dev/null 2>&1 || fail "mavik@demo did not start"
podman exec -i "$box" sh -c 'ln -s /usr/bin/mavik /etc/mavik/probe && cat >/etc/mavik/probe.cfg' <<'CFG'
logfile=probe.log
command=id -un >probe.who
wait=??-???-????, ??:??:?0.0? perl -MIO::Socket::INET -e "IO::Socket::INET->new(PeerAddr => q(deb.debian.org:80), Timeout => 10) or exit 1" && echo reached >probe.net
CFG
in_box 'systemctl start mavik@probe' || fail "mavik@probe did not start"
wait_in_box 'journalctl -u mavik@demo | grep -q "Tick from Mavik"' 60 ||
  { in_box 'journalctl -u mavik@demo | tail -n 20'; fail "the example's command did not run under systemd"; }
wait_in_box 'grep -q "ret: (Ex=  0;Er=  0)" /var/log/mavik/demo.log' 30 ||
  fail "the example logged no command result in /var/log/mavik/demo.log"
echo "mavik@demo ran the example's command; its log is /var/log/mavik/demo.log"
user=$(in_box 'ps -o user= -p "$(systemctl show -p MainPID --value mavik@demo)" 2>/dev/null ||
  stat -c %U /proc/"$(systemctl show -p MainPID --value mavik@demo)"')
[ "$user" = mavik ] || fail "mavik@demo runs as '$user', not mavik"
wait_in_box 'test -s /var/log/mavik/probe.net' 60 ||
  { in_box 'tail -n 8 /var/log/mavik/probe.log'; fail "a command under the unit could not reach the network"; }
[ "$(in_box 'cat /var/log/mavik/probe.who')" = mavik ] || fail "the probe's command did not run as mavik"
echo "commands run as mavik, reach the network and write /var/log/mavik"

# systemctl reload: refused for a configuration mavik-config finds an error
# in (here one the mavik user cannot read), and the running one stays; a
# good one is taken, and the new record fires. The reload line needs nothing
# the package does not depend on (the minimal base has no procps).
in_box 'chmod 000 /etc/mavik/probe.cfg'
if in_box 'systemctl reload mavik@probe' >/dev/null 2>&1; then
  problem "systemctl reload succeeded for a configuration the waiter cannot read"
else
  echo "systemctl reload fails for a configuration the waiter cannot read"
fi
in_box 'chmod 644 /etc/mavik/probe.cfg &&
  echo "wait=??-???-????, ??:??:?0.0? touch /var/log/mavik/probe.reloaded" >>/etc/mavik/probe.cfg'
if in_box 'systemctl reload mavik@probe' >"$work/reload.log" 2>&1 &&
  wait_in_box 'test -e /var/log/mavik/probe.reloaded' 30; then
  echo "systemctl reload takes a good configuration and the waiter runs its new record"
else
  cat "$work/reload.log" >&2
  problem "systemctl reload of a good configuration failed or was not taken"
fi
[ "$(in_box 'systemctl is-active mavik@probe')" = active ] || problem "mavik@probe is not active after the reloads"

# A setup that stops at its start (its main configuration a folder: exit
# 166) fails systemctl start, and its fatal lines are in the journal as
# text at priority err.
in_box 'ln -s /usr/bin/mavik /etc/mavik/broken && mkdir -p /etc/mavik/broken.cfg'
started=0
in_box 'timeout 60 systemctl start mavik@broken' >/dev/null 2>&1 || started=$?
case $started in
  0) problem "systemctl start succeeded for a setup that stops at its start" ;;
  124) problem "systemctl start of a setup that stops at its start did not end in a minute" ;;
  *) echo "systemctl start fails for a setup that stops at its start" ;;
esac
if wait_in_box 'journalctl -p err -u mavik@broken -o cat | grep -q "^Program terminated$"' 30; then
  echo "journalctl -p err shows the fatal stop's line as text"
else
  in_box 'journalctl -u mavik@broken --no-pager | tail -n 10' >&2
  problem "journalctl -p err -u mavik@broken does not show 'Program terminated' as text"
fi
in_box 'journalctl -u mavik@broken --no-pager | grep -q "blob data"' &&
  problem "the journal keeps a line of mavik@broken as binary"
in_box 'systemctl stop mavik@broken; systemctl reset-failed mavik@broken' >/dev/null 2>&1 || true

# Restarts: kill -9 of the waiter, and a loop that stops telling the
# watchdog (SIGSTOP), with the watchdog made short for the test.
main_pid() { in_box "systemctl show -p MainPID --value mavik@$1"; }
wait_new_pid() {
  local unit=$1 old=$2
  for _ in $(seq $(($3 * 5))); do
    local now
    now=$(main_pid "$unit")
    [ -n "$now" ] && [ "$now" != 0 ] && [ "$now" != "$old" ] &&
      [ "$(in_box "systemctl is-active mavik@$unit")" = active ] && return 0
    sleep 0.2
  done
  return 1
}
old=$(main_pid demo)
in_box "kill -9 $old"
if wait_new_pid demo "$old" 30; then
  echo "mavik@demo came back after kill -9 (Restart=on-failure)"
else
  problem "mavik@demo was not restarted after kill -9 of its waiter"
fi
in_box 'mkdir -p /etc/systemd/system/mavik@demo.service.d &&
  printf "[Service]\nWatchdogSec=3s\n" >/etc/systemd/system/mavik@demo.service.d/watchdog.conf &&
  systemctl daemon-reload && systemctl restart mavik@demo'
old=$(main_pid demo)
sleep 8
if [ "$(main_pid demo)" != "$old" ]; then
  problem "mavik@demo was restarted with a 3 s watchdog though its loop ran"
else
  echo "a running loop keeps a 3 s watchdog content"
fi
in_box "kill -STOP $old"
if wait_new_pid demo "$old" 40; then
  echo "a stopped loop is restarted by the watchdog"
else
  problem "mavik@demo was not restarted when its loop was stopped (watchdog)"
fi
in_box 'rm -r /etc/systemd/system/mavik@demo.service.d && systemctl daemon-reload'
# A command longer than the watchdog's interval is no stuck loop.
in_box 'ln -s /usr/bin/mavik /etc/mavik/long &&
  printf "logfile=long.log\nwait=??-???-????, ??:??:?0.0? sleep 7\n" >/etc/mavik/long.cfg &&
  mkdir -p /etc/systemd/system/mavik@long.service.d &&
  printf "[Service]\nWatchdogSec=3s\n" >/etc/systemd/system/mavik@long.service.d/watchdog.conf &&
  systemctl daemon-reload && systemctl start mavik@long'
old=$(main_pid long)
if wait_in_box 'test "$(grep -c "ret: (Ex=  0" /var/log/mavik/long.log)" -ge 2' 60 &&
  [ "$(main_pid long)" = "$old" ]; then
  echo "commands of 7 s run under a 3 s watchdog without a restart"
else
  problem "a command longer than the watchdog's interval restarted mavik@long"
fi
in_box 'systemctl stop mavik@long; rm -r /etc/systemd/system/mavik@long.service.d; systemctl daemon-reload'

exposure=$(in_box 'systemd-analyze security --no-pager mavik@demo.service' | tail -n 1)
echo "systemd-analyze security on the running unit: ${exposure#→ }"

in_box 'mkdir -p /etc/systemd/system/mavik@probe.service.d &&
  cp /usr/share/doc/mavik/root.conf /etc/systemd/system/mavik@probe.service.d/ &&
  rm -f /var/log/mavik/probe.who && systemctl daemon-reload && systemctl restart mavik@probe'
wait_in_box 'test -s /var/log/mavik/probe.who' 30 || fail "mavik@probe did not come back with root.conf"
[ "$(in_box 'cat /var/log/mavik/probe.who')" = root ] || fail "root.conf did not make the commands root"
echo "root.conf makes a setup's commands root"

in_box 'systemctl stop mavik@demo mavik@probe'
in_box 'grep -q -- "- Normal shutdown" /var/log/mavik/demo.log' ||
  { in_box 'tail -n 5 /var/log/mavik/demo.log; journalctl -u mavik@demo | tail -n 10'
    fail "systemctl stop did not end mavik@demo through its shutdown sequence"; }
result=$(in_box 'systemctl show -p Result --value mavik@demo')
[ "$result" = success ] || fail "systemctl stop left mavik@demo as '$result'"
echo "systemctl stop ended mavik@demo through its shutdown sequence (exit 255 counted a success)"

in_box 'dpkg -r mavik && dpkg -P mavik' >/dev/null 2>&1 || fail "dpkg -r / -P failed"
in_box 'test ! -e /usr/bin/mavik && test ! -e /usr/share/doc/mavik' || fail "dpkg -r left files behind"
in_box 'getent passwd mavik' >/dev/null || fail "removing the package removed the mavik user"
echo "package removed and purged; the mavik user stays, as Debian's policy says"
finish
