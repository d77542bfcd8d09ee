"""Headless sway, the Wayland compositor the tests and benchmarks show kova-wayland on.

    with Sway(outputs=['1280x720', '800x600@2']) as s:   # HEADLESS-1, HEADLESS-2 (scale 2)
        s.env                       # os.environ with WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK
        s.msg('output', 'HEADLESS-2', 'disable')
        s.shot('HEADLESS-1')        # (width, height, RGB bytes) of that output, by grim
        s.process                   # sway itself (to stop it, signal it, end it)

sway refuses to run as root: it runs as `nobody`, in a runtime folder of its own, on the headless
backend with the pixman renderer and no input devices, so that it needs no GPU, seat or display.
Clients running as root connect to its socket. close() ends it, stopped or not, and removes the
folder.
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from drivers.proc import end_process
from harness import Failure


def read_ppm(data):
    """(width, height, RGB bytes) of a binary PPM's bytes."""
    fields = data.split(maxsplit=4)
    if len(fields) < 5 or fields[0] != b'P6' or fields[3] != b'255':
        raise Failure('not a binary PPM of 8-bit channels')
    width, height = int(fields[1]), int(fields[2])
    return width, height, fields[4][:width * height * 3]


class Sway:
    def __init__(self, outputs=('1280x720',), timeout=30):
        """Starts sway with one headless output per entry of `outputs`, each WIDTHxHEIGHT or
        WIDTHxHEIGHT@SCALE, side by side from the left; waits up to `timeout` s for its socket
        and its outputs."""
        self.root = tempfile.mkdtemp(prefix='kova-sway-')
        os.chmod(self.root, 0o755)
        self.run_dir = os.path.join(self.root, 'run')
        os.mkdir(self.run_dir, 0o700)
        os.chown(self.run_dir, 65534, 65534)
        self.outputs = [f'HEADLESS-{n + 1}' for n in range(len(outputs))]
        config = os.path.join(self.root, 'config')
        with open(config, 'w') as f:
            f.write(''.join(self._output_line(name, spec, self._left(outputs, n))
                            for n, (name, spec) in enumerate(zip(self.outputs, outputs))))
        os.chmod(config, 0o644)
        self.log_path = os.path.join(self.root, 'sway.log')
        self.log = open(self.log_path, 'wb')
        env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'XDG_RUNTIME_DIR': self.run_dir,
               'WLR_BACKENDS': 'headless', 'WLR_RENDERER': 'pixman',
               'WLR_LIBINPUT_NO_DEVICES': '1', 'WLR_HEADLESS_OUTPUTS': str(len(outputs))}
        self.process = subprocess.Popen(
            ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', 'sway', '-c',
             config], env=env, stdout=self.log, stderr=subprocess.STDOUT, cwd=self.root)
        try:
            self.env = self._wait_for_sockets(timeout)
            deadline = time.monotonic() + timeout
            while len(self.active_outputs()) < len(outputs):
                if time.monotonic() > deadline:
                    raise Failure(f'sway has not its {len(outputs)} outputs after {timeout} s')
                time.sleep(0.05)
        except Failure:
            self.close()
            raise

    @staticmethod
    def _left(outputs, n):
        left = 0
        for spec in outputs[:n]:
            size, _, scale = spec.partition('@')
            left += int(size.split('x')[0]) // int(scale or 1)
        return left

    @staticmethod
    def _output_line(name, spec, left):
        size, _, scale = spec.partition('@')
        return f'output {name} mode {size} position {left} 0 scale {scale or 1}\n'

    def _wait_for_sockets(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise Failure(f'sway ended at its start:\n{self.printed()}')
            displays = [p for p in glob.glob(os.path.join(self.run_dir, 'wayland-*'))
                        if not p.endswith('.lock')]
            ipc = glob.glob(os.path.join(self.run_dir, 'sway-ipc.*.sock'))
            if displays and ipc:
                return dict(os.environ, XDG_RUNTIME_DIR=self.run_dir,
                            WAYLAND_DISPLAY=os.path.basename(displays[0]), SWAYSOCK=ipc[0])
            if time.monotonic() > deadline:
                raise Failure(f'sway made no sockets within {timeout} s:\n{self.printed()}')
            time.sleep(0.05)

    def printed(self):
        self.log.flush()
        with open(self.log_path, 'rb') as f:
            return f.read().decode(errors='replace')[-4000:]

    def msg(self, *args):
        """swaymsg's answer to the command `args`; a refusal fails."""
        r = subprocess.run(['swaymsg', *args], env=self.env, capture_output=True, text=True,
                           timeout=30)
        if r.returncode != 0:
            raise Failure(f'swaymsg {" ".join(args)}: {r.stdout}{r.stderr}')
        return r.stdout

    def active_outputs(self):
        r = subprocess.run(['swaymsg', '-r', '-t', 'get_outputs'], env=getattr(self, 'env', {}),
                           capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            return []
        return [o['name'] for o in json.loads(r.stdout) if o.get('active')]

    def add_output(self, spec, left):
        """A new headless output of `spec` (as in the constructor) at x = `left`; its name."""
        before = set(self.active_outputs())
        self.msg('create_output')
        name = None
        deadline = time.monotonic() + 30
        while not name:
            new = set(self.active_outputs()) - before
            name = next(iter(new), None)
            if time.monotonic() > deadline:
                raise Failure('sway made no new output')
            time.sleep(0.05)
        size, _, scale = spec.partition('@')
        self.msg('output', name, 'mode', size, 'position', str(left), '0', 'scale', scale or '1')
        return name

    def shot(self, output):
        """(width, height, RGB bytes) of what `output` shows, at its device pixels."""
        r = subprocess.run(['grim', '-t', 'ppm', '-o', output, '-'], env=self.env,
                           capture_output=True, timeout=30)
        if r.returncode != 0:
            raise Failure(f'grim -o {output}: {r.stderr.decode(errors="replace")}')
        return read_ppm(r.stdout)

    def type_key(self, key='Escape'):
        """A key pressed and released through the virtual keyboard, into the focused surface.
        Without input devices the seat has a keyboard only while wtype runs, and a client gets its
        keyboard only once the seat has one: the key comes a moment after, as on a desk."""
        subprocess.run(['wtype', '-s', '300', '-k', key], env=self.env, check=True, timeout=30)

    def stop(self):
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def close(self):
        end_process(self.process)
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
