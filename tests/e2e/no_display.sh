#!/usr/bin/env bash
# Started where there is no display to open a window on, the program says so
# and ends at once, instead of running unseen in a window nobody can show.
set -euo pipefail
bin="$(realpath "$1")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
  timeout 30 "$bin" --size 640x360 >out.txt 2>err.txt || status=$?
[ "$status" -ne 124 ] || { echo "no_display.sh: still running after 30 s without a display" >&2; exit 1; }
grep -q '^miravel: SDL video: ' err.txt || { cat err.txt >&2; echo "no_display.sh: no message about the display" >&2; exit 1; }
exit 0
