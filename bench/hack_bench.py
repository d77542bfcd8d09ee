#!/usr/bin/env python3
"""The hack's cost on an X server: kova --root on a private Xvfb screen of each size, with the
default delay, once sending what changed and once the whole frame on every tick. For a measured
stretch after a warm-up it reads the CPU time of the hack and of Xvfb from /proc, and the hack
says how many frames it presented in how long (--stats). Beside it, in the same stretch, runs the
floor (kova-bench --floor: a block of the frame's size blanked once every 10 ms tick, the thread
asleep in between), so that the hack's cost is read as a ratio to it on the machine as it is then.

    hack_bench.py --kova PATH --bench PATH [--seconds 20] [--runs 1] [--sizes 1920x1080,3840x2160]

With several runs each figure is the median of the runs.

The hack's seed is fixed (1), so that both ways of presenting show the same stars.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests'))
from drivers.proc import cpu_seconds  # noqa: E402
from drivers.xvfb import Xvfb  # noqa: E402


def measure(kova, bench, size, whole, seconds, warm_up=10.0):
    x = Xvfb(f'{size}x24', tag='hack_bench')
    server, display = x.process, x.display
    floor = None
    try:
        args = [kova, '--root', '--stats', '--seed', '1'] + (['--whole'] if whole else [])
        hack = subprocess.Popen(args, env=dict(os.environ, DISPLAY=display),
                                stderr=subprocess.PIPE, text=True)
        floor = subprocess.Popen([bench, '--floor', size])
        time.sleep(warm_up)
        t0, h0, x0, f0 = (time.monotonic(), cpu_seconds(hack.pid), cpu_seconds(server.pid),
                          cpu_seconds(floor.pid))
        time.sleep(seconds)
        t1, h1, x1, f1 = (time.monotonic(), cpu_seconds(hack.pid), cpu_seconds(server.pid),
                          cpu_seconds(floor.pid))
        floor.terminate()
        floor.wait()
        hack.send_signal(signal.SIGTERM)
        _, err = hack.communicate(timeout=30)
        words = err.split()
        # "kova: N frames presented in T s, P pixels sent per frame; CPU per frame: D ms drawing,
        # S ms converting and sending"
        frames, taken = int(words[words.index('frames') - 1]), float(words[words.index('in') + 1])
        sent = float(words[words.index('pixels') - 1])
        drawing = float(words[words.index('drawing,') - 2])
        sending = float(words[words.index('converting') - 2])
        span = t1 - t0
        return (100 * (h1 - h0) / span, 100 * (x1 - x0) / span, 100 * (f1 - f0) / span,
                frames / taken, sent, drawing, sending)
    finally:
        if floor and floor.poll() is None:
            floor.terminate()
            floor.wait()
        x.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--kova', required=True)
    parser.add_argument('--bench', required=True, help='kova-bench, for its --floor')
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--runs', type=int, default=1)
    parser.add_argument('--sizes', default='1920x1080,3840x2160')
    args = parser.parse_args()
    print(f'kova --root on Xvfb, default delay (10 ms): {args.seconds:g} s measured after 10 s '
          '(1000 frames, so that the depths are spread as they then stay), beside the floor '
          '(the whole 32-bit frame blanked once a tick)' +
          (f'; medians of {args.runs} runs' if args.runs > 1 else ''))
    print()
    print('| size | presentation | hack CPU (% of a core) | X server CPU | floor CPU '
          '| hack / floor | (hack + X server) / floor | frames presented per second '
          '| pixels sent per frame | CPU per frame: drawing, converting and sending (ms) |')
    print('|---|---|---|---|---|---|---|---|---|---|')
    for size in args.sizes.split(','):
        for whole in (False, True):
            runs = [measure(args.kova, args.bench, size, whole, args.seconds)
                    for _ in range(args.runs)]
            hack, server, floor, fps, sent, drawing, sending = (
                statistics.median(run[i] for run in runs) for i in range(7))
            ratio = statistics.median(run[0] / run[2] for run in runs)
            both = statistics.median((run[0] + run[1]) / run[2] for run in runs)
            what = 'whole frame every tick' if whole else 'what changed'
            print(f'| {size.replace("x", " x ")} | {what} | {hack:.1f} | {server:.1f} | '
                  f'{floor:.1f} | {ratio:.2f} | {both:.2f} | {fps:.1f} | {sent:,.0f} | '
                  f'{drawing:.3f}, {sending:.3f} |', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
