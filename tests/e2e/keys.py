"""Drives a running miravel through XTest and checks what the window does."""
import ctypes, os, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive
import xscreen
from drive import step, wait_for
from xscreen import X

XT = ctypes.cdll.LoadLibrary("libXtst.so.6")
XF = ctypes.cdll.LoadLibrary("libXfixes.so.3")
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
XT.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


XF.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
XF.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

TITLE = "霽嵐-澄心境視覺模擬器"
SPACE, ESC, F11 = 0x20, 0xFF1B, 0xFFC8

d, root = xscreen.open_root()
origin = [0, 0]


def geometry():
    out = subprocess.run(["xwininfo", "-name", TITLE], capture_output=True, text=True).stdout
    g = {}
    for line in out.splitlines():
        parts = line.strip().split()
        if line.strip().startswith("Absolute upper-left X:"): g["x"] = int(parts[-1])
        if line.strip().startswith("Absolute upper-left Y:"): g["y"] = int(parts[-1])
        if line.strip().startswith("Width:"): g["w"] = int(parts[1])
        if line.strip().startswith("Height:"): g["h"] = int(parts[1])
    origin[0], origin[1] = g.get("x", 0), g.get("y", 0)
    return g.get("w"), g.get("h")


def title_share():
    """Share of near-white pixels in the band where the big title line sits (640x360 window)."""
    x0, y0, w, h = origin[0] + 200, origin[1] + 255, 240, 50
    img = xscreen.grab(d, root, x0, y0, w, h)
    n = 0
    for y in range(h):
        row = y * img.bytes_per_line
        for x in range(w):
            b, g, r = img.data[row + 4 * x], img.data[row + 4 * x + 1], img.data[row + 4 * x + 2]
            n += r > 200 and g > 200 and b > 180
    return n / (w * h)


def key(sym):
    # Held: a press and release inside one frame would be lost.
    kc = X.XKeysymToKeycode(d, sym)
    XT.XTestFakeKeyEvent(d, kc, 1, 0)
    X.XFlush(d)
    time.sleep(drive.HOLD)
    XT.XTestFakeKeyEvent(d, kc, 0, 0)
    X.XFlush(d)


def window_key(sym, want):
    """F11 or Esc, then the window's new size, then two frames more: the
    program's own fullscreen state, which the next Esc or F11 goes by, may
    follow the window's size a frame late."""
    def settled():
        return want() and drive.frames(2, (260, 120, 120, 80))
    return step("key %#x" % sym, lambda: key(sym), settled)


def move(dx):
    # Below the control panel: a pointer resting near it keeps it (and itself) shown.
    XT.XTestFakeMotionEvent(d, -1, origin[0] + 300 + dx, origin[1] + 300, 0)
    X.XFlush(d)


def cursor_visible():
    c = XF.XFixesGetCursorImage(d).contents
    return any(c.pixels[i] >> 24 for i in range(c.width * c.height))


failures = []


def check(name, ok, info=""):
    print(("PASS " if ok else "FAIL ") + name, info)
    if not ok:
        failures.append(name)


tmp = tempfile.mkdtemp()
env = dict(os.environ, SDL_AUDIODRIVER="dummy")
# A long journey: on a slow machine the steps take a while, and by a third of a
# short journey the tunnel's flood would whiten the band the title is read in.
prog = subprocess.Popen([os.path.abspath(sys.argv[1]), "--seconds", "600", "--size", "640x360"], env=env, cwd=tmp)
try:
    # A loaded machine may take a while for the first frames (shader compile).
    if not wait_for(lambda: geometry() == (640, 360) and title_share() > 0.01, 60):
        check("window with the title lines", False, geometry())
        sys.exit(1)
    t0 = title_share()
    check("pointer shown after a move", step("a move", lambda: move(0), cursor_visible))
    check("pointer hidden after 3 s idle", wait_for(lambda: not cursor_visible()))
    check("pointer back after a move", step("a move", lambda: move(10), cursor_visible))

    check("title fades once the journey runs", step("Space", lambda: key(SPACE), lambda: title_share() < t0 / 4, 60),
          title_share())
    full, windowed = lambda: geometry() == (1376, 768), lambda: geometry() == (640, 360)
    check("F11 enters fullscreen", window_key(F11, full), geometry())
    check("F11 again leaves fullscreen", window_key(F11, windowed), geometry())
    window_key(F11, full)
    check("Esc leaves fullscreen", window_key(ESC, windowed), geometry())
    check("the journey goes on after that Esc", title_share() < t0 / 4, title_share())
    check("Esc when windowed goes back to the start",
          step("Esc", lambda: key(ESC), lambda: title_share() > t0 / 2), title_share())
finally:
    prog.terminate()
    prog.wait()
sys.exit(1 if failures else 0)
