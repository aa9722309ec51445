#!/usr/bin/env bash
# A 5-second journey started from the command line ends with the end strike:
# a soft tone plays from the first frame, stops at the end, and the struck
# bowl follows about 5 s after the tone began.
set -euo pipefail
prog=$1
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
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/out.raw" timeout -s TERM 14 \
  "$dir/miravel" --seconds 5 --autostart --size 640x360 >/dev/null 2>&1 || true
python3 - "$dir/out.raw" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
n = len(data) // 4
if n < 48000 * 5:
    sys.exit(f"only {n / 48000:.2f} s of sound captured")
s = struct.unpack(f'<{n * 2}h', data[:n * 4])
win = 480  # 10 ms
peaks = [max(abs(v) for v in s[i * 2 * win:(i + 1) * 2 * win]) for i in range(n // win)]
tone = next((i for i, p in enumerate(peaks) if p > 5), None)
if tone is None:
    sys.exit("no sound at all")
tone_level = sorted(peaks[tone + 50:tone + 250])[100]
strike = next((i for i in range(tone + 50, len(peaks)) if peaks[i] > max(10 * tone_level, 500)), None)
if strike is None:
    sys.exit(f"no end strike (tone peak {tone_level})")
gap = (strike - tone) * win / 48000
print(f"tone at {tone * win / 48000:.2f} s, strike {gap:.2f} s later")
# Never early; a loaded machine may draw frames slower than 10 a second, and
# no frame advances the clock by more than 0.1 s, so it may come a little late.
if not 4.9 <= gap <= 8.0:
    sys.exit(f"end strike {gap:.2f} s after the start, expected about 5 s")
PY
