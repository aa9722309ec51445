#!/usr/bin/env bash
# However the program ends, it leaves nothing in the temporary folder. With
# Mesa's shader cache switched off it makes a private one there; that goes
# when the X server goes away (during start-up too: status 1, never a
# crash), when the window is killed, on SIGHUP and SIGTERM while programs
# are being built, when a library calls exit() in the middle of a build, and
# after SIGKILL the next start removes it, even one whose own cache is on.
# A library's exit() ends it with the library's status also when the
# window's thread cannot finish its frame, or two threads call it at once;
# a forked child's exit() leaves the program running, and one inside the
# decoder of the user's music ends it with its status. Mesa never finds its
# cache folder gone (it would say it failed to make one): what is still written at the end goes to the removed cache file. The
# file chooser's helper removes its folder when its X server goes away with
# the dialog open.
# ctest: run alone
set -euo pipefail
prog=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
xpid=
cleanup() {
  [ -z "$xpid" ] || kill -KILL "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp SDL_AUDIODRIVER=dummy MESA_SHADER_CACHE_DISABLE=true LIBGL_ALWAYS_SOFTWARE=1
mkdir "$TMPDIR"
cd "$work"
script=endings.sh
source "$here/endings.bash"

# Waits until the shader cache of process $1 holds compiled code: programs
# are being built (Mesa's cache is off, so that is the private cache, one
# file made empty with the first GL screen).
wait_for_builds() {
  for _ in $(seq 600); do
    if find "$TMPDIR"/miravel-shaders-"$1"-* -name foz_cache.foz -size +1k 2>/dev/null | grep -q .; then return 0; fi
    kill -0 "$1" 2>/dev/null || fail "$2: the program ended early"
    sleep 0.1
  done
  fail "$2: no program was built within 60 s"
}

run() {
  env "$@" "$prog" --size 640x360 --cosmos 19 --autostart >out.txt 2>err.txt &
  pid=$!
}

# The X server lost at moments of the start-up, and later.
for delay in 0.2 0.25 0.3 0.35 0.4 0.45 0.5 0.6; do
  start_x
  run
  sleep "$delay"
  stop_x
  wait_end $pid "X lost at $delay s"
  [ "$status" -lt 128 ] || fail "X lost at $delay s: ended by signal $((status - 128))"
  # Lost before the program had connected at all: it says so and ends.
  if [ "$status" -ne 1 ] && ! grep -q '^miravel: SDL video: ' err.txt; then
    fail "X lost at $delay s: exit status $status, expected 1"
  fi
  nothing_left "X lost at $delay s"
done

start_x
run
wait_for_builds $pid "X lost while building"
stop_x
wait_end $pid "X lost while building"
[ "$status" -eq 1 ] || fail "X lost while building: exit status $status, expected 1"
nothing_left "X lost while building"

start_x
for sig in HUP TERM; do
  run
  wait_for_builds $pid "SIG$sig"
  kill -$sig $pid
  wait_end $pid "SIG$sig"
  [ "$status" -eq 0 ] || fail "SIG$sig: exit status $status, expected 0"
  nothing_left "SIG$sig"
done

# The window killed by the X server (as a window manager's "force quit" does).
run
wait_for_builds $pid "window killed"
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "window killed: no window found"
xkill -id "$window" >/dev/null
wait_end $pid "window killed"
[ "$status" -eq 1 ] || fail "window killed: exit status $status, expected 1"
nothing_left "window killed"

# exit() from a thread of a library while programs are being built.
if [ -n "${MIRAVEL_EXIT_SHIM:-}" ]; then
  run LD_PRELOAD="$MIRAVEL_EXIT_SHIM" MIRAVEL_EXIT_AFTER=1.5
  wait_end $pid "exit()"
  [ "$status" -eq 3 ] || fail "exit(): exit status $status, expected 3 (the library's)"
  grep -q -i -E 'sanitizer|runtime error' err.txt && fail "exit(): a sanitizer reported a fault"
  nothing_left "exit()"

  # exit() from a thread holding a lock that the window's thread then waits
  # for mid-frame: the frame never ends, and the process ends all the same.
  run LD_PRELOAD="$MIRAVEL_EXIT_SHIM" MIRAVEL_EXIT_AFTER=1.5 MIRAVEL_EXIT_MODE=lock
  wait_end $pid "exit() holding a lock"
  [ "$status" -eq 3 ] || fail "exit() holding a lock: exit status $status, expected 3"
  nothing_left "exit() holding a lock"

  # Two threads calling exit() at once: one status or the other, no crash.
  run LD_PRELOAD="$MIRAVEL_EXIT_SHIM" MIRAVEL_EXIT_AFTER=1.5 MIRAVEL_EXIT_MODE=twice
  wait_end $pid "exit() twice"
  [ "$status" -eq 3 ] || [ "$status" -eq 4 ] || fail "exit() twice: exit status $status, expected 3 or 4"
  grep -q -i -E 'sanitizer|runtime error' err.txt && fail "exit() twice: a sanitizer reported a fault"
  nothing_left "exit() twice"

  # exit() on a player's decoding thread, inside the decoder, while the
  # user's music plays: the library's status, no crash, within 8 s.
  mkdir -p music
  cp "$prog" music/miravel
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=1" music/sine.mp3
  printf '[背景音樂]\r\nenabled=1\r\nmode=檔案\r\nfile=%s\r\nvolume=50\r\n' "$work/music/sine.mp3" >music/設定.ini
  rm -f report.txt
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/music/out.raw" LD_PRELOAD="$MIRAVEL_EXIT_SHIM" MIRAVEL_EXIT_AFTER=1.5 \
    MIRAVEL_EXIT_MODE=decoder MIRAVEL_EXIT_REPORT="$work/report.txt" music/miravel --size 640x360 >out.txt 2>err.txt &
  pid=$!
  wait_file report.txt $pid "exit() in the decoder"
  for _ in $(seq 80); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $pid 2>/dev/null && fail "exit() in the decoder: still running 8 s later"
  status=0
  wait $pid || status=$?
  [ "$status" -eq 3 ] || fail "exit() in the decoder: exit status $status, expected 3"
  grep -q -i -E 'sanitizer|runtime error' err.txt && fail "exit() in the decoder: a sanitizer reported a fault"
  nothing_left "exit() in the decoder"

  # A forked child's exit() (a library's helper that did not exec) runs none
  # of the parent's stop hooks: it ends at once, and the parent goes on with
  # its private folder in place.
  rm -f report.txt
  run LD_PRELOAD="$MIRAVEL_EXIT_SHIM" MIRAVEL_EXIT_AFTER=1.5 MIRAVEL_EXIT_MODE=fork MIRAVEL_EXIT_REPORT="$work/report.txt"
  wait_file report.txt $pid "forked exit()"
  [ "$(cat report.txt 2>/dev/null)" = 5 ] || fail "forked exit(): the child gave '$(cat report.txt 2>/dev/null)', expected 5"
  kill -0 $pid 2>/dev/null || fail "forked exit(): the program ended with its child"
  [ -n "$(ls -A "$TMPDIR")" ] || fail "forked exit(): the child removed its parent's private folder"
  kill -TERM $pid
  wait_end $pid "forked exit()"
  [ "$status" -eq 0 ] || fail "forked exit(): the program's exit status $status, expected 0"
  nothing_left "forked exit()"
fi

# Killed outright: the next start removes what the first left.
run
wait_for_builds $pid "SIGKILL"
kill -KILL $pid
wait $pid 2>/dev/null || true
[ -n "$(ls -A "$TMPDIR")" ] || fail "SIGKILL: no folder was left to remove"
run
wait_for_builds $pid "after SIGKILL"
kill -TERM $pid
wait_end $pid "after SIGKILL"
[ "$status" -eq 0 ] || fail "after SIGKILL: exit status $status, expected 0"
nothing_left "the start after SIGKILL"

# The same, the next start with Mesa's cache on (it needs no private one).
run
wait_for_builds $pid "SIGKILL, cache on next"
kill -KILL $pid
wait $pid 2>/dev/null || true
[ -n "$(ls -A "$TMPDIR")" ] || fail "SIGKILL, cache on next: no folder was left to remove"
run MESA_SHADER_CACHE_DISABLE=false XDG_CACHE_HOME="$work/cache"
for _ in $(seq 600); do
  [ -z "$(ls -A "$TMPDIR")" ] && break
  kill -0 $pid 2>/dev/null || fail "the start with the cache on ended early"
  sleep 0.1
done
kill -TERM $pid
wait_end $pid "the start with the cache on"
[ "$status" -eq 0 ] || fail "the start with the cache on: exit status $status, expected 0"
nothing_left "the start with the cache on"

# The chooser's helper with its dialog open when the X server goes away.
"$prog" --choose-file picture >out.txt 2>err.txt &
pid=$!
wait_dialog $pid "chooser"
[ -n "$(ls -A "$TMPDIR")" ] || fail "chooser: no private folder while the dialog is open"
stop_x
wait_end $pid "chooser"
nothing_left "chooser"
echo "every ending left nothing behind"
