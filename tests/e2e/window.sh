#!/usr/bin/env bash
# The window as the X server sees it: title, class, inner size from --size,
# the minimum size, fullscreen and the icon. Runs on a display of its own so
# that other programs' windows cannot get in the way.
set -euo pipefail
exe=$1
if [ -z "${MIRAVEL_OWN_DISPLAY:-}" ]; then
  exec env MIRAVEL_OWN_DISPLAY=1 xvfb-run -a -s "-screen 0 1376x768x24 -noreset" bash "$0" "$exe"
fi

title="霽嵐-澄心境視覺模擬器"
fail=0
pid=
# The window's properties are settled before the app has finished starting, so
# the checks do not wait for it: the program is killed outright.
cleanup() { if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

# Starts the program with the given options and waits until its window has
# the expected inner size (or 60 s pass). Sets win and geometry.
start() {
  local want=$1; shift
  "$exe" "$@" >/dev/null 2>&1 &
  pid=$!
  win= geometry=
  for _ in $(seq 600); do
    # awk stops reading at the match, so xwininfo may die of a broken pipe, and
    # a window can vanish between listing and asking: neither ends the script.
    win=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\":" '$2 == t {print $1; exit}') || true
    if [ -n "$win" ]; then
      geometry=$(xwininfo -id "$win" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}') || true
      [ "$geometry" = "$want" ] && return 0
    fi
    sleep 0.1
  done
}
stop() { cleanup; pid=; }

expect_size() {  # want, options...
  local want=$1
  start "$@"
  if [ "$geometry" != "$want" ]; then
    echo "FAIL: options [${*:2}] gave ${geometry:-no window}, want $want"; fail=1
  fi
  stop
}

expect_size 1376x768
expect_size 800x600 --size 800x600
expect_size 1376x768 --size 800X600
expect_size 640x360 --size 300x200

# Fullscreen from the start: the display's size and the fullscreen state.
start 1376x768 --size 800x600 --fullscreen
state=$(xprop -id "$win" -notype _NET_WM_STATE 2>/dev/null || true)
if [ "$geometry" != 1376x768 ] || [[ "$state" != *_NET_WM_STATE_FULLSCREEN* ]]; then
  echo "FAIL: --fullscreen gave ${geometry:-no window}, state [$state]"; fail=1
fi
stop

# Title, class and icon of a normal start.
start 1376x768
name=$(xprop -id "$win" -notype _NET_WM_NAME | sed -e 's/^_NET_WM_NAME = "//' -e 's/"$//')
[ "$name" = "$title" ] || { echo "FAIL: title [$name]"; fail=1; }
class=$(xprop -id "$win" -notype WM_CLASS)
octal=$(printf '%s' "$title" | od -An -tu1 | tr -s ' ' '\n' | sed '/^$/d' | while read -r b; do
          if [ "$b" -ge 128 ]; then printf '\\%03o' "$b"; else printf "\\$(printf '%03o' "$b")"; fi; done)
[ "$class" = "WM_CLASS = \"$octal\", \"$octal\"" ] || { echo "FAIL: class [$class]"; fail=1; }
mapfile -t icon < <(xprop -id "$win" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON |
                    cut -d= -f2 | tr -d ' ' | tr ',' '\n')
pixel() { echo "${icon[$((2 + $2 * 64 + $1))]:-missing}"; }
near() {  # x y r g b a: ARGB value within one unit per channel
  local v; v=$(pixel "$1" "$2")
  [[ "$v" =~ ^[0-9]+$ ]] || { echo "FAIL: icon pixel ($1,$2) $v"; fail=1; return; }
  local got=($(( v >> 16 & 255 )) $(( v >> 8 & 255 )) $(( v & 255 )) $(( v >> 24 & 255 )))
  local want=("$3" "$4" "$5" "$6") i
  for i in 0 1 2 3; do
    local d=$(( got[i] - want[i] ))
    if [ "${d#-}" -gt 1 ]; then echo "FAIL: icon pixel ($1,$2) = ${got[*]}, want ${want[*]}"; fail=1; return; fi
  done
}
[ "${icon[0]:-}" = 64 ] && [ "${icon[1]:-}" = 64 ] && [ "${#icon[@]}" -eq $((2 + 64 * 64)) ] ||
  { echo "FAIL: icon is not 64x64 (${icon[0]:-?} ${icon[1]:-?}, ${#icon[@]} values)"; fail=1; }
near 0 0 0 0 0 0
near 32 32 245 240 225 255
near 32 16 113 115 136 255
near 1 32 24 29 47 191
stop

# Closing the window ends the program with status 0.
"$exe" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 600); do
  win=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\":" '$2 == t {print $1; exit}') || true
  [ -n "$win" ] && break; sleep 0.1
done
kill -TERM "$pid"   # SDL turns SIGTERM into a quit request
status=0; wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status after quit"; fail=1; }

[ "$fail" -eq 0 ] && echo "window checks passed"
exit "$fail"
