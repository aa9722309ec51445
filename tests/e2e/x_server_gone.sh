#!/usr/bin/env bash
# When the X server goes away under the running program, Xlib ends the
# process with exit(1). The program then stops its own threads (sound output,
# the players of the user's files) before the static destructors run: the exit
# status is 1, and a sanitizer build reports nothing.
# ctest: run alone
set -euo pipefail
prog=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$prog" "$dir/miravel"
python3 - "$dir/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 44100)))
                           for i in range(22050)))
PY
# The music player plays a file; the synthesizer strikes a bowl every second
# (its strikes read the largest tables) over an ambience. A second run of
# rounds strikes the user's file with the effect player instead.
music='[背景音樂]\r\nenabled=1\r\nmode=檔案\r\nfile=%s\r\nvolume=20\r\nambience=粉紅噪音\r\nambience_volume=5\r\n'
printf "$music"'[背景音效]\r\nenabled=1\r\nsound=頌缽\r\ninterval_sec=1\r\nvolume=20\r\n' "$dir/tone.wav" > "$dir/bowl.ini"
printf "$music"'[背景音效]\r\nenabled=1\r\nsound=檔案\r\nfile=%s\r\ninterval_sec=1\r\nvolume=20\r\n' \
  "$dir/tone.wav" "$dir/tone.wav" > "$dir/file.ini"

for round in bowl bowl file; do
  cp "$dir/$round.ini" "$dir/設定.ini"
  fifo="$dir/displayfd"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1376x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xpid=$!
  read -r number <"$fifo"
  rm -f "$dir"/out.raw*
  DISPLAY=:$number SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/out.raw" \
    "$dir/miravel" --size 640x360 >"$dir/out.txt" 2>"$dir/err.txt" &
  pid=$!
  # Sound output and both players are running once all three captures grow.
  for _ in $(seq 600); do
    if [ -s "$dir/out.raw" ] && [ -s "$dir/out.raw.mvbgm" ] && { [ $round = bowl ] || [ -s "$dir/out.raw.mvfx" ]; }; then
      break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if ! [ -s "$dir/out.raw.mvbgm" ] || { [ $round = file ] && ! [ -s "$dir/out.raw.mvfx" ]; }; then
    kill $pid $xpid 2>/dev/null || true
    cat "$dir/err.txt" >&2
    echo "x_server_gone.sh: round $round: the sound never started" >&2
    exit 1
  fi
  kill -KILL $xpid
  wait $xpid 2>/dev/null || true
  status=0
  for _ in $(seq 600); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid
    echo "x_server_gone.sh: round $round: still running 60 s after the X server went away" >&2
    exit 1
  fi
  wait $pid || status=$?
  if grep -q -E 'Sanitizer|runtime error' "$dir/err.txt"; then
    cat "$dir/err.txt" >&2
    echo "x_server_gone.sh: round $round: the sanitizer reported a fault at exit" >&2
    exit 1
  fi
  if [ "$status" -ne 1 ]; then
    cat "$dir/err.txt" >&2
    echo "x_server_gone.sh: round $round: exit status $status, expected 1" >&2
    exit 1
  fi
  echo "round $round: exit status 1"
done
exit 0
