"""Drives the tunnel tab, the exit picture chooser, the folder opener, a quick
preset and the test strike of a running miravel with xdotool, and reads what
記住目前狀態 wrote into 設定.ini (see panel2_ui.sh)."""
import math, os, shutil, signal, struct, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive
from drive import click, frames, hold_button, hold_key, point_at, step, wait_for, xdo

src = os.path.abspath(sys.argv[1])
part = sys.argv[2]  # "chooser" or "sound"
failures = []


def check(name, ok, info=""):
    print(("PASS " if ok else "FAIL ") + name, info, flush=True)
    if not ok:
        failures.append(name)


def grab(x, y, w, h):
    """Pixels of the screen as rows of (r, g, b)."""
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (w, h),
                          "-i", "%s+%d,%d" % (os.environ["DISPLAY"], x, y), "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def settings(app):
    path = os.path.join(app, "設定.ini")
    if not os.path.exists(path):
        return {}
    text = open(path, "rb").read().decode("utf-8")
    out, section = {}, ""
    for line in text.split("\r\n"):
        if line.startswith("["):
            section = line[1:-1]
        elif "=" in line and not section.startswith("狀態"):
            k, v = line.split("=", 1)
            out[section + "." + k] = v
    return out


def file_id(path):
    try:
        st = os.stat(path)
        return st.st_ino, st.st_mtime_ns
    except OSError:
        return None


def remember(app, y, x=620):
    """記住目前狀態, and the settings it wrote."""
    ini = os.path.join(app, "設定.ini")
    before = file_id(ini)
    if not step("記住目前狀態", lambda: click(x, y), lambda: file_id(ini) != before):
        check("記住目前狀態 writes 設定.ini", False)
    return settings(app)


def stored(name, app, y, actions, want, x=620):
    """A step whose effect is what 記住目前狀態 then stores: `actions` (the
    clicks) and the remember, done once more when want(settings) fails.
    The settings last stored."""
    got = {}

    def act():
        actions()
        frames(1)
        got.update(remember(app, y, x))

    # remember() has waited for the file: what it holds is known at once.
    step(name, act, lambda: want(got), seconds=1)
    return got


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
    check("the window draws its first frame", drive.first_frame(p.pid))
    point_at(700, 600)
    hold_key("p")  # pin the panel
    frames(2)
    return p


def visible(name):
    return xdo("search", "--onlyvisible", "--name", name) != ""


def focus_dialog(name):
    # What a window manager does for a new window.
    wait_for(lambda: visible(name))
    xdo("windowfocus", "--sync", window_named(name))


def type_into_dialog(text, name="選圖片"):
    """Types a path into the dialog's location field and takes it with Enter.
    The dialog is GTK's: it queues every event, so only its completion of
    the typed text is waited for."""
    focus_dialog(name)
    xdo("type", "--delay", 150, text)
    time.sleep(1.0)
    hold_key("Return")


def close_with(keys, name="選圖片"):
    """Ends the dialog with a key (or a typed path and Enter), once more if
    it stays open. True once it has gone."""
    return step("the dialog " + name + " closes", keys, lambda: window_named(name) == "")


def open_dialog(x=470, y=260, name="選圖片"):
    return step("the dialog " + name + " opens", lambda: click(x, y), lambda: visible(name))


def choose_alone(env, path):
    """The helper run alone: types `path`; its exit status and output."""
    h = subprocess.Popen([src, "--choose-file", "picture"], stdout=subprocess.PIPE, env=env)
    wait_for(lambda: dialog() != "", 60)
    type_into_dialog(path)
    try:
        out, _ = h.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        print("RETRY the helper's dialog: still open, Enter once more", flush=True)
        hold_key("Return")
        out, _ = h.communicate(timeout=60)
    return h.returncode, out


def tree(folder):
    """Every path under the folder, folders included."""
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, ds, fs in os.walk(folder) for n in ds + fs)


