"""Headless Weston, a compositor without layer-shell and without an idle protocol: the one the
tests show kova-wayland's xdg-shell path and its missing-protocol messages on.

    with Weston() as w:
        w.env                       # os.environ with WAYLAND_DISPLAY and XDG_RUNTIME_DIR

Weston runs as root, on the headless backend with the pixman renderer, in a runtime folder of its
own. close() ends it and removes the folder.
"""
import os
import shutil
import subprocess
import tempfile
import time

from drivers.proc import end_process
from harness import Failure


class Weston:
    def __init__(self, timeout=30):
        self.root = tempfile.mkdtemp(prefix='kova-weston-')
        os.chmod(self.root, 0o700)
        self.log_path = os.path.join(self.root, 'weston.log')
        self.log = open(self.log_path, 'wb')
        socket = 'kova-weston'
        env = dict(os.environ, XDG_RUNTIME_DIR=self.root)
        env.pop('WAYLAND_DISPLAY', None)
        env.pop('WAYLAND_SOCKET', None)
        self.process = subprocess.Popen(
            ['weston', '--backend=headless-backend.so', '--use-pixman', f'--socket={socket}',
             '--idle-time=0'], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.env = dict(env, WAYLAND_DISPLAY=socket)
        deadline = time.monotonic() + timeout
        while not os.path.exists(os.path.join(self.root, socket)):
            if self.process.poll() is not None or time.monotonic() > deadline:
                printed = self.printed()
                self.close()
                raise Failure(f'weston did not start:\n{printed}')
            time.sleep(0.05)

    def printed(self):
        self.log.flush()
        with open(self.log_path, 'rb') as f:
            return f.read().decode(errors='replace')[-4000:]

    def close(self):
        end_process(self.process)
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
