#!/usr/bin/env bash
# Started where there is no display to open a window on, the program says so
# and ends at once, instead of running unseen in a window nobody can show; a
# screenshot run still draws off screen and writes its picture.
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
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
  timeout 120 "$bin" --shot shot.png --size 640x360 >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || { echo "no_display.sh: --shot without a display exited with $status" >&2; exit 1; }
[ -s shot.png ] || { echo "no_display.sh: --shot without a display wrote no picture" >&2; exit 1; }
exit 0