def md5s(folder):
    return {f: open(os.path.join(folder, f), "rb").read() for f in tree(folder) if os.path.isfile(os.path.join(folder, f))}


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
    # The helper's private folders go under TMPDIR: checked empty at the end.
    scratch = os.path.join(work, "tmp")
    os.makedirs(scratch)
    env = dict(os.environ, HOME=home, PATH=bin_dir + ":" + os.environ["PATH"], SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1", TMPDIR=scratch)
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("XDG_DATA_HOME", None)
    env.pop("XDG_CACHE_HOME", None)

    if part == "chooser":
        # ---- the helper alone ------------------------------------------------------------
        chosen = os.path.join(pics, "a one.JPG")
        rc, out = choose_alone(env, chosen)
        check("--choose-file picture alone prints the path and NUL", rc == 0 and out == chosen.encode() + b"\0",
              (rc, out))
        check("... and leaves nothing in a fresh home folder", tree(home) == [], tree(home))
        # A home folder that does not exist stays so.
        nohome = os.path.join(work, "nonexistent")
        rc, out = choose_alone(dict(env, HOME=nohome), chosen)
        check("a missing home folder: the path, and the folder still missing", rc == 0 and
              out == chosen.encode() + b"\0" and not os.path.exists(nohome), (rc, out, os.path.exists(nohome)))
        # A home with a recent-files list and bookmarks keeps both byte for byte.
        used = os.path.join(work, "used")
        os.makedirs(os.path.join(used, ".local/share"))
        os.makedirs(os.path.join(used, ".config/gtk-3.0"))
        with open(os.path.join(used, ".local/share/recently-used.xbel"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<xbel version="1.0">\n'
                    '<bookmark href="file:///tmp/x.png" added="2025-01-01T00:00:00Z" '
                    'modified="2025-01-01T00:00:00Z" visited="2025-01-01T00:00:00Z"/>\n</xbel>\n')
        with open(os.path.join(used, ".config/gtk-3.0/bookmarks"), "w") as f:
            f.write("file://%s pictures\n" % pics)
        before, names = md5s(used), tree(used)
        rc, out = choose_alone(dict(env, HOME=used), chosen)
        check("an existing recent-files list and bookmarks stay byte for byte, nothing added",
              rc == 0 and md5s(used) == before and tree(used) == names, (rc, tree(used)))
        h = subprocess.Popen([src, "--choose-file", "sound"], stdout=subprocess.PIPE, env=env)
        wait_for(lambda: window_named("選音檔") != "", 60)
        focus_dialog("選音檔")
        hold_key("Escape")
        out, _ = h.communicate(timeout=60)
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
            folder = os.path.join(app, "終點風光")
            ok = step("打開資料夾", lambda: click(690, 212), lambda: os.path.exists(record))
            lines = open(record).read().split("\n") if ok else []
            check("打開資料夾: xdg-open with the folder as its one argument", lines[:2] == ["1", folder], lines)
            check("the folder beside the program now exists", os.path.isdir(folder))
            check("no zombie child", wait_for(lambda: zombies_of(prog.pid) == 0, 10))

            def ink_and_fast():
                click(472, 116)  # 水墨
                frames(1)
                click(761, 92)  # 快
            s = stored("水墨 and 快", app, 240, ink_and_fast,
                       lambda s: (s.get("通道.style"), s.get("通道.flow")) == ("水墨", "2.00"))
            check("水墨 gives style=水墨", s.get("通道.style") == "水墨", s.get("通道.style"))
            check("快 gives flow=2.00", s.get("通道.flow") == "2.00", s.get("通道.flow"))

            def warp_mono():
                click(652, 116)  # 曲速: rows 3 and 4 appear
                frames(2)
                click(538, 140)  # 單色: the eight colours appear

            def colour_names():
                row3 = grab(560, 132, 220, 16)
                pink = sum(1 for line in row3 for (r, g, b) in line if r > 150 and b > 0.55 * r and g < 0.5 * r)
                red = sum(1 for line in row3 for (r, g, b) in line if r > 150 and g < 0.3 * r and b < 0.3 * r)
                colour_names.seen = (pink, red)
                return pink > 5 and red > 2
            check("單色 shows the colour names in their colours", step("曲速 and 單色", warp_mono, colour_names),
                  colour_names.seen)
            s = stored("粉", app, 288, lambda: click(760, 140),
                       lambda s: (s.get("通道.style"), s.get("通道.warp_color"), s.get("通道.warp_mono")) ==
                       ("曲速", "單色", "粉"))
            check("曲速, 單色, 粉 are stored", (s.get("通道.style"), s.get("通道.warp_color"), s.get("通道.warp_mono")) ==
                  ("曲速", "單色", "粉"), (s.get("通道.style"), s.get("通道.warp_color"), s.get("通道.warp_mono")))

            def scenery_on():
                # The box is a toggle: a repeated step ticks it only if it is still off.
                if settings(app).get("沿途風光.enabled") != "1":
                    click(384, 188)  # 沿途風光
                    frames(1)
            s = stored("沿途風光", app, 288, scenery_on, lambda s: s.get("沿途風光.enabled") == "1")

            def drag():
                point_at(817, 188)
                frames(1)
                xdo("mousedown", 1)
                frames(2)
                xdo("mousemove", 855, 188, "mousemove_relative", 1, 0)
                frames(2)
                xdo("mouseup", 1)

            def density_step(s):
                density = float(s.get("沿途風光.density", "nan"))
                return s.get("沿途風光.enabled") == "1" and density > 1 and (density * 4) == int(density * 4)
            s = stored("沿途風光 dragged", app, 288, drag, density_step)
            check("沿途風光 dragged: enabled=1 and a multiple of 0.25 above 1", density_step(s),
                  (s.get("沿途風光.enabled"), s.get("沿途風光.density")))

            # 選圖片… over the moving tunnel.
            check("the dialog 選圖片 opens", open_dialog())
            a = grab(1100, 250, 270, 300)

            def tunnel_moved():
                b = grab(1100, 250, 270, 300)
                tunnel_moved.n = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb)
                                     if max(abs(x - y) for x, y in zip(pa, pb)) > 6)
                return tunnel_moved.n > 200
            check("the tunnel moves beside the open dialog", wait_for(tunnel_moved, 30, 0.5), tunnel_moved.n)
            close_with(lambda: type_into_dialog(os.path.join(pics, "a one.JPG")))
            s = remember(app, 288)
            check("a one.JPG: 出口風光.enabled=1 with that path",
                  (s.get("出口風光.enabled"), s.get("出口風光.file")) == ("1", os.path.join(pics, "a one.JPG")),
                  (s.get("出口風光.enabled"), s.get("出口風光.file")))

            open_dialog()
            close_with(lambda: type_into_dialog(os.path.join(pics, "終點 風光", "夕陽.png")))
            s = remember(app, 288)
            check("a picture in 終點 風光", s.get("出口風光.file") == os.path.join(pics, "終點 風光", "夕陽.png"),
                  s.get("出口風光.file"))

            open_dialog()
            close_with(lambda: (focus_dialog("選圖片"), hold_key("Escape")))
            s2 = remember(app, 288)
            check("Esc changes nothing", s2.get("出口風光.file") == s.get("出口風光.file"), s2.get("出口風光.file"))

            open_dialog()
            # Completes to the one file, Enter takes it.
            close_with(lambda: type_into_dialog(os.path.join(pics, "lf") + "/"))

            def warning():
                row = grab(495, 252, 160, 16)
                warning.warm = sum(1 for line in row for (r, g, b) in line if r > 200 and 130 < g < 200 and 110 < b < 180)
                return warning.warm > 20
            check("a name with a line feed is refused with the warning text", wait_for(warning, 30, 0.5), warning.warm)
            s2 = remember(app, 288)
            check("... and the field keeps its value", s2.get("出口風光.file") == s.get("出口風光.file"),
                  s2.get("出口風光.file"))

            # The program's own shader cache aside, the dialogs left nothing in HOME.
            left = [f for f in tree(home) if not f.startswith(".cache")]
            check("HOME holds nothing of the dialogs", left == [], left)

            # Ending the program with a dialog open closes the dialog.
            open_dialog()
            helpers = helpers_of(prog.pid)
            check("one helper runs while the dialog is open", len(helpers) == 1, helpers)
            prog.send_signal(signal.SIGKILL)
            prog.wait()
            gone = wait_for(lambda: dialog() == "" and all(not os.path.exists("/proc/%d" % h) for h in helpers), 30)
            check("the dialog ends with the program", gone)
            check("... and its private folder is gone", wait_for(lambda: os.listdir(scratch) == [], 10),
                  os.listdir(scratch))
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
            def preset():
                click(440, 40)  # 背景聲音
                frames(2)
                click(550, 133)  # 凝神
            want = {"背景音樂.enabled": "1", "背景音樂.carrier_hz": "852", "背景音樂.carrier2_hz": "0",
                    "背景音樂.beat_hz": "18.0", "背景音樂.modulation": "關閉", "背景音樂.ambience": "",
                    "通道.seconds": "600"}
            s = stored("凝神", sound_app, 596, preset, lambda s: {k: s.get(k) for k in want} == want, 486)
            got = {k: s.get(k) for k in want}
            check("凝神 is stored", got == want, got)
            # Two seconds of the preset's sound after it was stored.
            size = os.path.getsize(capture) if os.path.exists(capture) else 0
            wait_for(lambda: os.path.getsize(capture) >= size + 2 * 48000 * 4, 60)
        finally:
            prog.kill()
            prog.wait()
        data = open(capture, "rb").read()
        n = len(data) // 4
        samples = struct.unpack("<%dh" % (2 * n), data[:4 * n])

        def power(ch, hz, start, count):
            # Goertzel over count frames of one channel.
            k = 2 * math.cos(2 * math.pi * hz / 48000)
            s1 = s2 = 0.0
            for i in range(start, start + count):
                s0 = samples[2 * i + ch] + k * s1 - s2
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
        def strikes():
            """(onsets, peak) of the capture so far: loudness per 10 ms; an onset
            is a rise from quiet to loud."""
            data = open(capture, "rb").read() if os.path.exists(capture) else b""
            n = len(data) // 4
            samples = struct.unpack("<%dh" % (2 * n), data[:4 * n])
            env_db = [max(abs(samples[j]) for j in range(2 * i * 480, 2 * (i + 1) * 480)) for i in range(n // 480)]
            peak = max(env_db) if env_db else 0
            onsets, quiet_before = 0, True
            for v in env_db:
                if quiet_before and v > 0.5 * peak:
                    onsets += 1
                    quiet_before = False
                elif v < 0.1 * peak:
                    quiet_before = True
            return onsets if peak > 1000 else 0, peak

        def quiet_now():
            """The last 0.1 s of the capture is below a tenth of its loudest."""
            data = open(capture, "rb").read()
            n = len(data) // 4
            tail = struct.unpack("<%dh" % (2 * 4800), data[4 * (n - 4800):4 * n]) if n > 4800 else (1 << 15,)
            return max(map(abs, tail)) < 0.1 * strikes()[1]

        try:
            def bowl():
                click(440, 40)  # 背景聲音
                frames(2)
                click(362, 568)  # 頌缽 (periodic strikes stay off)
                frames(1)
                click(846, 568)  # 試敲
            step("試敲", bowl, lambda: strikes()[0] >= 1)
            # The bowl rings on: the next strike counts once it has faded.
            wait_for(quiet_now, 60, 0.5)

            # Two presses in a row, each held: the second comes while the
            # first still rings, so together they are one more onset.
            def two_presses():
                hold_button()
                hold_button()
            step("試敲 twice", two_presses, lambda: strikes()[0] >= 2)
            # Long enough after it to show that nothing else strikes.
            size = os.path.getsize(capture)
            wait_for(lambda: os.path.getsize(capture) >= size + 3 * 48000 * 4, 60)
        finally:
            prog.kill()
            prog.wait()
        onsets, peak = strikes()
        check("試敲 with effects off: one strike, then two presses in a row: one more", peak > 1000 and onsets == 2,
              (onsets, peak))
finally:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
