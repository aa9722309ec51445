#!/usr/bin/env bash
# A 5-second journey started from the command line ends with the end strike:
# a soft tone plays from the first frame, stops at the end, and the struck
# bowl follows about 5 s after the tone began (never earlier).
# ctest: run alone
set -euo pipefail
prog=$1
here=$(dirname "$(realpath "$0")")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$prog" "$dir/miravel"
cat > "$dir/設定.ini" <<'INI'
[背景音樂]
enabled=1
mode=純音
carrier_hz=300
carrier2_hz=0
volume=5
INI
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/out.raw" PYTHONPATH="$here" python3 - "$dir" <<'PY'
import os, struct, subprocess, sys, time
from capture_clock import CaptureClock
d = sys.argv[1]
raw = os.path.join(d, "out.raw")
clock = CaptureClock(raw)
p = subprocess.Popen([os.path.join(d, "miravel"), "--seconds", "5", "--autostart", "--size", "640x360"],
                     cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def onsets():
    data = open(raw, "rb").read() if os.path.exists(raw) else b""
    n = len(data) // 4
    s = struct.unpack(f"<{n * 2}h", data[:n * 4])
    win = 480  # 10 ms
    peaks = [max(map(abs, s[i * 2 * win:(i + 1) * 2 * win])) for i in range(n // win)]
    tone = next((i for i, v in enumerate(peaks) if v > 5), None)
    if tone is None or len(peaks) < tone + 250:
        return None, None
    level = sorted(peaks[tone + 50:tone + 250])[100]
    strike = next((i for i in range(tone + 50, len(peaks)) if peaks[i] > max(10 * level, 500)), None)
    return tone * win, None if strike is None else strike * win

try:
    deadline = time.monotonic() + 120  # a loaded machine may start slowly
    tone = strike = None
    while time.monotonic() < deadline and strike is None:
        time.sleep(0.5)
        tone, strike = onsets()
finally:
    p.terminate()
    p.wait()
    clock.stop()
if tone is None:
    sys.exit("no sound captured")
if strike is None:
    sys.exit("no end strike")
# Timed by when the sound was written, not by its place in the capture.
gap = clock.seconds_between(raw, tone, strike)
print(f"tone at frame {tone}, strike {gap:.2f} s later ({(strike - tone) / 48000:.2f} s of capture)")
# No frame advances the clock by more than 0.1 s, so on a loaded machine that
# draws fewer than 10 frames a second the end comes late, but never early.
if not 4.9 <= gap <= 60.0:
    sys.exit(f"end strike {gap:.2f} s after the start, expected about 5 s")
PY
