#!/usr/bin/env python3
"""Compares the pictures of two builds of the program.

  bench/compare_shots.py OLD_BINARY NEW_BINARY [FOLDER]

Takes a --shot with each binary of every cosmic-background scene (--cosmos
0..25, two --seed values), every tunnel case of compare_tunnel_shots.py (all
seven styles) and the exit sequence (--exitpic with a made-up picture, --endt
1.6, 3, 6 and 12), at the default window size, on one Xvfb display of its own.
The background's stars twinkle with the program's clock, so both builds run
under faketime with a clock slowed a thousandfold (the package `faketime`);
without it the cosmos shots differ from run to run.

For every pair it reports how many bytes differ and the largest difference (of
255). Along the limbs of planets with an atmosphere (the disc's soft edge now
blends into the halo) bytes may differ by more: those within LIMB_PX of a
limb are counted apart and allowed. It exits 1 when a shot is missing, the
sizes differ or some other byte differs by more than 2. The shots are kept in
FOLDER (default: a new temporary folder)."""
import concurrent.futures, math, os, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_tunnel_shots import CASES as TUNNEL_CASES, LIMIT, refuse_jemalloc, shoot, start_display  # noqa: E402

WIDTH, HEIGHT = 1376, 768
LIMB_PX = 3
SEEDS = ("3", "271828")
EXIT_TIMES = ("1.6", "3", "6", "12")
SCENE_TIME = 20.0  # the default --cosmost

# Planets whose halo shows around their disc, per scene: the centre's x as
# s × side × (k × aspect + plus) for (side, k, plus), its y and the radius, in
# the shader's scene units. The side s is ±1 from the scene seed; both count.
DEFAULT = ((1, 0.5, -0.19), -0.13, 0.38)
LIMBS = {k: [DEFAULT] for k in (3, 12, 13, 14)}
LIMBS.update({
    4: [((1, 0.5, -0.19), -0.13, 0.42)],
    5: [((-1, 0.26, 0.0), 0.27, 0.07)],  # the small companion
    6: [((1, 0.5, -0.19), -0.13, 0.34)],
    7: [((1, 0.5, -0.19), -0.13, 0.42)],
    8: [((1, 0.27, 0.0), -0.04, 0.19)],
    9: [((1, 0.3, 0.0), -0.08, 0.28)],
    10: [((1, 0.3, 0.0), -0.10, 0.30)],
    11: [((1, 0.3, 0.0), -0.10, 0.27)],
    15: [((1, 0.5, -0.19), -0.13, 0.36)],
    17: [((1, 0.5, -0.19), -0.13, 0.36)],
    19: [((0, 0.0, 0.0), -2.05, 1.65)],
})


def limb_circles(scene):
    """Circles (x, y, radius) in PNG pixels (y down) of the scene's limbs."""
    asp = WIDTH / HEIGHT
    zoom = 1.0 + 0.12 * (1.0 - math.exp(-SCENE_TIME / 90.0))
    out = []
    for (side, k, plus), cy, r in LIMBS.get(scene, []):
        for s in (1, -1):
            cx = s * side * (k * asp + plus)
            out.append((cx * zoom * HEIGHT + WIDTH / 2, HEIGHT / 2 - cy * zoom * HEIGHT, r * zoom * HEIGHT))
    return out


def make_picture(path):
    """A landscape of pale sky (clouds may form there) over dark ground."""
    sky = "lt(Y,H*0.58)"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "nullsrc=s=1920x1080,geq="
                    f"r='if({sky},150+90*sin(X/97)*sin(Y/61)+20*sin(X/13),40+30*sin(X/7))':"
                    f"g='if({sky},175+70*sin(X/97)*sin(Y/61),70+20*sin(Y/5))':"
                    f"b='if({sky},235+20*sin(X/50),40)'",
                    "-frames:v", "1", path], check=True)


