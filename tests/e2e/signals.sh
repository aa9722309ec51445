#!/usr/bin/env bash
# Signals from outside, and an X server whose socket file is out of sight.
# - Started under nohup, the program keeps the hang-up ignored: a SIGHUP
#   leaves it running (its sound goes on); SIGTERM then ends it with status 0
#   and its private folder removed. So does the file chooser's helper, with
#   its dialog open.
# - A SIGSEGV sent by another process ends the program as a crash, whether
#   the X server's socket file can be seen or not (a private /tmp, a
#   container: only the abstract socket is left). It never passes for a lost
#   X server (status 1, "X connection ... broken").
# - With the socket file out of sight, the X server going away still ends
#   the program with status 1.
# ctest: run alone
set -euo pipefail
prog=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
xpid=
hidden=
cleanup() {
  [ -z "$xpid" ] || kill -KILL "$xpid" 2>/dev/null || true
  [ -z "$hidden" ] || rm -f "$hidden"
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/out.raw \
  MESA_SHADER_CACHE_DISABLE=true LIBGL_ALWAYS_SOFTWARE=1
mkdir "$TMPDIR"
cd "$work"
script=signals.sh
source "$here/endings.bash"
# The program reads its settings beside itself: an ambience keeps the sound
# going from the start.
cp "$prog" "$work/miravel"
printf '[背景音樂]\r\nenabled=1\r\nambience=粉紅噪音\r\nambience_volume=5\r\n' > "$work/設定.ini"
ulimit -c 0  # the crashes below leave no core file

# The server's socket file goes out of sight; the abstract socket stays.
hide_socket() {
  hidden=/tmp/.X11-unix/.X$number-hidden-$$
  mv "/tmp/.X11-unix/X$number" "$hidden"
  ! [ -e "/tmp/.X11-unix/X$number" ] || fail "the socket file is still there"
}

show_socket() {
  mv "$hidden" "/tmp/.X11-unix/X$number"
  hidden=
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# Waits until process $1 shows its window and its sound runs.
wait_running() {
  window=
  for _ in $(seq 1200); do
    if [ "$(size_of out.raw)" -gt 0 ]; then
      window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 || true)
      [ -n "$window" ] && return 0
    fi
    kill -0 "$1" 2>/dev/null || fail "$2: the program ended early"
    sleep 0.1
  done
  fail "$2: no window with sound within 120 s"
}

run() {
  rm -f out.raw
  "$@" "$work/miravel" --size 640x360 --autostart </dev/null >out.txt 2>err.txt &
  pid=$!
}

start_x

# Under nohup a hang-up is ignored, before and after the window opened.
run nohup
wait_running $pid "nohup"
grep -q '^SigIgn:.*[13579bdf]$' /proc/$pid/status || fail "nohup: SIGHUP is no longer ignored"
kill -HUP $pid
# Still running: two more seconds of sound (48 kHz, 16-bit stereo) are written.
from=$(size_of out.raw)
for _ in $(seq 1200); do
  [ "$(size_of out.raw)" -ge $((from + 2 * 192000)) ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null || { wait $pid || true; fail "nohup: SIGHUP ended the program"; }
[ "$(size_of out.raw)" -ge $((from + 2 * 192000)) ] || fail "nohup: the sound stopped after SIGHUP"
xdotool search --onlyvisible --pid $pid >/dev/null 2>&1 || fail "nohup: the window went after SIGHUP"
kill -TERM $pid
wait_end $pid "nohup, then SIGTERM"
[ "$status" -eq 0 ] || fail "nohup, then SIGTERM: exit status $status, expected 0"
nothing_left "nohup, then SIGTERM"

# The file chooser's helper started under nohup keeps the hang-up ignored:
# with its dialog open, a SIGHUP and then a SIGTERM end it by the SIGTERM
# (pending signals are taken lowest first, so a taken hang-up would show).
nohup "$work/miravel" --choose-file picture </dev/null >out.txt 2>err.txt &
pid=$!
wait_dialog $pid "chooser under nohup"
kill -HUP $pid
kill -TERM $pid
wait_end $pid "chooser under nohup"
[ "$status" -eq $((128 + 15)) ] || fail "chooser under nohup: exit status $status, expected 143 (SIGTERM, not SIGHUP)"
nothing_left "chooser under nohup"

# SIGSEGV sent from outside: a crash, with the socket file in sight or not.
for sight in shown hidden; do
  [ $sight = shown ] || hide_socket
  run env
  wait_running $pid "SIGSEGV, socket file $sight"
  kill -SEGV $pid
  wait_end $pid "SIGSEGV, socket file $sight"
  [ "$status" -eq $((128 + 11)) ] || fail "SIGSEGV, socket file $sight: exit status $status, expected a crash (139)"
  ! grep -q 'broken' err.txt || fail "SIGSEGV, socket file $sight: taken for a lost X server"
  [ $sight = shown ] || show_socket
done
rm -rf "${TMPDIR:?}"/*  # a crash leaves its folder for the next start

# The X server going away with its socket file out of sight.
hide_socket
run env
wait_running $pid "X lost, socket file hidden"
stop_x
wait_end $pid "X lost, socket file hidden"
[ "$status" -eq 1 ] || fail "X lost, socket file hidden: exit status $status, expected 1"
grep -q 'broken' err.txt || fail "X lost, socket file hidden: no word of the broken connection"
nothing_left "X lost, socket file hidden"
echo "every signal ended the program as it should"
