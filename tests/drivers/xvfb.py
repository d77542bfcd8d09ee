"""Xvfb, the virtual X server the tests and benchmarks draw on.

    with Xvfb('1024x768x24', extra=['-extension', 'MIT-SHM']) as x:
        x.run(['xdpyinfo'])          # a program on its display
        x.display, x.env             # ':N', and os.environ with DISPLAY set to it
        x.process                    # the server itself (to stop it, signal it, end it)

Each server picks a free display itself and names it on a pipe, so that servers may run side by
side; it counts as started once it answers xdpyinfo. On a busy machine a server now and then never
names its display: one that has not within `name_timeout` s is ended and another started, up to
`attempts` in all, and what each of them printed is shown. close() ends it, stopped or not.

From bench/, with the tests' folder on sys.path:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests'))
    from drivers.xvfb import Xvfb

As a program, it runs a command on a server of its own and ends the server afterwards
(script/with-wine starts its display so):
    xvfb.py [--screen WxHxD] [--tag NAME] -- CMD [ARGS...]
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

if __name__ == '__main__':
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from drivers.proc import end_process  # noqa: E402
from harness import Failure  # noqa: E402


class Xvfb:
    def __init__(self, screen='1024x768x24', extra=(), timeout=30, attempts=3, name_timeout=20,
                 tag='Xvfb'):
        """Starts a server with one screen of `screen` (WIDTHxHEIGHTxDEPTH) and the further
        arguments `extra`; waits up to `timeout` s for it to answer. Retries are reported on
        stderr, each line led by `tag`."""
        self.process = None
        self.printed = None
        for attempt in range(1, attempts + 1):
            number = self._start(screen, extra, name_timeout)
            if number.isdigit():
                break
            message = f'{tag}: Xvfb did not report a display (attempt {attempt} of {attempts})'
            lines = [f'{tag}: Xvfb: {line}' for line in self._printed().splitlines()]
            self.close()
            if attempt == attempts:
                raise Failure('\n'.join([message] + lines))
            print('\n'.join([message] + lines), file=sys.stderr, flush=True)
        self.display = f':{number}'
        self.env = dict(os.environ, DISPLAY=self.display)
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and self.run(['xdpyinfo']).returncode != 0:
            if time.monotonic() > deadline:
                self.close()
                raise Failure(f'Xvfb {self.display} did not answer within {timeout} s')
            time.sleep(0.05)
        if self.process.poll() is not None:
            printed = self._printed()
            self.close()
            raise Failure(f'Xvfb {self.display} ended at its start:\n{printed}')

    def _start(self, screen, extra, name_timeout):
        """Starts one server; returns what it named on the pipe within `name_timeout` s."""
        self.printed = tempfile.TemporaryFile()
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(writer), '-screen', '0', screen, '-nolisten', 'tcp',
             '-noreset', *extra], stdout=self.printed, stderr=subprocess.STDOUT,
            pass_fds=(writer,))
        os.close(writer)
        named = b''
        deadline = time.monotonic() + name_timeout
        try:
            # The pipe ends early only if the server does, its end of the pipe with it.
            while b'\n' not in named:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([reader], [], [], left)[0]:
                    break
                chunk = os.read(reader, 64)
                if not chunk:
                    break
                named += chunk
        finally:
            os.close(reader)
        return named.decode(errors='replace').strip()

    def _printed(self):
        self.printed.seek(0)
        return self.printed.read().decode(errors='replace')

    def run(self, args, **kw):
        """Runs a program on the display to its end; its output is captured as text."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kw)

    def close(self):
        if self.process is None:
            return
        end_process(self.process)
        if self.printed is not None:
            self.printed.close()
            self.printed = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main():
    parser = argparse.ArgumentParser(
        description='Runs a command on an Xvfb server of its own, then ends the server.')
    parser.add_argument('--screen', default='1024x768x24', help='WIDTHxHEIGHTxDEPTH')
    parser.add_argument('--tag', default='xvfb', help='what leads the lines it prints')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not command:
        parser.error('no command')
    try:
        server = Xvfb(args.screen, tag=args.tag)
    except Failure as e:
        print(e, file=sys.stderr)
        return 1
    with server:
        child = subprocess.Popen(command, env=server.env)
        # A key press at the terminal reaches the command itself; a signal sent to this
        # process alone is handed on, so that the command ends in its own way.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        for number in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, lambda n, _: child.send_signal(n))
        status = child.wait()
    return status if status >= 0 else 128 - status


if __name__ == '__main__':
    sys.exit(main())
