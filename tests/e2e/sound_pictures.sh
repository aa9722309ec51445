#!/usr/bin/env bash
# Screenshot mode with sound: a quick preset and the pre-rolled analysis make
# the ring and the core follow the sound in the first frame; preset numbers
# outside 1..12 change nothing; the same command gives the same bytes.
set -euo pipefail
bin="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fail() { echo "sound_pictures.sh: $*" >&2; exit 1; }

shoot() {
  local out="$1"; shift
  local status=0
  timeout 120 "$bin" --shot "$out" --seed 1 --size 640x360 --p 0.3 "$@" || status=$?
  [ "$status" -eq 0 ] || fail "--shot $out $* exited with $status"
  [ -s "$out" ] || fail "$out not written"
}
same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }
differ() { ! cmp -s "$1" "$2" || fail "$1 and $2 are the same"; }

shoot none.png
shoot p0.png --preset 0
shoot p13.png --preset 13
shoot p12.png --preset 12
shoot w0.png --wave 0
shoot w0p12.png --wave 0 --preset 12
shoot w0p12b.png --wave 0 --preset 12
shoot w1p10.png --wave 1 --preset 10
shoot p10.png --preset 10
same none.png p0.png
same none.png p13.png
same w0p12.png w0p12b.png
differ none.png p12.png
differ w0.png w0p12.png

# The ring alone is the difference between a picture with and without it.
PYTHONPATH="$here" python3 - <<'PY' || fail "ring check failed"
import math
from png_rows import load

def ring(with_ring, without):
    # Per angle (64 sectors): the mean radius and the spread of the radii of
    # the pixels the ring brightened clearly, and the largest radius.
    w, h, a = load(with_ring)
    _, _, b = load(without)
    cx, cy = w / 2, h / 2
    sectors = [[] for _ in range(64)]
    for y in range(h):
        for x in range(w):
            d = sum(abs(a[y][4 * x + i] - b[y][4 * x + i]) for i in range(3))
            if d > 60:
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                k = int((math.atan2(dy, dx) + math.pi) / (2 * math.pi) * 64) % 64
                sectors[k].append(math.hypot(dx, dy))
    means = [sum(s) / len(s) for s in sectors if s]
    assert len(means) >= 60, "ring missing in %d sectors" % (64 - len(means))
    m = sum(means) / len(means)
    spread = math.sqrt(sum((v - m) ** 2 for v in means) / len(means))
    top = max(max(s) for s in sectors if s)
    return m, spread, top

still = ring("w0.png", "none.png")
wobble = ring("w0p12.png", "p12.png")
bars = ring("w1p10.png", "p10.png")
print("ring radius/spread/outer: silent %.1f/%.2f/%.1f, preset 12 %.1f/%.2f/%.1f, bars %.1f/%.2f/%.1f"
      % (still + wobble + bars))
assert still[1] < 1.0, still          # a steady circle
assert wobble[1] > 2 * still[1] + 0.5, (still, wobble)  # the sound moves it
assert bars[2] > still[2] + 8, (still, bars)           # bars stand out from the ring
PY
echo "sound_pictures.sh: ok"
