#!/usr/bin/env bash
# Frame times and memory of the real program, as a user runs it: the cosmic
# background rotating in order, S pressed every 2.5 s, Mesa's shader cache
# off, optionally with busy processes beside it.
#
#   bench/live/rotation.sh PROGRAM [--seconds S] [--size WxH] [--busy N]
#                                  [--full] [--no-s] [--keep DIR]
#
#   --seconds S   length of the run (default 40)
#   --size WxH    window size (default 960x540)
#   --busy N      N processes spinning on the CPU beside it (default 0)
#   --full        music (binaural tones), ambience and flying characters on
#   --no-s        no S presses (the style stays)
#   --keep DIR    leave the swap log and the memory samples in DIR
#
# The program runs from a copy in a fresh folder, beside a 設定.ini of its
# own, on an X server of its own. Frame times are those between buffer swaps
# (a preloaded shim writes each swap's time), from the 3rd second on; a frame
# is over the limit when it is longer than max(3 x median, median + 0.25 s).
# Resident memory is sampled every second; the last sample is printed.
set -euo pipefail
prog=$(realpath "$1")
shift
seconds=40 size=960x540 busy=0 full=0 press_s=1 keep=
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift ;;
    --size) size=$2; shift ;;
    --busy) busy=$2; shift ;;
    --full) full=1 ;;
    --no-s) press_s=0 ;;
    --keep) keep=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
. "$(dirname "$0")/live.bash"
live_keep() {
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp "$work"/swaps.txt "$work"/rss.txt "$work"/err.txt "$keep"/ 2>/dev/null || true; fi
}
live_start "$prog"
{
  printf '[通道]\r\nseconds=600\r\nseed=1\r\n'
  printf '[宇宙背景]\r\nenabled=1\r\nmode=有序\r\ninterval_sec=3\r\n'
  if [ "$full" = 1 ]; then
    printf '[背景音樂]\r\nenabled=1\r\nambience=粉紅噪音\r\n'
    printf '[扶乩飛字]\r\nenabled=1\r\n'
  fi
} >"$work/設定.ini"
export TMPDIR=$work
live_busy "$busy"

MIRAVEL_SWAP_LOG=$work/swaps.txt LD_PRELOAD=$work/swap_times.so \
  "$work/miravel" --size "$size" --autostart >"$work/out.txt" 2>"$work/err.txt" &
pid=$!

# The first frame, then the window under the pointer so keys reach it.
for _ in $(seq 1200); do
  [ -s "$work/swaps.txt" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early" >&2; cat "$work/err.txt" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/swaps.txt" ] || { echo "no frame within 120 s" >&2; exit 1; }
win=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
xdotool mousemove --window "$win" 100 300 sleep 0.05 mousemove_relative 1 0

now_ms() { date +%s%3N; }
start=$(now_ms)
next_s=2500 next_rss=0
: >"$work/rss.txt"
while :; do
  t=$(($(now_ms) - start))
  [ "$t" -lt $((seconds * 1000)) ] || break
  if [ "$press_s" = 1 ] && [ "$t" -ge "$next_s" ]; then
    xdotool keydown s sleep 0.15 keyup s
    next_s=$((next_s + 2500))
  fi
  if [ "$t" -ge "$next_rss" ]; then
    awk '/VmRSS/ {print $2}' "/proc/$pid/status" >>"$work/rss.txt"
    next_rss=$((next_rss + 1000))
  fi
  sleep 0.05
done
kill -TERM "$pid"
wait "$pid" || true
pid=

python3 - "$work/swaps.txt" "$work/rss.txt" "$seconds" "$busy" "$size" <<'PY'
import sys, statistics
swaps = [float(l) for l in open(sys.argv[1]) if l.strip()]
rss = [int(l) for l in open(sys.argv[2]) if l.strip()]
seconds, busy, size = sys.argv[3], sys.argv[4], sys.argv[5]
t0 = swaps[0]
frames = [(b - a, b - t0) for a, b in zip(swaps, swaps[1:]) if a - t0 >= 3.0]
d = [f for f, _ in frames]
med = statistics.median(d)
limit = max(3 * med, med + 0.25)
over = [(f, at) for f, at in frames if f > limit]
print(f"live rotation {size}, {seconds} s, {busy} busy: {len(d)} frames, median {med*1e3:.0f} ms, "
      f"longest {max(d)*1e3:.0f} ms, limit {limit*1e3:.0f} ms, over {len(over)}")
for f, at in over:
    print(f"  over: {f*1e3:.0f} ms ending at {at:.1f} s")
if rss:
    print(f"resident memory: last {rss[-1]/1024:.0f} MB, most {max(rss)/1024:.0f} MB")
PY
