"""Reads the 8-bit RGBA PNG files the screenshot mode writes (no imaging library needed)."""
import struct, zlib


def load(path):
    data = open(path, "rb").read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * 4
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return Image(w, h, rows)


class Image:
    def __init__(self, w, h, rows):
        self.w, self.h, self.rows = w, h, rows

    def px(self, x, y):
        r = self.rows[y]
        return r[4 * x], r[4 * x + 1], r[4 * x + 2]

    def luma(self, x, y):
        r, g, b = self.px(x, y)
        return 0.299 * r + 0.587 * g + 0.114 * b

    def orb_radius(self, cx, cy, expected):
        """Distance from the centre to the orb's edge: the steepest fall of brightness
        along the row between 0.7 and 1.12 times the expected radius."""
        lo, hi = int(cx + 0.7 * expected), int(cx + 1.12 * expected)
        best = max(range(lo, hi), key=lambda x: self.luma(x, cy) - self.luma(x + 2, cy))
        return best - cx
