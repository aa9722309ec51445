"""Drives the tunnel tab, the exit picture chooser, the folder opener, a quick
preset and the test strike of a running miravel with xdotool, and reads what
記住目前狀態 wrote into 設定.ini (see panel2_ui.sh)."""
import math, os, shutil, signal, struct, subprocess, sys, tempfile, time

src = os.path.abspath(sys.argv[1])
part = sys.argv[2]  # "chooser" or "sound"
failures = []


def check(name, ok, info=""):
    print(("PASS " if ok else "FAIL ") + name, info, flush=True)
    if not ok:
        failures.append(name)


def wait_for(cond, seconds, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        if cond():
            return True
        time.sleep(step)
    return cond()


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True).stdout.strip()


def click(x, y):
    # A warp, then a one-pixel move the window reports, then the press.
    xdo("mousemove", x - 1, y, "sleep", 0.05, "mousemove_relative", 1, 0)
    let_frames_pass(1)
    xdo("click", 1)
    let_frames_pass(2)


def let_frames_pass(count):
    """Time for `count` frames on a loaded machine."""
    time.sleep(0.6 * count)


def grab(x, y, w, h):
    """Pixels of the screen as rows of (r, g, b)."""
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (w, h),
                          "-i", "%s+%d,%d" % (os.environ["DISPLAY"], x, y), "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def settings(app):
    text = open(os.path.join(app, "設定.ini"), "rb").read().decode("utf-8")
    out, section = {}, ""
    for line in text.split("\r\n"):
        if line.startswith("["):
            section = line[1:-1]
        elif "=" in line and not section.startswith("狀態"):
            k, v = line.split("=", 1)
            out[section + "." + k] = v
    return out


def remember(app, y, x=620):
    before = os.path.getmtime(os.path.join(app, "設定.ini")) if os.path.exists(os.path.join(app, "設定.ini")) else 0
    click(x, y)
    ok = wait_for(lambda: os.path.exists(os.path.join(app, "設定.ini")) and
                  os.path.getmtime(os.path.join(app, "設定.ini")) != before, 10)
    if not ok:
        check("記住目前狀態 writes 設定.ini", False)
    return settings(app)


def window_named(name):
    found = xdo("search", "--name", name).split()
    return found[-1] if found else ""


def dialog():
    return window_named("選圖片")


def zombies_of(pid):
    n = 0
    for e in os.listdir("/proc"):
        if e.isdigit():
            try:
                stat = open("/proc/%s/stat" % e).read()
            except OSError:
                continue
            rest = stat[stat.rfind(")") + 2:].split()
            n += rest[0] == "Z" and int(rest[1]) == pid
    return n


def helpers_of(pid):
    found = []
    for e in os.listdir("/proc"):
        if e.isdigit():
            try:
                cmd = open("/proc/%s/cmdline" % e, "rb").read().split(b"\0")
            except OSError:
                continue
            if b"--choose-file" in cmd and cmd[-2:-1] == [str(pid).encode()]:
                found.append(int(e))
    return found


