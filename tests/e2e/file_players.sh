#!/usr/bin/env bash
# The user's own files, captured through SDL's disk driver:
#  - music mode 檔案 with a 1-s 440 Hz MP3 at volume 50 loops it into
#    out.raw.mvbgm at a quarter of the file's level (-12 dB), without gaps,
#    while the synthesizer's out.raw stays silent;
#  - effect sound 檔案 with a short click every second puts clicks about 1 s
#    apart into out.raw.mvfx;
#  - a FIFO as the music file blocks nothing: a 5-s journey still ends with
#    its end strike.
# ctest: run alone
set -euo pipefail
prog=$1
here=$(dirname "$(realpath "$0")")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/own" "$dir/fifo"
cp "$prog" "$dir/own/miravel"
cp "$prog" "$dir/fifo/miravel"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" "$dir/sine.mp3"
ffmpeg -v error -f lavfi -i "sine=frequency=1000:duration=0.03" -af volume=4 "$dir/click.wav"
mkfifo "$dir/music.fifo"
printf '[背景音樂]\r\nenabled=1\r\nmode=檔案\r\nfile=%s\r\nvolume=50\r\n[背景音效]\r\nenabled=1\r\nsound=檔案\r\nfile=%s\r\ninterval_sec=1\r\nvolume=100\r\n' \
  "$dir/sine.mp3" "$dir/click.wav" > "$dir/own/設定.ini"
printf '[背景音樂]\r\nenabled=1\r\nmode=檔案\r\nfile=%s\r\nvolume=100\r\nambience=粉紅噪音\r\nambience_volume=5\r\n' \
  "$dir/music.fifo" > "$dir/fifo/設定.ini"

PYTHONPATH="$here" python3 - "$dir" <<'PY'
import math, os, subprocess, sys, time
from array import array
from capture_clock import CaptureClock
d = sys.argv[1]

def start(sub, args):
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="out.raw")
    return subprocess.Popen([os.path.join(d, sub, "miravel"), "--size", "640x360"] + args, cwd=os.path.join(d, sub),
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def capture(sub, name):
    a = array("h")
    path = os.path.join(d, sub, name)
    if os.path.exists(path):
        data = open(path, "rb").read()
        a.frombytes(data[:len(data) // 4 * 4])
    return a[0::2], a[1::2]  # left, right (16-bit values)

def amp(x, f):
    w = 2 * math.pi * f / 48000; c = 2 * math.cos(w); s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    return 2 * math.sqrt((s1 - s2 * math.cos(w)) ** 2 + (s2 * math.sin(w)) ** 2) / len(x)

def block_peaks(x, n):
    return [max(map(abs, x[i:i + n])) for i in range(0, len(x) - n + 1, n)]

def wait_for(path, nbytes, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) >= nbytes: return True
        time.sleep(0.2)
    return False

clicks_file = os.path.join(d, "own", "out.raw.mvfx")
journey_file = os.path.join(d, "fifo", "out.raw")
clock = CaptureClock(clicks_file, journey_file)
own = start("own", [])
journey = start("fifo", ["--seconds", "5", "--autostart"])
failures = []
try:
    wait_for(os.path.join(d, "own", "out.raw.mvbgm"), 6 * 48000 * 4, 120)
    own.terminate(); own.wait()
    L, R = capture("own", "out.raw.mvbgm")
    ref = array("h", subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(d, "sine.mp3"), "-ar", "48000",
                                     "-f", "s16le", "-"], capture_output=True).stdout)
    file_level = amp(ref[4800:28800], 440)
    peaks = block_peaks(L, 48)  # 1 ms blocks
    loud = [i for i, v in enumerate(peaks) if v > 100]
    if not loud:
        failures.append("no music captured")
    else:
        first, last = loud[0] * 48, loud[-1] * 48
        levels = sorted(amp(L[i:i + 4800], 440) for i in range(first + 4800, last - 4800, 48000))
        level = levels[len(levels) // 2]
        db = 20 * math.log10(level / file_level)
        quiet = longest = 0
        for v in peaks[loud[0]:loud[-1]]:
            quiet = quiet + 1 if v < 0.25 * level else 0
            longest = max(longest, quiet)
        print(f"music: {(last - first) / 48000:.2f} s of 440 Hz at {db:+.2f} dB of the file, longest quiet spell {longest} ms")
        if abs(db + 12.0) > 1.0: failures.append(f"music level {db:+.2f} dB, expected -12")
        if last - first < 2.5 * 48000: failures.append("music did not loop")
        if longest > 20: failures.append(f"a gap of {longest} ms in the looped music")
        if L != R: failures.append("a mono file should sound alike in both ears")
    S, _ = capture("own", "out.raw")
    if not S or max(map(abs, S)) != 0: failures.append("the synthesizer sounded while only own files were chosen")
    C, _ = capture("own", "out.raw.mvfx")
    cp = block_peaks(C, 48)
    # Each click at the time it was written (the capture itself may run
    # behind real time).
    clicks, k = [], 0
    while k < len(cp):
        if cp[k] > 1600:
            clicks.append(clock.time_of(clicks_file, k * 48)); k += 500
        else:
            k += 1
    clicks = [c - clicks[0] for c in clicks if c is not None] if clicks and clicks[0] is not None else []
    gaps = [b - a for a, b in zip(clicks, clicks[1:])]
    print("clicks at", " ".join(f"{c:.2f}" for c in clicks))
    if len(clicks) < 3: failures.append(f"{len(clicks)} clicks")
    # Strikes follow the frames (the first one may come before the output
    # runs); on a loaded machine a frame may come late, and below 10 frames
    # a second, when no frame advances the clock by more than 0.1 s, the
    # interval itself stretches. Never early.
    if any(not 0.7 <= g <= 3.0 for g in gaps[1:]): failures.append(f"clicks not 1 s apart: {gaps}")

    # The FIFO journey: pink noise from the start, the end strike about 5 s
    # later (later only when the frames come slowly).
    def fifo_strike():
        F, _ = capture("fifo", "out.raw")
        fp = block_peaks(F, 480)  # 10 ms blocks
        begin = next((k for k, v in enumerate(fp) if v > 5), None)
        if begin is None or len(fp) <= begin + 250: return None
        noise = sorted(fp[begin + 50:begin + 250])[100]
        hit = next((k for k in range(begin + 50, len(fp)) if fp[k] > max(10 * noise, 500)), None)
        return None if hit is None else clock.seconds_between(journey_file, begin * 480, hit * 480)
    deadline = time.monotonic() + 120
    strike = fifo_strike()
    while strike is None and time.monotonic() < deadline:
        time.sleep(1)
        strike = fifo_strike()
    journey.terminate(); journey.wait()
finally:
    for p in (own, journey):
        if p.poll() is None:
            p.terminate(); p.wait()
    clock.stop()
if strike is None:
    failures.append("the journey with a FIFO as music never struck its end")
else:
    print(f"FIFO journey: end strike {strike:.2f} s after the start")
    if not 4.9 <= strike <= 60.0: failures.append(f"end strike after {strike:.2f} s")
if failures:
    sys.exit("FAIL: " + "; ".join(failures))
PY
echo ok
