"""Checks the breathing practice screen and a practice run (see breath.sh)."""
import ctypes, math, os, shutil, struct, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import breath_png
import drive
import xscreen
from capture_clock import CaptureClock
from drive import frames, hold_key, step, wait_for

prog = os.path.abspath(sys.argv[1])
failures = []


def check(name, ok, info=""):
    print(("PASS " if ok else "FAIL ") + name, info, flush=True)
    if not ok:
        failures.append(name)


def near(c, want, tol):
    return all(abs(a - b) <= tol for a, b in zip(c, want))


tmp = tempfile.mkdtemp()
quiet = dict(os.environ, SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1")

# ---- screenshots ---------------------------------------------------------------
SHOTS = {
    "exhale": ["--breath", "4", "--breathpat", "0"],
    "countdown": ["--breath", "-2.5"],
    "inhale": ["--breath", "1"],
    "hold": ["--breath", "5", "--breathpat", "1"],
    "blend": ["--breath", "4", "--breathbg", "2"],
    "clear": ["--breath", "4", "--orbclear", "1"],
    "panel": ["--breath", "4", "--panel"],
}
# All at once: each is a program of its own on the same display.
running = []
for name, args in SHOTS.items():
    background = [] if "--breathbg" in args else ["--breathbg", "0"]
    running.append(subprocess.Popen([prog, "--shot", os.path.join(tmp, name + ".png"), *background, *args],
                                    env=quiet, cwd=tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
for r in running:
    r.wait(timeout=180)


def shot(name):
    return breath_png.load(os.path.join(tmp, name + ".png"))

CX, CY = 688, 349
im = shot("exhale")
corners = [im.px(0, 0), im.px(1375, 0), im.px(0, 767), im.px(1375, 767)]
check("corners are the veil (4, 6, 14)", all(c == (4, 6, 14) for c in corners), corners)
r = im.orb_radius(CX, CY, 188)
check("orb radius about 188 px", abs(r - 188) <= 3, r)
check("orb centred at x 688", abs(im.luma(CX - 94, CY) - im.luma(CX + 94, CY)) < 12)
check("orb centred at y 349", abs(im.luma(CX, CY - 94) - im.luma(CX, CY + 94)) < 25)
check("violet at 0.5 R", near(im.px(CX + 94, CY), (185, 167, 222), 12), im.px(CX + 94, CY))
check("white dot at the ring's top", min(im.px(688, 131)) > 200, im.px(688, 131))
# Labels: dark text on the orb (the phase name above the centre, the number below).
dark = lambda y0, y1: sum(im.luma(x, y) < 80 for x in range(640, 736) for y in range(y0, y1))
check("phase label and number on the orb", dark(318, 352) > 80 and dark(366, 392) > 20,
      (dark(318, 352), dark(366, 392)))
grey = lambda img, y0, y1: sum(img.luma(x, y) > 90 for x in range(560, 820) for y in range(y0, y1))
check("pattern and time lines", grey(im, 606, 630) > 80 and grey(im, 638, 660) > 60)

im = shot("countdown")
r = im.orb_radius(CX, CY, 77)
check("countdown: radius about 77 px", abs(r - 77) <= 3, r)
c = im.px(CX + 38, CY)
check("countdown: cyan", c[2] > c[0] + 60 and c[1] > c[0] + 30, c)
check("countdown: no progress ring", max(im.px(688, 131)) < 60, im.px(688, 131))

im = shot("inhale")
r = im.orb_radius(CX, CY, 93)
check("inhale at 1 s: radius about 93 px", abs(r - 93) <= 3, r)
check("inhale at 1 s: the dot at (906, 349)", min(im.px(906, 349)) > 200, im.px(906, 349))

im = shot("hold")
check("box hold: warm at 0.5 R", near(im.px(CX + 94, CY), (224, 196, 154), 12), im.px(CX + 94, CY))

im = shot("blend")
r = im.orb_radius(CX, 384, 188)
check("融入通道: orb centred at y 384", abs(r - 188) <= 4, r)
white = sum(min(im.px(x, y)) > 235 for x in range(640, 736) for y in range(350, 390))
check("融入通道: outlined light labels", white > 60, white)

im = shot("clear")
check("orb transparency 1: only the veil at the orb", im.px(CX + 94, CY) == (4, 6, 14) and
      im.px(CX, CY + 150) == (4, 6, 14), (im.px(CX + 94, CY), im.px(CX, CY + 150)))
check("orb transparency 1: the lines remain", grey(im, 606, 630) > 80)

def buttons(img):
    """Pixels of the toolkit's blue buttons in the control area's band."""
    return [(x, y) for y in range(700, 750) for x in range(420, 960, 2)
            if (lambda p: p[2] > 90 and p[2] > p[0] + 40)(img.px(x, y))]

im = shot("panel")
check("--panel: the control area with its buttons", len(buttons(im)) > 100, len(buttons(im)))
im = shot("exhale")
check("without --panel: no control area", len(buttons(im)) == 0, len(buttons(im)))

# ---- a practice run -------------------------------------------------------------
d, root = xscreen.open_root()


class Screen:
    """The window's picture, grabbed from the X server."""
    def __init__(self):
        img = xscreen.grab(d, root, 0, 0, 1376, 768)
        self.img = img

    def px(self, x, y):
        o = y * self.img.bytes_per_line + 4 * x
        return self.img.data[o + 2], self.img.data[o + 1], self.img.data[o]

    def luma(self, x, y):
        r, g, b = self.px(x, y)
        return 0.299 * r + 0.587 * g + 0.114 * b

    orb_radius = breath_png.Image.orb_radius


def screen_buttons(s):
    return [(x, y) for y in range(700, 750) for x in range(420, 960, 2)
            if (lambda p: p[2] > 90 and p[2] > p[0] + 40)(s.px(x, y))]


def pause_hint(s):
    """Warm pixels of the pause hint above the ring (the particles are cool)."""
    return sum((lambda p: p[0] > 150 and p[0] - p[2] > 30)(s.px(x, y)) for x in range(560, 820) for y in range(84, 110))


run = os.path.join(tmp, "run")
os.mkdir(run)
shutil.copy(prog, os.path.join(run, "miravel"))
with open(os.path.join(run, "設定.ini"), "w", encoding="utf-8") as f:
    f.write("[背景音樂]\nenabled=1\nmode=純音\ncarrier_hz=300\ncarrier2_hz=0\nvolume=5\n"
            "[背景音效]\nenabled=1\nsound=木魚\nend_sound=不敲\n"
            "[呼吸練習]\nminutes=1\nguide=無\nchime=0\nbackground=深色\n")
raw = os.path.join(run, "out.raw")
env = dict(quiet, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw)
clock = CaptureClock(raw)
p = subprocess.Popen([os.path.join(run, "miravel"), "--breath", "55"], env=env, cwd=run,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def samples():
    data = open(raw, "rb").read() if os.path.exists(raw) else b""
    n = len(data) // 4
    s = struct.unpack(f"<{n * 2}h", data[:n * 4])
    return s[0::2]


def onsets(left):
    """Start of the faint tone and of every strike (10 ms windows, seconds): a strike
    is a window four times louder than the loudest of the 0.3 s before it."""
    win = 480
    peaks = [max(map(abs, left[i * win:(i + 1) * win])) for i in range(len(left) // win)]
    tone = next((i for i, v in enumerate(peaks) if v > 5), None)
    if tone is None:
        return None, []
    hits = []
    for i in range(tone + 30, len(peaks)):
        if peaks[i] > 300 and peaks[i] > 4 * max(peaks[i - 30:i]) and (not hits or i * win / 48000 - hits[-1] > 0.5):
            hits.append(i * win / 48000)
    return tone * win / 48000, hits


def amplitude(x, start, seconds, hz):
    a, n = int(start * 48000), int(seconds * 48000)
    seg = x[a:a + n]
    c = 2 * math.cos(2 * math.pi * hz / 48000)
    s1 = s2 = 0.0
    for v in seg:
        s1, s2 = v + c * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - c * s1 * s2, 0)) * 2 / max(len(seg), 1)


try:
    check("the practice screen appears",
          wait_for(lambda: Screen().px(0, 0) == (4, 6, 14) and Screen().luma(CX, CY) > 100, 90))
    # The bowl ends the minute (55 s in, 5 s to go).
    wait_for(lambda: len(onsets(samples())[1]) >= 1, 40)
    # The pointer has not moved since the start, more than 3 s ago: only the
    # finish keeps the controls.
    check("finished: the control area stays", wait_for(lambda: len(screen_buttons(Screen())) > 100),
          len(screen_buttons(Screen())))
    # 再一次 is the first button from the left.
    b = screen_buttons(Screen())
    small_orb = lambda: abs(Screen().orb_radius(CX, CY, 77) - 77) <= 4
    if b:
        bx = min(x for x, _ in b) + 12
        by = sorted(y for _, y in b)[len(b) // 2]
        # The finished screen's orb may be as small: the click's frames first.
        step("再一次", lambda: (drive.click(bx, by), frames(2)), small_orb)
    check("再一次: a new countdown with the small orb", small_orb(), Screen().orb_radius(CX, CY, 77))
    c = Screen().px(CX + 38, CY)
    check("再一次: the inhale colour", c[2] > c[0] + 60, c)
    check("Space pauses (the hint shows)", step("Space", lambda: hold_key("space"), lambda: pause_hint(Screen()) > 15),
          pause_hint(Screen()))
    time.sleep(3.5)  # a running countdown would be over and the orb growing
    frames(2)
    s = Screen()
    check("paused in the countdown: it stands still",
          pause_hint(s) > 15 and abs(s.orb_radius(CX, CY, 77) - 77) <= 4, s.orb_radius(CX, CY, 77))
    check("Space resumes", step("Space", lambda: hold_key("space"), lambda: pause_hint(Screen()) == 0))
    check("resumed: the first inhale grows the orb", wait_for(lambda: Screen().luma(CX + 100, CY) > 100, 40))
    check("the control area hides after 3 s of rest", wait_for(lambda: len(screen_buttons(Screen())) == 0))
    for k in ["r", "s", "p", "Up", "Down"]:
        hold_key(k)
    frames(2)
    s = Screen()
    check("R, S, P and the arrows leave the practice on", s.px(0, 0) == (4, 6, 14) and s.luma(CX, CY) > 100)
    heard = len(samples())  # the sound up to the end of the practice
    check("Esc leaves the practice", step("Esc", lambda: hold_key("Escape"), lambda: Screen().px(0, 0) != (4, 6, 14) or
                                          Screen().luma(CX, CY - 150) > 60))
finally:
    p.terminate()
    p.wait()
    clock.stop()

# After Esc the user's own periodic strikes (木魚, on) return: only the sound of
# the practice is judged.
left = samples()[:heard] if "heard" in dir() else samples()
tone, hits = onsets(left)
check("sound captured", tone is not None)
if tone is not None:
    gaps = [round(h - tone, 2) for h in hits]
    check("exactly one strike", len(hits) == 1, gaps)
    if hits:
        # Timed by when the sound was written: the capture itself may run behind
        # real time. No frame advances the practice by more than 0.1 s, so a loaded
        # machine that draws fewer than 10 frames a second brings the bowl late,
        # but never early.
        gap = clock.seconds_between(raw, round(tone * 48000), round(hits[0] * 48000))
        check("the bowl 5 s in (later only on a slow machine)", gap is not None and 4.9 <= gap <= 60.0,
              None if gap is None else round(gap, 2))
        bowl = amplitude(left, hits[0] + 0.05, 0.4, 236.0)
        fish = max(amplitude(left, hits[0], 0.1, hz) for hz in (760.0, 900.0, 988.0))
        check("the strike is the 236 Hz singing bowl", bowl > 300 and bowl > 4 * fish, (round(bowl), round(fish)))
shutil.rmtree(tmp, ignore_errors=True)
sys.exit(1 if failures else 0)