def start(app, env):
    p = subprocess.Popen([os.path.join(app, "miravel")], cwd=app, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    # The first frames take long on a loaded machine (shader compile).
    wait_for(lambda: xdo("search", "--onlyvisible", "--pid", p.pid) != "", 60)
    time.sleep(3)
    xdo("mousemove", 700, 600, "mousemove_relative", 1, 0)
    time.sleep(0.5)
    xdo("key", "p")  # pin the panel
    time.sleep(0.5)
    return p


def type_into_dialog(text, name="選圖片"):
    time.sleep(1.0)  # the dialog's first frames
    xdo("windowfocus", "--sync", window_named(name))  # what a window manager does for a new window
    xdo("type", "--delay", 150, text)
    time.sleep(1.0)
    xdo("key", "Return")


work = tempfile.mkdtemp()
try:
    home = os.path.join(work, "home")
    os.makedirs(home)
    pics = os.path.join(work, "pictures")
    os.makedirs(os.path.join(pics, "終點 風光"))
    os.makedirs(os.path.join(pics, "lf"))
    for name in ["a one.JPG", "終點 風光/夕陽.png", "lf/bad\nname.jpg"]:
        open(os.path.join(pics, name), "wb").close()
    # A recording xdg-open first in PATH.
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    record = os.path.join(work, "xdg-open.txt")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$@\" > '%s.tmp'; mv '%s.tmp' '%s'\n" % (record, record, record))
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env = dict(os.environ, HOME=home, PATH=bin_dir + ":" + os.environ["PATH"], SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1")
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("XDG_DATA_HOME", None)
    env.pop("XDG_CACHE_HOME", None)

    if part == "chooser":
        # ---- the helper alone ------------------------------------------------------------
        h = subprocess.Popen([src, "--choose-file", "picture"], stdout=subprocess.PIPE, env=env)
        wait_for(lambda: dialog() != "", 30)
        type_into_dialog(os.path.join(pics, "a one.JPG"))
        out, _ = h.communicate(timeout=20)
        check("--choose-file picture alone prints the path and NUL", h.returncode == 0 and
              out == os.path.join(pics, "a one.JPG").encode() + b"\0", (h.returncode, out))
        h = subprocess.Popen([src, "--choose-file", "sound"], stdout=subprocess.PIPE, env=env)
        wait_for(lambda: window_named("選音檔") != "", 30)
        time.sleep(1.0)
        xdo("windowfocus", "--sync", window_named("選音檔"))
        xdo("key", "Escape")
        out, _ = h.communicate(timeout=20)
        check("Esc: exit 1, nothing printed", h.returncode == 1 and out == b"", (h.returncode, out))
        quiet = {k: v for k, v in env.items() if k != "DISPLAY"}
        r = subprocess.run([src, "--choose-file", "picture"], env=quiet, capture_output=True, timeout=20)
        check("no display: exit 2", r.returncode == 2 and r.stdout == b"", r.returncode)

        # ---- the tunnel tab, the chooser and the opener -----------------------------------
        app = os.path.join(work, "app")
        os.makedirs(app)
        shutil.copy(src, os.path.join(app, "miravel"))
        prog = start(app, env)
        try:
            click(690, 212)  # 打開資料夾
            folder = os.path.join(app, "終點風光")
            ok = wait_for(lambda: os.path.exists(record), 10)
            lines = open(record).read().split("\n") if ok else []
            check("打開資料夾: xdg-open with the folder as its one argument", lines[:2] == ["1", folder], lines)
            check("the folder beside the program now exists", os.path.isdir(folder))
            time.sleep(0.5)
            check("no zombie child", zombies_of(prog.pid) == 0)

            click(472, 116)  # 水墨
            click(761, 92)  # 快
            s = remember(app, 240)
            check("水墨 gives style=水墨", s.get("通道.style") == "水墨", s.get("通道.style"))
            check("快 gives flow=2.00", s.get("通道.flow") == "2.00", s.get("通道.flow"))

            click(652, 116)  # 曲速: rows 3 and 4 appear
            click(538, 140)  # 單色: the eight colours appear
            row3 = grab(560, 132, 220, 16)
            pink = sum(1 for line in row3 for (r, g, b) in line if r > 150 and b > 0.55 * r and g < 0.5 * r)
            red = sum(1 for line in row3 for (r, g, b) in line if r > 150 and g < 0.3 * r and b < 0.3 * r)
            check("單色 shows the colour names in their colours", pink > 5 and red > 2, (pink, red))
            click(760, 140)  # 粉
            s = remember(app, 288)
            check("曲速, 單色, 粉 are stored", (s.get("通道.style"), s.get("通道.warp_color"), s.get("通道.warp_mono")) ==
                  ("曲速", "單色", "粉"), (s.get("通道.style"), s.get("通道.warp_color"), s.get("通道.warp_mono")))

            click(384, 188)  # 沿途風光
            xdo("mousemove", 817, 188, "sleep", 0.1, "mousemove_relative", 1, 0)
            let_frames_pass(1)
            xdo("mousedown", 1)
            let_frames_pass(2)
            xdo("mousemove", 855, 188, "mousemove_relative", 1, 0)
            let_frames_pass(2)
            xdo("mouseup", 1)
            let_frames_pass(2)
            s = remember(app, 288)
            density = float(s.get("沿途風光.density", "nan"))
            check("沿途風光 dragged: enabled=1 and a multiple of 0.25 above 1",
                  s.get("沿途風光.enabled") == "1" and density > 1 and (density * 4) == int(density * 4),
                  (s.get("沿途風光.enabled"), density))

            # 選圖片… over the moving tunnel.
            click(470, 260)
            check("the dialog 選圖片 opens", wait_for(lambda: dialog() != "", 30))
            a = grab(1100, 250, 270, 300)
            time.sleep(1.0)
            b = grab(1100, 250, 270, 300)
            moved = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if max(abs(x - y) for x, y in zip(pa, pb)) > 6)
            check("the tunnel moves beside the open dialog", moved > 200, moved)
            type_into_dialog(os.path.join(pics, "a one.JPG"))
            wait_for(lambda: dialog() == "", 10)
            s = remember(app, 288)
            check("a one.JPG: 出口風光.enabled=1 with that path",
                  (s.get("出口風光.enabled"), s.get("出口風光.file")) == ("1", os.path.join(pics, "a one.JPG")),
                  (s.get("出口風光.enabled"), s.get("出口風光.file")))

            click(470, 260)
            wait_for(lambda: dialog() != "", 30)
            type_into_dialog(os.path.join(pics, "終點 風光", "夕陽.png"))
            wait_for(lambda: dialog() == "", 10)
            s = remember(app, 288)
            check("a picture in 終點 風光", s.get("出口風光.file") == os.path.join(pics, "終點 風光", "夕陽.png"),
                  s.get("出口風光.file"))

            click(470, 260)
            wait_for(lambda: dialog() != "", 30)
            time.sleep(1.0)
            xdo("windowfocus", "--sync", dialog())
            xdo("key", "Escape")
            wait_for(lambda: dialog() == "", 10)
            s2 = remember(app, 288)
            check("Esc changes nothing", s2.get("出口風光.file") == s.get("出口風光.file"), s2.get("出口風光.file"))

            click(470, 260)
            wait_for(lambda: dialog() != "", 30)
            type_into_dialog(os.path.join(pics, "lf") + "/")  # completes to the one file, Enter takes it
            wait_for(lambda: dialog() == "", 10)
            time.sleep(0.5)
            row = grab(495, 252, 160, 16)
            warm = sum(1 for line in row for (r, g, b) in line if r > 200 and 130 < g < 200 and 110 < b < 180)
            check("a name with a line feed is refused with the warning text", warm > 20, warm)
            s2 = remember(app, 288)
            check("... and the field keeps its value", s2.get("出口風光.file") == s.get("出口風光.file"),
                  s2.get("出口風光.file"))

            xbel = os.path.join(home, ".local/share/recently-used.xbel")
            recent = open(xbel, encoding="utf-8", errors="replace").read() if os.path.exists(xbel) else ""
            check("HOME holds no recent-files entry", "<bookmark " not in recent and "pictures" not in recent, recent)
            dconf = [os.path.join(d, f) for d, _, fs in os.walk(home) for f in fs if "dconf" in d]
            check("HOME holds no dconf file", not dconf, dconf)

            # Ending the program with a dialog open closes the dialog.
            click(470, 260)
            wait_for(lambda: dialog() != "", 30)
            helpers = helpers_of(prog.pid)
            check("one helper runs while the dialog is open", len(helpers) == 1, helpers)
            prog.send_signal(signal.SIGKILL)
            prog.wait()
            gone = wait_for(lambda: dialog() == "" and all(not os.path.exists("/proc/%d" % h) for h in helpers), 10)
            check("the dialog ends with the program", gone)
        finally:
            if prog.poll() is None:
                prog.kill()
                prog.wait()

    if part == "sound":
        # ---- sound: a quick preset, then the test strike ---------------------------------
        sound_app = os.path.join(work, "sound")
        os.makedirs(sound_app)
        shutil.copy(src, os.path.join(sound_app, "miravel"))
        capture = os.path.join(work, "capture.raw")
        prog = start(sound_app, dict(env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture))
        try:
            click(440, 40)  # 背景聲音
            click(550, 133)  # 凝神
            s = remember(sound_app, 596, 486)
            want = {"背景音樂.enabled": "1", "背景音樂.carrier_hz": "852", "背景音樂.carrier2_hz": "0",
                    "背景音樂.beat_hz": "18.0", "背景音樂.modulation": "關閉", "背景音樂.ambience": "",
                    "通道.seconds": "600"}
            got = {k: s.get(k) for k in want}
            check("凝神 is stored", got == want, got)
            time.sleep(3)
        finally:
            prog.kill()
            prog.wait()
        data = open(capture, "rb").read()
        n = len(data) // 4
        frames = struct.unpack("<%dh" % (2 * n), data[:4 * n])

        def power(ch, hz, start, count):
            # Goertzel over count frames of one channel.
            k = 2 * math.cos(2 * math.pi * hz / 48000)
            s1 = s2 = 0.0
            for i in range(start, start + count):
                s0 = frames[2 * i + ch] + k * s1 - s2
                s2, s1 = s1, s0
            return s1 * s1 + s2 * s2 - k * s1 * s2

        start_at = max(0, n - 48000)
        left = (power(0, 852, start_at, 24000), power(0, 870, start_at, 24000))
        right = (power(1, 852, start_at, 24000), power(1, 870, start_at, 24000))
        check("凝神: 852 Hz left, 870 Hz right", n > 48000 and left[0] > 100 * left[1] and right[1] > 100 * right[0],
              (n, left, right))

        strike_app = os.path.join(work, "strike")
        os.makedirs(strike_app)
        shutil.copy(src, os.path.join(strike_app, "miravel"))
        capture = os.path.join(work, "strike.raw")
        prog = start(strike_app, dict(env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture))
        try:
            click(440, 40)  # 背景聲音
            click(362, 568)  # 頌缽 (periodic strikes stay off)
            click(846, 568)  # 試敲
            time.sleep(4)
            xdo("click", "--repeat", 2, "--delay", 8, 1)  # two presses at once
            time.sleep(4)
        finally:
            prog.kill()
            prog.wait()
        data = open(capture, "rb").read()
        n = len(data) // 4
        frames = struct.unpack("<%dh" % (2 * n), data[:4 * n])
        # Loudness per 10 ms; an onset is a rise from quiet to loud.
        env_db = [max(abs(frames[j]) for j in range(2 * i * 480, 2 * (i + 1) * 480)) for i in range(n // 480)]
        peak = max(env_db) if env_db else 0
        onsets, quiet_before = 0, True
        for v in env_db:
            if quiet_before and v > 0.5 * peak:
                onsets += 1
                quiet_before = False
            elif v < 0.1 * peak:
                quiet_before = True
        check("試敲 with effects off: one strike, then two presses at once: one more", peak > 1000 and onsets == 2, (onsets, peak))
finally:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
