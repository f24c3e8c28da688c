#!/usr/bin/env bash
# Runs an installed waiter on an installed example configuration, as a new
# user would: a setup link named after the configuration, ESC from standard
# input, and a look at the log and the exit code; then --version, and the
# bash completion installed beside the programs.
# Usage: tools/run_example.sh path/to/mavik path/to/demo.cfg
set -euo pipefail

binary=$1
config=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
name=$(basename "$config" .cfg)
cp "$config" "$dir/$name.cfg"
ln -s "$binary" "$dir/$name"
: >"$dir/$name.log"  # made beforehand: no creation retries at start

status=0
(cd "$dir" && printf '\033' | timeout 20 "./$name" >out.txt 2>err.txt) || status=$?
fail() {
  echo "run_example: $1" >&2
  cat "$dir/out.txt" "$dir/err.txt" "$dir/$name.log" >&2
  exit 1
}
((status == 0)) || fail "the waiter ended with $status, not 0, on ESC"
grep -q '^Mavik: done$' "$dir/out.txt" || fail "no 'Mavik: done' on standard output"
grep -q ':+ BEGIN {Main}' "$dir/$name.log" || fail "no begin line in the log"
grep -q ':- Normal shutdown' "$dir/$name.log" || fail "no closing line in the log"
# --version alone answers at once, without reading the configuration beside it.
version=$(cd "$dir" && "./$name" --version </dev/null) || fail "--version did not end with 0"
[ "$version" = "mavik 1.03" ] || fail "--version printed '$version'"
prefix=$(dirname "$(dirname "$binary")")
[ -f "$prefix/share/bash-completion/completions/mavik-config" ] ||
  fail "no bash completion of mavik-config in $prefix/share/bash-completion/completions"
echo "run_example: $binary ran $config and ended cleanly"
