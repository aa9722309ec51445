# Sourced by the scripts that end the program in various ways on an X server
# of their own (endings.sh, signals.sh). The caller sets `script` (its name
# for messages) and `xpid=` (the server's process, killed by its clean-up).
#   fail TEXT           says what went wrong, with the program's stderr, and ends
#   start_x / stop_x    a fresh Xvfb (DISPLAY and `number` exported / set)
#   wait_end PID WHAT   waits for the process to end (120 s at most), sets `status`
#   nothing_left WHAT   fails when anything is left in TMPDIR
#   wait_dialog PID WHAT  waits for the file chooser helper's dialog (60 s at most)
#   wait_file FILE PID WHAT  waits until FILE holds something (60 s at most),
#                       failing when process PID ends first

fail() {
  echo "$script: $*" >&2
  [ -f err.txt ] && cat err.txt >&2
  exit 1
}

start_x() {
  rm -f displayfd
  mkfifo displayfd
  Xvfb -displayfd 3 -screen 0 1376x768x24 -nolisten tcp -noreset 3>displayfd >/dev/null 2>&1 &
  xpid=$!
  read -r number <displayfd
  export DISPLAY=:$number
}

stop_x() {
  kill -KILL "$xpid"
  wait "$xpid" 2>/dev/null || true
  xpid=
}

wait_end() {
  for _ in $(seq 1200); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1"
    fail "$2: still running 120 s later"
  fi
  status=0
  wait "$1" || status=$?
}

nothing_left() {
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] || fail "$1: left in TMPDIR: $left"
}

wait_dialog() {
  window=
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && return 0
    kill -0 "$1" 2>/dev/null || fail "$2: the helper ended early"
    sleep 0.1
  done
  fail "$2: no dialog within 60 s"
}

wait_file() {
  for _ in $(seq 600); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || fail "$3: process $2 ended before anything was in $1"
    sleep 0.1
  done
  fail "$3: nothing in $1 within 60 s"
}
