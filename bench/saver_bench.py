#!/usr/bin/env python3
"""The Windows saver's cost under Wine: kova.scr /s full screen on the display of the Wine run
(script/with-wine, KOVA_SCREEN for its size), its CPU per second of running from /proc over a
measured stretch after a warm-up, then stopped.

    script/with-wine python3 bench/saver_bench.py --saver PATH [--seconds 20] [--warm-up 10]
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests'))
from drivers.proc import cpu_seconds  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--saver', required=True)
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--warm-up', type=float, default=10)
    args = parser.parse_args()
    # Wine's loader becomes the Windows process in place, so the child's pid is the saver's.
    saver = subprocess.Popen(['wine', args.saver, '/s'], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        time.sleep(args.warm_up)
        if saver.poll() is not None:
            sys.exit('saver_bench: the saver ended early')
        t0, c0 = time.monotonic(), cpu_seconds(saver.pid)
        time.sleep(args.seconds)
        t1, c1 = time.monotonic(), cpu_seconds(saver.pid)
    finally:
        saver.kill()
        saver.wait()
    screen = os.environ.get('KOVA_SCREEN', '1024x768x24')
    print(f'kova.scr /s under Wine on a {screen} screen: {100 * (c1 - c0) / (t1 - t0):.1f} % of a '
          f'core ({args.seconds:g} s measured after {args.warm_up:g} s)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
