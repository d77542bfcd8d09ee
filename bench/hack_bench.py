#!/usr/bin/env python3
"""The hack's cost on an X server: kova --root on a private Xvfb screen of each size, with the
default delay, once sending what changed and once the whole frame on every tick. For a measured
stretch after a warm-up it reads the CPU time of the hack and of Xvfb from /proc, and the hack
says how many frames it presented in how long (--stats).

    hack_bench.py --kova PATH [--seconds 20] [--sizes 1920x1080,3840x2160]

The hack's seed is fixed (1), so that both ways of presenting show the same stars.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

TICKS = os.sysconf('SC_CLK_TCK')


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def start_xvfb(size):
    reader, writer = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(writer), '-screen', '0', f'{size}x24',
                               '-nolisten', 'tcp', '-noreset'], pass_fds=(writer,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writer)
    with os.fdopen(reader) as f:
        number = f.readline().strip()
    if not number.isdigit():
        sys.exit('hack_bench: Xvfb did not start')
    return server, f':{number}'


def measure(kova, size, whole, seconds, warm_up=10.0):
    server, display = start_xvfb(size)
    try:
        args = [kova, '--root', '--stats', '--seed', '1'] + (['--whole'] if whole else [])
        hack = subprocess.Popen(args, env=dict(os.environ, DISPLAY=display),
                                stderr=subprocess.PIPE, text=True)
        time.sleep(warm_up)
        t0, h0, x0 = time.monotonic(), cpu_seconds(hack.pid), cpu_seconds(server.pid)
        time.sleep(seconds)
        t1, h1, x1 = time.monotonic(), cpu_seconds(hack.pid), cpu_seconds(server.pid)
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
        return (100 * (h1 - h0) / span, 100 * (x1 - x0) / span, frames / taken, sent, drawing,
                sending)
    finally:
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--kova', required=True)
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--sizes', default='1920x1080,3840x2160')
    args = parser.parse_args()
    print(f'kova --root on Xvfb, default delay (10 ms): {args.seconds:g} s measured after 10 s '
          '(1000 frames, so that the depths are spread as they then stay)')
    print()
    print('| size | presentation | hack CPU (% of a core) | X server CPU (% of a core) '
          '| frames presented per second | pixels sent per frame | CPU per frame: drawing, '
          'converting and sending (ms) |')
    print('|---|---|---|---|---|---|---|')
    for size in args.sizes.split(','):
        for whole in (False, True):
            hack, server, fps, sent, drawing, sending = measure(args.kova, size, whole,
                                                                 args.seconds)
            what = 'whole frame every tick' if whole else 'what changed'
            print(f'| {size.replace("x", " x ")} | {what} | {hack:.1f} | {server:.1f} | '
                  f'{fps:.1f} | {sent:,.0f} | {drawing:.3f}, {sending:.3f} |', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
