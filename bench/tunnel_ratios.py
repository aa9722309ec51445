#!/usr/bin/env python3
"""Runs bench_tunnel_frame several times and reports, per size and style, the
tunnel's frame time as a multiple of the trivial full-screen shader: "sum" is
the tunnel's time over the trivial frames drawn right before each tunnel frame,
"fastest" the fastest tunnel frame over the fastest trivial one (the least
disturbed by a busy machine), "cpu" the CPU time of the whole process per
tunnel frame over that per trivial frame (BM_Trivial), with "cpu ms" the
tunnel's; each the median over the runs, with the range.

  xvfb-run -a -s "-screen 0 1376x768x24" bench/tunnel_ratios.py build/bench_tunnel_frame [RUNS] [THREADS...]

THREADS are values of LP_NUM_THREADS (default: 8 and 2). The load average is
printed before every run: on a busy machine the figures are noisy."""
import json, os, statistics, subprocess, sys


def one_run(binary, threads):
    env = dict(os.environ, LP_NUM_THREADS=str(threads))
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=0.3"],
                         env=env, check=True, capture_output=True, text=True).stdout
    data = json.loads(out[out.index("{"):])
    ratios, trivial_cpu = {}, {}
    for b in data["benchmarks"]:
        parts = b["name"].split("/")
        if parts[0] == "BM_Trivial":
            trivial_cpu[(parts[1], parts[2])] = b["cpu_time"]
    for b in data["benchmarks"]:
        parts = b["name"].split("/")
        if parts[0] == "BM_Tunnel":
            ratios[(parts[1], parts[2], parts[3])] = (b["x_trivial"], b["x_trivial_min"], b["real_time"],
                                                      b["cpu_time"] / trivial_cpu[(parts[1], parts[2])],
                                                      b["cpu_time"])
    return ratios


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    thread_list = [int(t) for t in sys.argv[3:]] or [8, 2]
    for threads in thread_list:
        collected = {}
        loads = []
        for _ in range(runs):
            loads.append(open("/proc/loadavg").read().split()[0])
            for key, value in one_run(binary, threads).items():
                collected.setdefault(key, []).append(value)
        print(f"LP_NUM_THREADS={threads}, {runs} runs, load average at each start: {' '.join(loads)}")
        print(f"{'size':>9} {'style':>5} {'sum':>7} {'(range)':>14} {'fastest':>8} {'(range)':>14} {'ms':>7}"
              f" {'cpu':>7} {'(range)':>14} {'cpu ms':>7}")
        for (w, h, style), values in sorted(collected.items(), key=lambda kv: (-int(kv[0][0]), int(kv[0][2]))):
            r = [v[0] for v in values]
            f = [v[1] for v in values]
            ms = [v[2] for v in values]
            c = [v[3] for v in values]
            cms = [v[4] for v in values]
            print(f"{w + 'x' + h:>9} {style:>5} {statistics.median(r):7.1f} "
                  f"{'(%.1f..%.1f)' % (min(r), max(r)):>14} {statistics.median(f):8.1f} "
                  f"{'(%.1f..%.1f)' % (min(f), max(f)):>14} {statistics.median(ms):7.1f}"
                  f" {statistics.median(c):7.1f} {'(%.1f..%.1f)' % (min(c), max(c)):>14} {statistics.median(cms):7.1f}")
        print()


if __name__ == "__main__":
    main()
