#!/usr/bin/env bash
# The cosmic background in screenshot mode: the black hole where it belongs
# (dark shadow, bright photon ring), the scene's caption while it is shown,
# and no program log.
set -euo pipefail
shot_options=(--size 640x360 --p 0.5 --clear 1)
source "$(dirname "$0")/shots.bash"

shoot hole.png --cosmos 25
shoot named.png --cosmos 1 --cosmost 5
shoot unnamed.png --cosmos 1 --cosmost 11
logs=$(ls ./*.log 2>/dev/null || true)
[ -z "$logs" ] || fail "program logs written although the programs built: $logs"

PYTHONPATH="$here" python3 - <<'PY' || fail "picture check failed"
from png_rows import load as load_png
def load(name):
    w, h, rows = load_png(name + ".png")
    assert (w, h) == (640, 360), (name, w, h)
    return rows
def lum(rows, x, y):
    return sum(rows[y][4 * x:4 * x + 3]) / 3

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
