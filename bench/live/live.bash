# Sourced by the live benches (rotation.sh, endings.sh): the real program in
# a fresh folder of its own, on an X server of its own, beside busy processes.
#   live_start PROGRAM   a fresh folder `work` (removed at the end, with every
#                        process below) holding the program as $work/miravel,
#                        the swap-time shim built as $work/swap_times.so, and
#                        an Xvfb (DISPLAY exported)
#   live_busy N          N processes spinning on the CPU until the end
# The caller keeps the program's process in `pid`, and may define
# live_keep, which the clean-up calls first.

live_cleanup() {
  if declare -F live_keep >/dev/null; then live_keep; fi
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  for b in "${busy_pids[@]}"; do kill -KILL "$b" 2>/dev/null && wait "$b" 2>/dev/null || true; done
  [ -z "$xpid" ] || { kill -KILL "$xpid" && wait "$xpid"; } 2>/dev/null || true
  rm -rf "$work"
}

live_start() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  work=$(mktemp -d)
  xpid= pid= busy_pids=()
  trap live_cleanup EXIT
  cc -O2 -shared -fPIC -o "$work/swap_times.so" "$here/swap_times.c" -ldl
  cp "$1" "$work/miravel"
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1376x768x24 -nolisten tcp -noreset 3>"$work/displayfd" >/dev/null 2>&1 &
  xpid=$!
  local number
  read -r number <"$work/displayfd"
  export DISPLAY=:$number
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} MESA_SHADER_CACHE_DISABLE=true LIBGL_ALWAYS_SOFTWARE=1
}

live_busy() {
  for _ in $(seq "$1"); do
    sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
}