def cases(picture):
    """(name, arguments, scene with limbs or None)."""
    out = []
    for scene in range(26):
        for seed in SEEDS:
            out.append((f"cosmos{scene}_seed{seed}", ["--cosmos", str(scene), "--seed", seed], scene))
    for style in range(7):
        for name, args in TUNNEL_CASES:
            out.append((f"style{style}_{name}", args + ["--style", str(style)], None))
    for t in EXIT_TIMES:
        out.append((f"exit{t}", ["--seed", "1", "--exitpic", picture, "--endt", t], None))
    return out


def difference(a_path, b_path):
    """Size of each, and |a - b| per RGBA byte (computed by ffmpeg)."""
    def size(p):
        return subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=width,height", "-of", "csv=p=0", p],
                              capture_output=True, text=True, check=True).stdout.strip()
    sa, sb = size(a_path), size(b_path)
    if sa != sb:
        return sa, sb, None
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", a_path, "-i", b_path, "-filter_complex",
                          "[0]format=rgba[a];[1]format=rgba[b];[a][b]blend=all_mode=difference",
                          "-f", "rawvideo", "-pix_fmt", "rgba", "-"], capture_output=True, check=True).stdout
    return sa, sb, raw


def judge(raw, circles):
    """Bytes differing, largest difference off the limbs, and on them."""
    differ = len(raw) - raw.count(0)
    if max(raw, default=0) <= LIMIT:
        return differ, max(raw, default=0), 0
    over = raw.translate(bytes(0 if v <= LIMIT else 1 for v in range(256)))
    off = on = 0
    i = over.find(1)
    while i >= 0:
        px = i // 4
        x, y = px % WIDTH + 0.5, px // WIDTH + 0.5
        near = any(abs(math.hypot(x - cx, y - cy) - r) <= LIMB_PX for cx, cy, r in circles)
        if near:
            on = max(on, raw[i])
        else:
            off = max(off, raw[i])
        i = over.find(1, i + 1)
    return differ, max(off, max((v for v in range(1, LIMIT + 1) if raw.find(v) >= 0), default=0)), on


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    old, new = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    refuse_jemalloc(old, new)
    folder = sys.argv[3] if len(sys.argv) == 4 else tempfile.mkdtemp(prefix="shots_")
    os.makedirs(folder, exist_ok=True)
    if not shutil.which("faketime"):
        print("faketime is missing: the cosmos shots will differ with the clock")
    picture = os.path.join(folder, "exit_picture.png")
    make_picture(picture)
    all_cases = cases(picture)
    xvfb, display = start_display()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            jobs = [pool.submit(shoot, binary, os.path.join(folder, f"{name}_{tag}.png"), args, display)
                    for name, args, _ in all_cases for tag, binary in (("old", old), ("new", new))]
            for j in jobs:
                j.result()
    finally:
        xvfb.terminate()
        xvfb.wait()
    bad = False
    worst = worst_limb = 0
    print(f"shots in {folder}")
    print(f"{'case':>22} {'bytes differing':>18} {'largest':>8} {'on a limb':>10}")
    for name, _, scene in all_cases:
        a_path, b_path = (os.path.join(folder, f"{name}_{tag}.png") for tag in ("old", "new"))
        if not (os.path.exists(a_path) and os.path.exists(b_path)):
            print(f"{name:>22} missing shot")
            bad = True
            continue
        sa, sb, raw = difference(a_path, b_path)
        if raw is None:
            print(f"{name:>22} sizes differ: {sa} vs {sb}")
            bad = True
            continue
        differ, big, limb = judge(raw, limb_circles(scene) if scene is not None else [])
        worst, worst_limb = max(worst, big), max(worst_limb, limb)
        flag = "  TOO FAR" if big > LIMIT else ""
        print(f"{name:>22} {differ:>9}/{len(raw):<8} {big:>8} {limb:>10}{flag}")
        bad = bad or big > LIMIT
    print(f"largest difference off the limbs: {worst}/255 (limit {LIMIT}); on the limbs: {worst_limb}/255")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
