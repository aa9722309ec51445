"""The breathing screen's screenshots as pictures (no imaging library needed)."""
from png_rows import load as load_rows


def load(path):
    return Image(*load_rows(path))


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
