"""Xvfb, the virtual X server the tests draw on.

    with Xvfb('1024x768x24', extra=['-extension', 'MIT-SHM']) as x:
        x.run(['xdpyinfo'])          # a program on its display
        x.display, x.env             # ':N', and os.environ with DISPLAY set to it
        x.process                    # the server itself (to stop it, signal it, end it)

Each server picks a free display itself and names it on a pipe, so that servers may run side by
side; it counts as started once it answers xdpyinfo. close() ends it, stopped or not.
"""
import os
import signal
import subprocess
import time

from harness import Failure


class Xvfb:
    def __init__(self, screen='1024x768x24', extra=(), timeout=30):
        """Starts a server with one screen of `screen` (WIDTHxHEIGHTxDEPTH) and the further
        arguments `extra`; waits up to `timeout` s for it to answer."""
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(writer), '-screen', '0', screen, '-nolisten', 'tcp',
             '-noreset', *extra], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(writer,))
        os.close(writer)
        with os.fdopen(reader) as f:
            number = f.readline().strip()
        if not number.isdigit():
            self.close()
            raise Failure('Xvfb did not name its display')
        self.display = f':{number}'
        self.env = dict(os.environ, DISPLAY=self.display)
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and self.run(['xdpyinfo']).returncode != 0:
            if time.monotonic() > deadline:
                self.close()
                raise Failure(f'Xvfb {self.display} did not answer within {timeout} s')
            time.sleep(0.05)
        if self.process.poll() is not None:
            raise Failure(f'Xvfb {self.display} ended at its start')

    def run(self, args, **kw):
        """Runs a program on the display to its end; its output is captured as text."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kw)

    def close(self):
        if self.process.poll() is None:
            # A stopped server would not take its SIGTERM until it went on.
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
