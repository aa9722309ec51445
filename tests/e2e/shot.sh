#!/usr/bin/env bash
# Screenshot mode end to end: the PNG is valid and of the window's size, the
# run exits 0, the title lines show early in a journey and are gone later,
# and no program log appears when every GL program builds.
set -euo pipefail
bin="$(realpath "$1")"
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

python3 - early.png late.png <<'PY' || fail "picture check failed"
import struct, sys, zlib

def load(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, types = 8, b"", []
    while pos < len(data):
        n, = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        types.append(kind)
        if kind == b"IHDR":
            w, h, depth, ctype, comp, filt, lace = struct.unpack(">IIBBBBB", data[pos + 8:pos + 21])
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    assert types[0] == b"IHDR" and types[-1] == b"IEND", types
    assert set(types) <= {b"IHDR", b"IDAT", b"IEND"}, types
    assert (w, h, depth, ctype, lace) == (640, 360, 8, 6, 0), (w, h, depth, ctype, lace)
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
