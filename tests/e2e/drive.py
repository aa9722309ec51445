"""Driving a running miravel from outside, at any frame rate: the waiting,
pressing and retrying shared by the end-to-end scripts.

A loaded machine may draw 3 frames a second or fewer, so
- every press is held: a button or key pressed and released inside one
  frame is lost (HOLD apart at least);
- nothing waits a fixed time for the program: the first input waits for the
  window's first drawn frame, and every step waits for its effect (a file's
  bytes, a pixel, a captured sound) with a generous limit;
- a step whose effect did not come is done once more, and the script says so.
"""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xscreen

HOLD = 0.25    # seconds between a press and its release
LIMIT = 30.0   # seconds a step's effect may take on a loaded machine


def wait_for(cond, seconds=LIMIT, step=0.1):
    """True as soon as cond() holds, False once `seconds` have passed without."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(step)
    return bool(cond())


def step(name, action, effect, seconds=LIMIT):
    """Does action() and waits for effect(); without it, does it once more."""
    action()
    if wait_for(effect, seconds):
        return True
    print("RETRY %s: no effect after %g s, once more" % (name, seconds), flush=True)
    action()
    return wait_for(effect, seconds)


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True).stdout.strip()


def point_at(x, y):
    # A warp may go unreported: the one-pixel move after it is seen, and the
    # pointer never ends two moves on the same spot.
    xdo("mousemove", x - 1, y, "sleep", 0.05, "mousemove_relative", 1, 0)


def hold_button(button=1):
    xdo("mousedown", button, "sleep", HOLD, "mouseup", button)


def hold_key(name):
    xdo("keydown", name, "sleep", HOLD, "keyup", name)


def click(x, y, button=1):
    point_at(x, y)
    # The window sees the pointer there before the press: the press waits
    # as long as it is held.
    time.sleep(HOLD)
    hold_button(button)


_display = []


def screen():
    if not _display:
        _display.extend(xscreen.open_root())
    return _display[0], _display[1]


def drawn(x=0, y=0, w=1376, h=768):
    """The rectangle holds a drawn picture: pixels other than the black and
    white of an empty X screen or a window not drawn yet."""
    d, root = screen()
    return xscreen.drawn(xscreen.grab(d, root, x, y, w, h))


def first_frame(pid, seconds=120, box=None):
    """Waits until the process shows a window with its first frames drawn:
    a picture, and one that moves (a window not drawn yet may show a stale
    picture; the first frames may take long, building the shaders)."""
    return (wait_for(lambda: xdo("search", "--onlyvisible", "--pid", pid) != "" and drawn(), seconds, 0.2) and
            frames(2, box or MOVING, seconds))


# A part of the window that every picture keeps moving (the tunnel's core,
# the breathing orb), below the control panel and its popups.
MOVING = (560, 400, 256, 100)


def frames(count=1, box=MOVING, seconds=10):
    """Waits until `count` new frames have been drawn: the box changed that
    many times. False when the picture stood still for `seconds`."""
    d, root = screen()

    def pixels():
        img = xscreen.grab(d, root, *box)
        return bytes(img.data[:img.bytes_per_line * img.height])

    last, seen = pixels(), 0
    end = time.monotonic() + seconds
    while seen < count and time.monotonic() < end:
        time.sleep(0.05)
        now = pixels()
        if now != last:
            seen, last = seen + 1, now
            end = time.monotonic() + seconds
    return seen >= count


def count_colour(rgb, box, over=(10, 11, 17)):
    """Pixels in the box of text in the colour drawn over the panel's dark
    fill: blends of the two at least half-way to the colour (the thin
    strokes of antialiased text seldom reach the colour itself)."""
    d, root = screen()
    img = xscreen.grab(d, root, *box)
    dc = [rgb[k] - over[k] for k in range(3)]
    n2 = sum(v * v for v in dc)
    n = 0
    for y in range(img.height):
        row = y * img.bytes_per_line
        for x in range(img.width):
            o = row + 4 * x
            p = (img.data[o + 2], img.data[o + 1], img.data[o])
            t = sum((p[k] - over[k]) * dc[k] for k in range(3)) / n2
            n += t >= 0.45 and max(abs(p[k] - over[k] - t * dc[k]) for k in range(3)) < 12
    return n


if __name__ == "__main__":
    # For the shell scripts: `drive.py first-frame PID` (exit 0 once the
    # process's first frames are drawn), `drive.py frames N` (exit 0 once N new frames came) and
    # `drive.py count R G B X Y W H` (prints count_colour's count).
    if sys.argv[1:2] == ["first-frame"] and len(sys.argv) == 3:
        raise SystemExit(0 if first_frame(int(sys.argv[2])) else 1)
    if sys.argv[1:2] == ["frames"]:
        raise SystemExit(0 if frames(int(sys.argv[2]) if len(sys.argv) > 2 else 1) else 1)
    if sys.argv[1:2] == ["count"] and len(sys.argv) == 9:
        v = [int(a) for a in sys.argv[2:]]
        print(count_colour(v[:3], v[3:]))
        raise SystemExit(0)
    raise SystemExit("usage: drive.py first-frame PID | frames [N] | count R G B X Y W H")
