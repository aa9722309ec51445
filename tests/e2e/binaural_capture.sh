#!/usr/bin/env bash
# The program beside a 設定.ini with a 200 Hz binaural tone (beat 10 Hz, volume 80)
# plays it at once: captured through SDL's disk driver, the left ear holds 200 Hz
# and the right 210 Hz, each at 0.45 x 0.8^2 of full scale, with no cross-talk.
# ctest: run alone
set -u
exe=$1
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/app"
cp "$exe" "$work/app/miravel"
printf '[背景音樂]\r\nenabled=1\r\nmode=雙耳節拍\r\ncarrier_hz=200\r\nbeat_hz=10\r\ncarrier2_hz=0\r\nvolume=80\r\n' \
  > "$work/app/設定.ini"

# Two seconds of sound are enough; a loaded machine may take long to start.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" "$work/app/miravel" >/dev/null 2>&1 &
pid=$!
. "$(dirname "$0")/drive.bash"
wait_until 120 '[ "$(stat -c %s "$work/out.raw" 2>/dev/null || echo 0)" -ge $((2 * 48000 * 4)) ]' || true
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
[ -s "$work/out.raw" ] || fail "nothing captured"
python3 - "$work/out.raw" <<'PY' || fail "wrong sound"
import math, struct, sys
d = open(sys.argv[1], 'rb').read()
n = len(d) // 4
cnt = 24000
if n < cnt + 48000:
    print('only', n, 'frames'); sys.exit(1)
fr = struct.unpack_from('<%dh' % (2 * cnt), d, 4 * (n - cnt))
L = [v / 32000 for v in fr[0::2]]
R = [v / 32000 for v in fr[1::2]]
def amp(x, f):
    w = 2 * math.pi * f / 48000; c = 2 * math.cos(w); s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    re = s1 - s2 * math.cos(w); im = s2 * math.sin(w)
    return 2 * math.sqrt(re * re + im * im) / len(x)
got = (amp(L, 200), amp(R, 210), amp(L, 210), amp(R, 200))
print('left 200 Hz %.4f, right 210 Hz %.4f, left 210 Hz %.4f, right 200 Hz %.4f' % got)
ok = abs(got[0] - 0.288) < 0.01 and abs(got[1] - 0.288) < 0.01 and got[2] < 0.01 and got[3] < 0.01
sys.exit(0 if ok else 1)
PY
echo ok
