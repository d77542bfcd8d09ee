#!/usr/bin/env python3
"""The hack's cost on an X server: kova --root on a private Xvfb screen of each size (its Present
refreshing 60 times a second), with the default delay, sending what changed. For a measured stretch
after a warm-up it reads the CPU time of the hack and of Xvfb from /proc, and the hack says how many
steps it took and frames it presented in how long (--stats). Beside it, in the same stretch, runs
the floor (kova-bench --floor: a block of the frame's size blanked once every 10 ms tick, the
thread asleep in between), so that the hack's cost is read as a ratio to it on the machine as it is
then. With --before, a build from before (one that presents a frame on every step, or any other)
runs the same way, alternating with this one, and the table gives this build's hack plus server
as a share of that one's.

    hack_bench.py --kova PATH --bench PATH [--before PATH] [--seconds 20] [--runs 1]
                  [--sizes 1920x1080,3840x2160] [--whole]

With several runs each figure is the median of the runs. --whole adds the rows of each build
sending the whole frame every time.

The hack's seed is fixed (1), so that every way of presenting shows the same stars.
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


def parse_stats(err):
    """Steps and frames a second, pixels sent per frame and the hack's own CPU per frame (ms),
    from its --stats line: "kova: [S steps and] F frames presented in T s, P pixels sent per
    frame; CPU per frame: D ms drawing, C ms converting and sending[; ...]"."""
    words = err.split()
    frames, taken = int(words[words.index('frames') - 1]), float(words[words.index('in') + 1])
    steps = int(words[words.index('steps') - 1]) if 'steps' in words else frames
    sent = float(words[words.index('pixels') - 1])
    drawing = float(words[words.index('drawing,') - 2])
    sending = float(words[words.index('converting') - 2])
    return steps / taken, frames / taken, sent, drawing, sending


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
        span = t1 - t0
        return (100 * (h1 - h0) / span, 100 * (x1 - x0) / span, 100 * (f1 - f0) / span,
                *parse_stats(err))
    finally:
        if floor and floor.poll() is None:
            floor.terminate()
            floor.wait()
        x.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--kova', required=True)
    parser.add_argument('--bench', required=True, help='kova-bench, for its --floor')
    parser.add_argument('--before', help='another build of kova, to compare with')
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--runs', type=int, default=1)
    parser.add_argument('--sizes', default='1920x1080,3840x2160')
    parser.add_argument('--whole', action='store_true', help='also send the whole frame')
    args = parser.parse_args()
    builds = [('this build', args.kova)] + ([('before', args.before)] if args.before else [])
    print(f'kova --root on Xvfb (60 refreshes a second), default delay (10 ms): {args.seconds:g} s '
          'measured after 10 s (1000 steps, so that the depths are spread as they then stay), '
          'beside the floor (the whole 32-bit frame blanked once a tick)' +
          (f'; medians of {args.runs} runs, the builds alternating' if args.runs > 1 else ''))
    print()
    print('| size | build | presentation | hack CPU (% of a core) | X server CPU | floor CPU '
          '| hack / floor | (hack + X server) / floor | hack + X server, share of before '
          '| steps per second | frames presented per second | hack, X server CPU per frame (ms) '
          '| pixels sent per frame | hack\'s own CPU per frame: drawing, converting and sending '
          '(ms) |')
    print('|---|---|---|---|---|---|---|---|---|---|---|---|---|---|')
    for size in args.sizes.split(','):
        for whole in (False, True) if args.whole else (False,):
            runs = {name: [] for name, _ in builds}
            for _ in range(args.runs):
                for name, kova in builds:
                    runs[name].append(measure(kova, args.bench, size, whole, args.seconds))
            both = {name: statistics.median(r[0] + r[1] for r in runs[name]) for name in runs}
            for name, _ in builds:
                rows = runs[name]
                hack, server, floor, steps, fps, sent, drawing, sending = (
                    statistics.median(run[i] for run in rows) for i in range(8))
                ratio = statistics.median(run[0] / run[2] for run in rows)
                total = statistics.median((run[0] + run[1]) / run[2] for run in rows)
                share = f'{both[name] / both["before"]:.2f}' if 'before' in both else '-'
                hack_ms = statistics.median(10 * run[0] / run[4] for run in rows)
                server_ms = statistics.median(10 * run[1] / run[4] for run in rows)
                what = 'whole frame every time' if whole else 'what changed'
                print(f'| {size.replace("x", " x ")} | {name} | {what} | {hack:.1f} | {server:.1f} '
                      f'| {floor:.1f} | {ratio:.2f} | {total:.2f} | {share} | {steps:.1f} '
                      f'| {fps:.1f} | {hack_ms:.3f}, {server_ms:.3f} | {sent:,.0f} '
                      f'| {drawing:.3f}, {sending:.3f} |', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
