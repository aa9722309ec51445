#!/usr/bin/env bash
# The cosmic background in screenshot mode: the black hole where it belongs
# (dark shadow, bright photon ring), the scene's caption while it is shown,
# and no program log.
set -euo pipefail
bin="$(realpath "$1")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fail() { echo "cosmos_shot.sh: $*" >&2; exit 1; }

shoot() {
  local out="$1"; shift
  local status=0
  timeout 120 "$bin" --shot "$out" --size 640x360 --p 0.5 --clear 1 "$@" || status=$?
  [ "$status" -eq 0 ] || fail "--shot $out $* exited with $status"
  [ -s "$out" ] || fail "$out not written"
  ffmpeg -v error -y -i "$out" -f rawvideo -pix_fmt rgb24 "$out.rgb" || fail "cannot decode $out"
}

shoot hole.png --cosmos 25
shoot named.png --cosmos 1 --cosmost 5
shoot unnamed.png --cosmos 1 --cosmost 11
logs=$(ls ./*.log 2>/dev/null || true)
[ -z "$logs" ] || fail "program logs written although the programs built: $logs"

python3 - <<'PY' || fail "picture check failed"
W, H = 640, 360
def load(name):
    data = open(name + ".png.rgb", "rb").read()
    assert len(data) == W * H * 3, (name, len(data))
    return data
def lum(img, x, y):
    i = (y * W + x) * 3
    return sum(img[i:i + 3]) / 3

hole = load("hole")
# Seed 3 puts the hole right of the middle: centre (451, 180), radius 37 px;
# the photon ring crosses the column 38 px above the centre.
centre = lum(hole, 451, 170)
ring = max(lum(hole, 451, y) for y in range(138, 146))
print("shadow", centre, "ring", ring)
assert centre < 40, centre
assert ring > 110, ring

def caption_pixels(img):
    return sum(1 for y in range(322, 346) for x in range(12, 140) if lum(img, x, y) > 90)
named, unnamed = caption_pixels(load("named")), caption_pixels(load("unnamed"))
print("caption pixels", named, unnamed)
assert named > unnamed + 40, (named, unnamed)
PY
