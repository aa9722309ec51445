#!/usr/bin/env python3
"""Compares two folders of sample dumps written by the render hash test
(MIRAVEL_RENDER_DUMP=folder build/miravel_core_tests --gtest_filter='RenderHash.*').

For each case: how many int16 samples differ, the largest difference, and the
RMS of the difference relative to the RMS of the signal. Exit 1 when a case is
missing or has a different length."""
import array, math, os, sys

def load(path):
    a = array.array('h')
    with open(path, 'rb') as f:
        a.frombytes(f.read())
    return a

def main(old, new):
    bad = False
    for name in sorted(os.listdir(old)):
        a = load(os.path.join(old, name))
        p = os.path.join(new, name)
        if not os.path.exists(p):
            print(f"{name}: missing in {new}"); bad = True; continue
        b = load(p)
        if len(a) != len(b):
            print(f"{name}: {len(a)} vs {len(b)} samples"); bad = True; continue
        diff = [x - y for x, y in zip(a, b)]
        n = sum(1 for d in diff if d)
        big = max((abs(d) for d in diff), default=0)
        sig = math.sqrt(sum(x * x for x in a) / max(len(a), 1))
        err = math.sqrt(sum(d * d for d in diff) / max(len(a), 1))
        rel = err / sig if sig else 0.0
        print(f"{name:45s} differ {n:8d}/{len(a):8d}  max {big:6d}  rms {rel:.2e}")
    return 1 if bad else 0

if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit("usage: compare_renders.py OLD_FOLDER NEW_FOLDER")
    sys.exit(main(sys.argv[1], sys.argv[2]))
