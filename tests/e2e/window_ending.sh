#!/usr/bin/env bash
# The window leaves the screen as soon as the program ends, not only when
# the process is finally gone: on a machine whose cores are all busy, the
# last of an ending process's threads can take seconds to be torn down, and
# the X server shows the window until its connection closes with them. A
# preloaded shim holds the process at its very last step (_exit) for a few
# seconds; in that time the window must no longer be viewable. SIGTERM,
# SIGINT and SIGHUP end the program through the same loop's end as a
# window close.
# ctest: run alone
set -euo pipefail
prog=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
shim=${MIRAVEL_SLOW_END_SHIM:?the slow-end shim is built beside the tests}
work=$(mktemp -d)
xpid=
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  [ -z "$xpid" ] || kill -KILL "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
mkdir "$TMPDIR"
cd "$work"
script=window_ending.sh
source "$here/endings.bash"
start_x

map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }' || true; }

for sig in TERM INT HUP; do
  rm -f report.txt
  env --default-signal=INT LD_PRELOAD="$shim" MIRAVEL_SLOW_END=8 MIRAVEL_SLOW_END_REPORT="$work/report.txt" \
    "$prog" --size 640x360 --autostart >out.txt 2>err.txt &
  pid=$!
  wait_dialog $pid "SIG$sig"  # the program's window, found as the chooser's dialog is
  [ "$(map_state "$window")" = IsViewable ] || fail "SIG$sig: the window is not viewable before the signal"
  kill -$sig $pid
  wait_file report.txt $pid "SIG$sig: the program's last step"
  # The process is still there, held at its last step; its window is not.
  kill -0 $pid 2>/dev/null || fail "SIG$sig: the process ended too soon to look"
  state=$(map_state "$window")
  [ "$state" != IsViewable ] || fail "SIG$sig: the window is still on the screen while the process ends"
  wait_end $pid "SIG$sig"
  pid=
  [ "$status" -eq 0 ] || fail "SIG$sig: exit status $status, expected 0"
  nothing_left "SIG$sig"
done
echo "the window left the screen before the process's end, at every ending"
