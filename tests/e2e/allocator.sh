#!/usr/bin/env bash
# The running program's memory comes from jemalloc with its background
# thread, which gives freed pages back to the system: no thread of the
# program's own ever holds the allocator's locks for long to do so.
set -euo pipefail
bin="$(realpath "$1")"
if [ "${MIRAVEL_EXPECT_JEMALLOC:-1}" != 1 ]; then
  echo "allocator.sh: this build does not use jemalloc"
  exit 77
fi
tmp="$(mktemp -d)"
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp"
SDL_AUDIODRIVER=dummy "$bin" --size 640x360 >out.txt 2>err.txt &
pid=$!
found=
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || { cat err.txt >&2; echo "allocator.sh: the program ended early" >&2; exit 1; }
  if grep -qx 'jemalloc_bg_thd' /proc/"$pid"/task/*/comm 2>/dev/null; then found=1; break; fi
  sleep 0.1
done
[ -n "$found" ] || { echo "allocator.sh: no jemalloc background thread in the running program" >&2; exit 1; }
grep -q 'libjemalloc' /proc/"$pid"/maps || { echo "allocator.sh: jemalloc is not mapped" >&2; exit 1; }
echo "allocator.sh: jemalloc with its background thread"
