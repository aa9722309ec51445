# Sourced by the shell scripts that drive a running miravel with xdotool:
# the same waiting, pressing and retrying as drive.py, which explains why.
#   wait_until SECONDS CONDITION   polls the condition (a shell text) until it
#                                  holds; status 1 once the time is up
#   step NAME EFFECT ACTION...     runs the action, waits up to LIMIT s for the
#                                  effect; without it, says so and runs it once more
#   point_at X Y, hold_button [B], hold_key KEY, click X Y [B], type_text TEXT
#   first_frame PID                waits for the process's window and its first
#                                  drawn frames (120 s at most)
#   frames N                       waits until N new frames have been drawn (at
#                                  most 10 s without one; never fails the script)
drive_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
HOLD=0.25
LIMIT=30

wait_until() {
  local end=$((SECONDS + ${1%.*} + 1))
  while :; do
    eval "$2" 2>/dev/null && return 0
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

step() {
  local name=$1 effect=$2
  shift 2
  "$@"
  wait_until "$LIMIT" "$effect" && return 0
  echo "RETRY $name: no effect after $LIMIT s, once more"
  "$@"
  wait_until "$LIMIT" "$effect"
}

# A warp may go unreported: the one-pixel move after it is seen, and the
# pointer never ends two moves on the same spot.
point_at() { xdotool mousemove $(($1 - 1)) "$2" sleep 0.05 mousemove_relative 1 0; }
hold_button() { xdotool mousedown "${1:-1}" sleep "$HOLD" mouseup "${1:-1}"; }
hold_key() { xdotool keydown "$1" sleep "$HOLD" keyup "$1"; }
# The window sees the pointer there before the press.
click() { point_at "$1" "$2"; sleep "$HOLD"; hold_button "${3:-1}"; }
type_text() { xdotool type --delay 500 -- "$1"; }

first_frame() { python3 "$drive_here/drive.py" first-frame "$1"; }
frames() { python3 "$drive_here/drive.py" frames "${1:-1}" || true; }
