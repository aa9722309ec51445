#!/usr/bin/env bash
# A quick preset and the test strike, with the sound captured by the disk
# driver; driven as a user would with xdotool on an X display of its
# own; each case ends with 記住目前狀態 and a look at 設定.ini.
# ctest: run alone
set -euo pipefail
prog=${1:?usage: panel2_sound.sh path/to/miravel}
here=$(cd "$(dirname "$0")" && pwd)
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1376x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
read -r display <"$fifo"
DISPLAY=:$display python3 "$here/panel2_ui.py" "$prog" sound
