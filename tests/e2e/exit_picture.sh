#!/usr/bin/env bash
# The exit picture in screenshot mode: before the flash nothing changes, the
# flash is warm white, later the picture fills the window; files that cannot
# be shown (corrupt, a folder, a FIFO) leave the window as without a picture.
# Also: the program calls no stbi_* decoder of the shared libstb.
set -euo pipefail
bin="$(realpath "$1")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fail() { echo "exit_picture.sh: $*" >&2; exit 1; }

if nm -D --undefined-only "$bin" | grep -q ' stbi_'; then
  fail "the program calls stbi_* of the shared libstb: $(nm -D --undefined-only "$bin" | grep ' stbi_' | tr '\n' ' ')"
fi

shoot() {
  local out="$1"; shift
  local status=0
  timeout 120 "$bin" --shot "$out" --seed 1 --size 640x360 --p 1 "$@" || status=$?
  [ "$status" -eq 0 ] || fail "--shot $out $* exited with $status"
  [ -s "$out" ] || fail "$out not written"
}

# 1600 × 900: left half red, right half blue, a white band across the top.
ffmpeg -loglevel error -f lavfi -i "color=c=0xC02010:s=800x900,format=rgb24" -f lavfi \
  -i "color=c=0x1030C0:s=800x900,format=rgb24" -filter_complex "[0][1]hstack,drawbox=y=0:w=iw:h=60:c=white:t=fill" \
  -frames:v 1 pic.jpg
head -c 5000 /dev/urandom > bad.jpg
mkdir dir.jpg
mkfifo fifo.jpg

# Without --exitpic the exit scenery is off in this mode, so --endt changes
# nothing: one shot serves as the no-picture window for every time.
shoot none.png --endt 12
shoot pic13.png --exitpic pic.jpg --endt 1.3
cmp -s none.png pic13.png || fail "--endt 1.3 differs from the shot without a picture"
shoot pic16.png --exitpic pic.jpg --endt 1.6
shoot pic12.png --exitpic pic.jpg --endt 12
for f in bad.jpg dir.jpg fifo.jpg; do
  shoot "x-$f.png" --exitpic "$f" --endt 12
  cmp -s none.png "x-$f.png" || fail "--exitpic $f does not give the no-picture window"
done
logs=$(ls ./*.log 2>/dev/null || true)
[ -z "$logs" ] || fail "program logs written: $logs"

python3 - pic16.png pic12.png <<'PY' || fail "picture check failed"
import struct, sys, zlib

def load(path):
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n, = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", data[pos + 8:pos + 16])
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw, stride = zlib.decompress(idat), w * 4
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        r = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = r[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if f == 1: r[x] = (r[x] + a) & 255
            elif f == 2: r[x] = (r[x] + b) & 255
            elif f == 3: r[x] = (r[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                r[x] = (r[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(r)
        prev = r
    return w, h, rows

def px(img, x, y):
    return tuple(img[2][y][4 * x:4 * x + 3])

flash = load(sys.argv[1])
w, h = flash[0], flash[1]
for x, y in [(5, 5), (w - 6, h - 6), (w // 4, h // 2), (3 * w // 4, h // 3)]:
    r, g, b = px(flash, x, y)
    assert abs(r - 255) <= 3 and abs(g - 251) <= 4 and abs(b - 242) <= 6, ("flash", x, y, (r, g, b))

pic = load(sys.argv[2])
# Filled to every edge: no black border anywhere.
for x in range(0, w, 8):
    for y in (0, h - 1):
        assert sum(px(pic, x, y)) > 90, ("edge", x, y, px(pic, x, y))
for y in range(0, h, 8):
    for x in (0, w - 1):
        assert sum(px(pic, x, y)) > 90, ("edge", x, y, px(pic, x, y))
# Red on the left, blue on the right, in the lower half (below the white band).
for y in (int(0.6 * h), int(0.8 * h)):
    r, g, b = px(pic, w // 5, y)
    assert r > b + 60, ("left not red", y, (r, g, b))
    r, g, b = px(pic, 4 * w // 5, y)
    assert b > r + 60, ("right not blue", y, (r, g, b))
# Zoomed: the top white band (60 of 900 rows) is cropped away or thinner than 1/15.
white = sum(1 for y in range(h) if min(px(pic, w // 2 - 40, y)) > 200)
assert white < h // 15, ("white rows", white)
PY
