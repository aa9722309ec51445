#!/usr/bin/env bash
# Screenshot mode end to end: the PNG is valid and of the window's size, the
# run exits 0, the title lines show early in a journey and are gone later,
# and no program log appears when every GL program builds.
set -euo pipefail
bin="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fail() { echo "shot.sh: $*" >&2; exit 1; }

shoot() {
  local out="$1"; shift
  local status=0
  timeout 120 "$bin" --shot "$out" --seed 1 --size 640x360 "$@" || status=$?
  [ "$status" -eq 0 ] || fail "--shot $out $* exited with $status"
}

shoot early.png --p 0.1
shoot late.png --p 0.5
for f in early.png late.png; do
  [ -s "$f" ] || fail "$f not written"
  pngcheck -q "$f" >/dev/null || { pngcheck -v "$f" >&2 || true; fail "pngcheck rejects $f"; }
done
logs=$(ls ./*.log 2>/dev/null || true)
[ -z "$logs" ] || fail "program logs written although every program built: $logs"

# A folder that does not exist: nothing written, the run still ends with 0.
shoot missing/none.png
[ ! -e missing ] || fail "a folder was created for the screenshot"

PYTHONPATH="$here" python3 - early.png late.png <<'PY' || fail "picture check failed"
import sys
from png_rows import load as load_png

def load(path):
    w, h, rows = load_png(path)
    assert (w, h) == (640, 360), (w, h)
    return w, h, rows

def white_in_title(path):
    # Bright warm-white pixels (the title colour at the alpha of p = 0.1 is
    # about 209, 207, 200) in the box of the big title line (centre 0.775 H).
    w, h, rows = load(path)
    n = 0
    for y in range(int(0.71 * h), int(0.84 * h)):
        row = rows[y]
        for x in range(int(0.3 * w), int(0.7 * w)):
            r, g, b = row[4 * x:4 * x + 3]
            n += r >= 170 and g >= 165 and b >= 150 and r - b <= 40
    return n

early, late = white_in_title(sys.argv[1]), white_in_title(sys.argv[2])
print("bright title pixels: p=0.1 %d, p=0.5 %d" % (early, late))
assert early > 300, early
assert late * 10 < early, (early, late)
PY
echo "shot.sh: ok"
