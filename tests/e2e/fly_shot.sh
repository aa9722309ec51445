#!/usr/bin/env bash
# Flying characters in screenshot mode: the same --fly option gives the same
# picture byte for byte, and the characters change the picture.
set -euo pipefail
bin="$(realpath "$1")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fail() { echo "fly_shot.sh: $*" >&2; exit 1; }

shoot() {
  local out="$1"; shift
  local status=0
  timeout 120 "$bin" --shot "$out" --seed 1 --size 640x360 --p 0.4 "$@" || status=$?
  [ "$status" -eq 0 ] || fail "--shot $out $* exited with $status"
  [ -s "$out" ] || fail "$out not written"
}

shoot a.png --fly 1,1,40,1,2
shoot b.png --fly 1,1,40,1,2
shoot plain.png
cmp -s a.png b.png || fail "two runs of --fly 1,1,40,1,2 gave different pictures"
cmp -s a.png plain.png && fail "--fly 1,1,40,1,2 left the picture unchanged"
exit 0
