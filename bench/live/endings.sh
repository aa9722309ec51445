#!/usr/bin/env bash
# How long the real program takes to end when asked to: S pressed (a style
# to build), then SIGTERM or SIGINT (in turn) a moment later, as a window
# close or Ctrl+C sends it, optionally with busy processes beside it.
#
#   bench/live/endings.sh PROGRAM [--runs N] [--after S] [--busy N] [--size WxH]
#
#   --runs N    endings to time (default 6)
#   --after S   seconds between the S press and the signal (default 0.2)
#   --busy N    N processes spinning on the CPU beside it (default 0)
#   --size WxH  window size (default 960x540)
#
# Each run starts a copy of the program in a fresh folder (cosmic background
# on, Mesa's shader cache off, so programs are being built) on an X server
# of its own, waits for its first frames, presses S and sends the signal.
# Two times are taken from the signal: the window leaving the screen (the X
# server's own unmap or destroy event, as a watcher client sees it) and the
# process's real end (this shell's wait for it returns: every thread has
# gone and the kernel has torn the process down, which is later than the
# main thread's end). A run whose exit status is not 0, or that leaves
# anything in its TMPDIR, is reported as such.
set -euo pipefail
prog=$(realpath "$1")
shift
runs=6 after=0.2 busy=0 size=960x540
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --after) after=$2; shift ;;
    --busy) busy=$2; shift ;;
    --size) size=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
. "$(dirname "$0")/live.bash"
live_start "$prog"
cc -O2 -o "$work/window_watch" "$(dirname "$0")/window_watch.c" -lX11
printf '[通道]\r\nseconds=600\r\nseed=1\r\n[宇宙背景]\r\nenabled=1\r\nmode=有序\r\ninterval_sec=3\r\n' >"$work/設定.ini"
live_busy "$busy"

times=() offs=()
for run in $(seq "$runs"); do
  sig=TERM
  [ $((run % 2)) -eq 0 ] && sig=INT
  export TMPDIR=$work/tmp$run
  mkdir "$TMPDIR"
  rm -f "$work/swaps.txt"
  # A background job of a script starts with SIGINT ignored, which the
  # program would keep: it gets the default, as from a terminal.
  env --default-signal=INT MIRAVEL_SWAP_LOG="$work/swaps.txt" LD_PRELOAD="$work/swap_times.so" \
    "$work/miravel" --size "$size" --autostart >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  # A few frames drawn, then the window under the pointer so keys reach it.
  for _ in $(seq 1200); do
    [ -s "$work/swaps.txt" ] && [ "$(wc -l <"$work/swaps.txt")" -ge 5 ] && break
    kill -0 "$pid" 2>/dev/null || { echo "run $run: the program ended early" >&2; cat "$work/err.txt" >&2; exit 1; }
    sleep 0.1
  done
  win=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  xdotool mousemove --window "$win" 100 300 sleep 0.05 mousemove_relative 1 0
  rm -f "$work/watch.txt"
  "$work/window_watch" "$win" >"$work/watch.txt" &
  watcher=$!
  for _ in $(seq 500); do
    grep -q ready "$work/watch.txt" 2>/dev/null && break
    sleep 0.01
  done
  xdotool keydown s sleep 0.15 keyup s
  sleep "$after"
  start=$EPOCHREALTIME
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  end=$EPOCHREALTIME
  pid=
  wait "$watcher" || true
  off=$(tail -n 1 "$work/watch.txt")
  ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }
  end_ms=$(ms "$start" "$end")
  off_ms=$(ms "$start" "$off")
  times+=("$end_ms")
  offs+=("$off_ms")
  note=""
  [ "$status" -eq 0 ] || note="$note status $status"
  [ -z "$(ls -A "$TMPDIR")" ] || note="$note left: $(ls -A "$TMPDIR")"
  echo "run $run SIG$sig: window off the screen after $off_ms ms, process ended after $end_ms ms$note"
done
summary() {
  sort -n | awk -v busy="$busy" -v what="$1" '{ t[NR] = $1 } END {
    printf "%s with %d busy: %d runs, median %d ms, longest %d ms\n", what, busy, NR, t[int((NR + 1) / 2)], t[NR] }'
}
printf '%s\n' "${offs[@]}" | summary "window off the screen"
printf '%s\n' "${times[@]}" | summary "process ended"
