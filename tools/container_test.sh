#!/usr/bin/env bash
# Builds examples/Dockerfile with podman and runs the waiter as process 1 of a
# container: it is process 1, reaps its orphans within a second, writes its
# list on SIGUSR1 and ends on podman stop through its shutdown sequence with
# 255. Then the Debian package is installed into a container whose process 1
# is systemd, and a setup runs under the shipped unit as the mavik user.
#
# No image registry is needed: the base is made from Debian's packages with
# debootstrap (the mirror apt uses here) and podman import, and cached in
# $MAVIK_CI_CACHE (default /var/cache/mavik-ci), so only the first run pays.
#
# Usage: tools/container_test.sh [path/to/mavik_VERSION_ARCH.deb]
# Exit code 0 when every check held or when podman cannot run here (said so).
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
  exit 0
}
fail() {
  echo "container test: $1" >&2
  exit 1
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
  podman import "$tarball" "$base" >/dev/null
fi
