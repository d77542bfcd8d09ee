#!/usr/bin/env python3
"""kova-wayland's cost on a Wayland compositor, beside the hack's on an X server and the floor.

kova-wayland runs on one 1920 x 1080 output of headless sway (pixman renderer, 60 Hz), and kova
--root on a 1920 x 1080 Xvfb screen, each with the default delay, one after the other. For a
measured stretch after a warm-up it reads from /proc the CPU time of the client (kova-wayland's
processes together) and of its server, and the client says how many frames it presented and the
pixels it sent (--stats): so the cost per second and per frame drawn. Beside each, in the same
stretch, runs the floor (kova-bench --floor: a block of the frame's size blanked once every 10 ms
tick, the thread asleep in between), against which the costs are read as ratios on the machine as
it is then. Last, kova-wayland's CPU while no frame callback comes: sway stopped (SIGSTOP) with
kova-wayland waiting on it. With --before, another build of kova-wayland (the build before a
change) is measured the same way in every run, between the two, without the stopped stretch.

    wayland_bench.py --wayland PATH --kova PATH --bench PATH [--before PATH]... [--seconds 20]
                     [--runs 1]

With several runs each figure is the median of the runs. The seed is fixed (1). For
kova-wayland the pixels sent are the pixels damaged.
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
from drivers.sway import Sway  # noqa: E402
from drivers.xvfb import Xvfb  # noqa: E402

SIZE = '1920x1080'
PIXELS = 1920 * 1080


def tree(pid):
    """Process `pid` and its children, as pids."""
    try:
        with open(f'/proc/{pid}/task/{pid}/children') as f:
            return [pid] + [int(c) for c in f.read().split()]
    except OSError:
        return [pid]


def cpu_of(pids):
    return sum(cpu_seconds(p) for p in pids)


def stats_of(err):
    """(frames, seconds, pixels sent per frame) from a --stats line."""
    words = err.split()
    frames = int(words[words.index('frames') - 1])
    taken = float(words[words.index('in') + 1])
    sent = float(words[words.index('pixels') - 1])
    return frames, taken, sent


def stretch(client_pids, server_pid, bench, seconds, warm_up):
    """CPU seconds per second of the client, the server and the floor over the stretch."""
    floor = subprocess.Popen([bench, '--floor', SIZE])
    try:
        time.sleep(warm_up)
        t0, c0, s0, f0 = (time.monotonic(), cpu_of(client_pids()), cpu_seconds(server_pid),
                          cpu_seconds(floor.pid))
        time.sleep(seconds)
        t1, c1, s1, f1 = (time.monotonic(), cpu_of(client_pids()), cpu_seconds(server_pid),
                          cpu_seconds(floor.pid))
    finally:
        floor.terminate()
        floor.wait()
    span = t1 - t0
    return (c1 - c0) / span, (s1 - s0) / span, (f1 - f0) / span


def measure_wayland(path, bench, seconds, warm_up=10.0, hidden=True):
    with Sway([SIZE]) as sway:
        p = subprocess.Popen([path, '--stats', '--seed', '1'], env=sway.env,
                             stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(1)
            pids = tree(p.pid)
            client, server, floor = stretch(lambda: pids, sway.process.pid, bench, seconds,
                                            warm_up)
            # No frame callback while sway is stopped: what waiting costs.
            stopped = time.monotonic()
            if hidden:
                sway.stop()
                time.sleep(1)
                h0, t0 = cpu_of(pids), time.monotonic()
                time.sleep(seconds)
                hidden = (cpu_of(pids) - h0) / (time.monotonic() - t0)
                sway.resume()
            stopped = time.monotonic() - stopped
        finally:
            p.send_signal(signal.SIGTERM)
            _, err = p.communicate(timeout=30)
    frames, taken, sent = stats_of(err)
    # Frames come at the output's rate while sway runs, none while it is stopped.
    return client, server, floor, frames / (taken - stopped), sent, hidden


def measure_hack(path, bench, seconds, warm_up=10.0):
    x = Xvfb(f'{SIZE}x24', tag='wayland_bench')
    try:
        p = subprocess.Popen([path, '--root', '--stats', '--seed', '1'],
                             env=dict(x.env), stderr=subprocess.PIPE, text=True)
        try:
            client, server, floor = stretch(lambda: [p.pid], x.process.pid, bench, seconds,
                                            warm_up)
        finally:
            p.send_signal(signal.SIGTERM)
            _, err = p.communicate(timeout=30)
    finally:
        x.close()
    frames, taken, sent = stats_of(err)
    return client, server, floor, frames / taken, sent, 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--wayland', required=True, help='kova-wayland')
    parser.add_argument('--kova', required=True, help='the hack, for the X figures beside')
    parser.add_argument('--bench', required=True, help='kova-bench, for its --floor')
    parser.add_argument('--before', action='append', default=[],
                        help='another build of kova-wayland, measured beside')
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--runs', type=int, default=1)
    args = parser.parse_args()
    print(f'1920 x 1080, default delay (10 ms steps): {args.seconds:g} s measured after 10 s, '
          'beside the floor (the whole 32-bit frame blanked once a 10 ms tick)' +
          (f'; medians of {args.runs} runs' if args.runs > 1 else ''))
    print()
    print('| client on server | client CPU (% of a core) | server CPU | floor CPU '
          '| client / floor | frames presented per second | client CPU per frame (ms) '
          '| server CPU per frame (ms) | share of the buffer sent per frame '
          '| client CPU with no frame callback |')
    print('|---|---|---|---|---|---|---|---|---|---|')
    contenders = [('kova-wayland on headless sway (pixman, 60 Hz)', measure_wayland, args.wayland)]
    contenders += [(f'{path} on headless sway',
                    lambda p, b, t: measure_wayland(p, b, t, hidden=False), path)
                   for path in args.before]
    contenders += [('kova --root on Xvfb', measure_hack, args.kova)]
    # Run by run, each contender in turn, so that a change in the machine's load falls on all.
    runs = [[] for _ in contenders]
    for _ in range(args.runs):
        for (name, measure, path), taken in zip(contenders, runs):
            taken.append(measure(path, args.bench, args.seconds))
    for (name, measure, path), taken in zip(contenders, runs):
        client, server, floor, fps, sent, hidden = (
            statistics.median(run[i] for run in taken) for i in range(6))
        ratio = statistics.median(run[0] / run[2] for run in taken)
        hidden_text = f'{100 * hidden:.3f} %' if path == args.wayland else '-'
        print(f'| {name} | {100 * client:.1f} | {100 * server:.1f} | {100 * floor:.1f} | '
              f'{ratio:.2f} | {fps:.1f} | {1e3 * client / fps:.3f} | {1e3 * server / fps:.3f} | '
              f'{100 * sent / PIXELS:.1f} % | {hidden_text} |', flush=True)
        for run in taken:
            print(f'|   run | {100 * run[0]:.1f} | {100 * run[1]:.1f} | {100 * run[2]:.1f} | '
                  f'{run[0] / run[2]:.2f} | {run[3]:.1f} | {1e3 * run[0] / run[3]:.3f} | '
                  f'{1e3 * run[1] / run[3]:.3f} | {100 * run[4] / PIXELS:.1f} % | |', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
