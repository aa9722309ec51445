#!/usr/bin/env python3
"""Compares the tunnel pictures of two builds of the program.

  bench/compare_tunnel_shots.py OLD_BINARY NEW_BINARY [FOLDER]

Takes a --shot with each binary for every style (0..6) in these cases: journey
progress 0, 0.3 and 0.9, a second channel, the scenery (--scene) and each
sound-ring shape (--wave 0, 1, 2), at the default window size, on one Xvfb
display of its own. For every pair it reports how many bytes differ and the
largest difference (of 255); it exits 1 when a shot is missing, the sizes
differ or some byte differs by more than 2. The shots are kept in FOLDER
(default: a new temporary folder)."""
import concurrent.futures, os, shutil, subprocess, sys, tempfile

CASES = [
    ("p0", ["--seed", "1", "--p", "0"]),
    ("p0.3", ["--seed", "1", "--p", "0.3"]),
    ("p0.9", ["--seed", "1", "--p", "0.9"]),
    ("seed2", ["--seed", "271828", "--p", "0.3"]),
    ("scene", ["--seed", "1", "--p", "0.3", "--scene"]),
    ("wave0", ["--seed", "1", "--p", "0.3", "--wave", "0"]),
    ("wave1", ["--seed", "1", "--p", "0.3", "--wave", "1"]),
    ("wave2", ["--seed", "1", "--p", "0.3", "--wave", "2"]),
]
LIMIT = 2


def start_display():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1376x768x24", "-nolisten", "tcp", "-noreset"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            xvfb.kill()
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def shoot(binary, path, args, display):
    """One shot; under faketime (when installed) with the clock slowed a
    thousandfold, so what moves with the clock looks the same in every run."""
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1",
               FAKETIME_DONT_FAKE_MONOTONIC="0")
    command = [binary, "--shot", path] + args
    if shutil.which("faketime"):
        command = ["faketime", "-f", "+0 x0.001"] + command
    subprocess.run(["timeout", "600"] + command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def refuse_jemalloc(*binaries):
    """libfaketime and jemalloc deadlock while the process starts (faketime's
    start-up allocates, jemalloc's asks for the time): builds to compare
    under faketime are made with -DMIRAVEL_JEMALLOC=OFF, which draws alike."""
    if not shutil.which("faketime"):
        return
    for b in binaries:
        libs = subprocess.run(["ldd", b], capture_output=True, text=True).stdout
        if "libjemalloc" in libs:
            sys.exit(f"{b} uses jemalloc, which hangs under faketime: build it with "
                     "cmake -DMIRAVEL_JEMALLOC=OFF for this comparison")


def pixels(path):
    size = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height", "-of", "csv=p=0", path],
                          capture_output=True, text=True, check=True).stdout.strip()
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                         capture_output=True, check=True).stdout
    return size, raw


def compare(a, b):
    if a == b:
        return 0, 0
    differ = big = 0
    for x, y in zip(a, b):
        if x != y:
            differ += 1
            d = abs(x - y)
            if d > big:
                big = d
    return differ, big


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    old, new = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    refuse_jemalloc(old, new)
    folder = sys.argv[3] if len(sys.argv) == 4 else tempfile.mkdtemp(prefix="tunnel_shots_")
    os.makedirs(folder, exist_ok=True)
    xvfb, display = start_display()
    jobs = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for style in range(7):
                for name, args in CASES:
                    for tag, binary in (("old", old), ("new", new)):
                        path = os.path.join(folder, f"style{style}_{name}_{tag}.png")
                        jobs.append(pool.submit(shoot, binary, path, args + ["--style", str(style)], display))
            for j in jobs:
                j.result()
    finally:
        xvfb.terminate()
        xvfb.wait()
    bad = False
    worst = 0
    print(f"shots in {folder}")
    print(f"{'style':>5} {'case':>6} {'bytes differing':>16} {'largest':>8}")
    for style in range(7):
        for name, _ in CASES:
            a_path = os.path.join(folder, f"style{style}_{name}_old.png")
            b_path = os.path.join(folder, f"style{style}_{name}_new.png")
            if not (os.path.exists(a_path) and os.path.exists(b_path)):
                print(f"{style:>5} {name:>6} missing shot")
                bad = True
                continue
            (sa, a), (sb, b) = pixels(a_path), pixels(b_path)
            if sa != sb or len(a) != len(b):
                print(f"{style:>5} {name:>6} sizes differ: {sa} vs {sb}")
                bad = True
                continue
            differ, big = compare(a, b)
            worst = max(worst, big)
            flag = "  TOO FAR" if big > LIMIT else ""
            print(f"{style:>5} {name:>6} {differ:>8}/{len(a):<8} {big:>8}{flag}")
            bad = bad or big > LIMIT
    print(f"largest difference over all shots: {worst}/255 (limit {LIMIT})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
