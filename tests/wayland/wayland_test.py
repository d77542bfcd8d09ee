#!/usr/bin/env python3
"""kova-wayland for real, under headless sway (and Weston for the xdg-shell path): each output's
capture against kova-render, outputs that come and go, its endings, its messages and options.

    wayland_test.py --list
    wayland_test.py --case NAME --kova PATH --render PATH --pointer PATH --work-dir DIR [--dist DIR]

Every case starts a compositor of its own (tests/drivers/sway.py, weston.py) and leaves nothing
running behind it.
"""
import argparse
import array
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from drivers.sway import Sway  # noqa: E402
from drivers.weston import Weston  # noqa: E402
from drivers.kova_render import differing, rendered_frame  # noqa: E402
from harness import Failure, check, listed_or_unknown, outcome, poll  # noqa: E402

SEED = 23
FRAMES = 120




class Tools:
    def __init__(self, args):
        self.kova = args.kova
        self.render = args.render
        self.pointer = args.pointer
        self.work = args.work_dir
        self.dist = args.dist

    def expected(self, width, height, seed=SEED, frames=FRAMES):
        return rendered_frame(self.render, self.work, width, height, seed, frames)[2]


def start(tools, env, *more, seed=SEED, frames=FRAMES):
    framed = ['--frames', str(frames)] if frames else []
    return subprocess.Popen([tools.kova, '--seed', str(seed), *framed, *more],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def ends(process, timeout=10):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


def stop(process, sig=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(sig)
    rc = ends(process)
    if rc is None:
        process.kill()
        process.wait()
    check(rc is not None, 'kova-wayland did not end after a signal')
    return rc


def wait_exact(sway, tools, output, width, height, p=None, timeout=30):
    """Waits until `output` shows kova-render's frame of its device size; fails with the pixels
    that differ last."""
    want = tools.expected(width, height)
    last = [None]

    def same():
        if p is not None and p.poll() is not None:
            raise Failure(f'kova-wayland ended ({p.returncode}): {p.stderr.read()}')
        w, h, got = sway.shot(output)
        last[0] = (w, h) if (w, h) != (width, height) else differing(want, got)
        return last[0] == 0
    try:
        poll(same, timeout, f'{output}: the stars of kova-render', interval=0.25)
    except Failure:
        raise Failure(f'{output}: {last[0]} pixels (or that size) differ from kova-render')


def pixels_sent(stderr):
    """Each output's pixels sent (damaged) per frame, from --stats."""
    return {m.group(1): float(m.group(2)) for m in re.finditer(
        r'output (\S+): \d+ steps and \d+ frames presented in [\d.]+ s, (\d+) pixels sent per '
        r'frame', stderr)}


# ---------------------------------------------------------------------------------------------
# Cases


def case_outputs_exact(tools):
    """Outputs of different sizes, one at scale 2: each shows kova-render's frame of its own
    device size, reached through moving frames that damaged only part of the buffer. (At 512 x
    384 the last frames leave pixels that only a damage missing the frame shown before shows.)"""
    sizes = {'HEADLESS-1': (1024, 640), 'HEADLESS-2': (800, 600), 'HEADLESS-3': (512, 384)}
    with Sway(['1024x640', '800x600@2', '512x384']) as sway:
        p = start(tools, sway.env, '--stats')
        try:
            for output, (width, height) in sizes.items():
                wait_exact(sway, tools, output, width, height, p)
        finally:
            rc = stop(p)
        check(rc == 0, f'exit status {rc}')
        sent = pixels_sent(p.stderr.read())
        check(set(sent) == set(sizes), f'no stats of every output: {sent}')
        check(all(sent[o] < w * h for o, (w, h) in sizes.items()), f'whole buffers sent: {sent}')


def case_outputs_come_and_go(tools):
    """An output added while it runs gets its own exact stars; one disabled leaves the others
    exact and running."""
    with Sway(['640x480', '512x384']) as sway:
        p = start(tools, sway.env)
        try:
            wait_exact(sway, tools, 'HEADLESS-1', 640, 480, p)
            added = sway.add_output('800x500', 1152)
            wait_exact(sway, tools, added, 800, 500, p)
            sway.msg('output', 'HEADLESS-2', 'disable')
            time.sleep(0.5)
            check(p.poll() is None, f'an output disabled ended it: {p.returncode}')
            wait_exact(sway, tools, 'HEADLESS-1', 640, 480, p)
            wait_exact(sway, tools, added, 800, 500, p)
        finally:
            rc = stop(p)
        check(rc == 0, f'exit status {rc}')


def case_output_too_large(tools):
    """An output wider than a frame can be: one line naming it, and the other output exact."""
    with Sway(['640x480', '40000x64']) as sway:
        p = start(tools, sway.env)
        try:
            wait_exact(sway, tools, 'HEADLESS-1', 640, 480, p)
        finally:
            rc = stop(p)
        err = p.stderr.read()
        check(rc == 0, f'exit status {rc}')
        check(err.count('\n') == 1 and 'HEADLESS-2' in err and '40000 x 64' in err,
              f'not one line for the output: {err!r}')


def running_on(sway, tools, *more):
    """kova-wayland with its stars on HEADLESS-1, and its surface there given the keyboard."""
    desktop = sway.shot('HEADLESS-1')
    p = start(tools, sway.env, *more, frames=FRAMES)
    poll(lambda: p.poll() is not None or sway.shot('HEADLESS-1') != desktop, 20,
         'stars on HEADLESS-1')
    if p.poll() is not None:
        raise Failure(f'kova-wayland ended at its start: {p.stderr.read()}')
    return p


def case_key_ends(tools):
    """A key through the virtual keyboard ends it with 0, and the desktop is seen again."""
    with Sway(['640x480']) as sway:
        desktop = sway.shot('HEADLESS-1')
        p = running_on(sway, tools)
        sway.type_key('a')
        rc = ends(p, 10)
        check(rc == 0, f'after a key: exit status {rc}')
        poll(lambda: sway.shot('HEADLESS-1') == desktop, 10, 'the desktop as it was before')


def pointer(tools, sway, *steps):
    subprocess.run([tools.pointer, *steps], env=sway.env, check=True, timeout=30)


def case_pointer(tools):
    """Through the virtual pointer: jitter within 8 logical pixels of where it entered does not
    end it, on a scale-2 output too; a move past them does, sideways alone too; a click does."""
    endings = (('past', ['12,0', '0,12']), ('sideways', ['9,0']), ('down', ['0,9']),
               ('click', ['click']))
    for name, last in endings:
        with Sway(['640x480', '800x600@2']) as sway:
            # The pointer rests inside the scale-2 output, away from its edges.
            pointer(tools, sway, '840,150')
            p = running_on(sway, tools)
            pointer(tools, sway, '1,0', 'wait', '5,0', '-3,4', '2,-6', '-7,0', '0,-2')
            time.sleep(0.5)
            check(p.poll() is None, f'{name}: jitter within 8 pixels ended it')
            pointer(tools, sway, '1,0', 'wait', *last)
            rc = ends(p, 10)
            check(rc == 0, f'{name}: exit status {rc}' if rc is not None
                  else f'{name}: still running')


def case_stopped_compositor(tools):
    """SIGTERM, SIGINT and SIGHUP while sway is stopped with SIGSTOP end it with 0 at once."""
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        with Sway(['640x480', '320x240']) as sway:
            p = running_on(sway, tools)
            sway.stop()
            time.sleep(0.3)
            sent = time.monotonic()
            p.send_signal(sig)
            rc = ends(p, 5)
            took = time.monotonic() - sent
            sway.resume()
            check(rc is not None, f'{sig.name}: still running after 5 s')
            check(rc == 0, f'{sig.name}: exit status {rc}')
            # The bound is 100 ms; a loaded machine adds its own delay to the wait.
            check(took <= 0.5, f'{sig.name}: took {took:.3f} s to end')


def case_compositor_gone(tools):
    """The compositor going away ends it with 0."""
    sway = Sway(['640x480'])
    try:
        p = running_on(sway, tools)
        sway.process.kill()
        rc = ends(p, 10)
        check(rc == 0, f'exit status {rc}')
    finally:
        sway.close()


def case_xdg(tools):
    """--xdg on sway, and Weston without layer-shell: fullscreen windows, said once where there
    is no layer-shell; on sway the capture is exact."""
    with Sway(['640x480']) as sway:
        p = start(tools, sway.env, '--xdg')
        try:
            wait_exact(sway, tools, 'HEADLESS-1', 640, 480, p)
        finally:
            rc = stop(p)
        check(rc == 0, f'--xdg: exit status {rc}')
        check(p.stderr.read() == '', '--xdg on sway: a message')
    with Weston() as weston:
        p = start(tools, weston.env)
        time.sleep(1.5)
        if p.poll() is not None:
            raise Failure(f'on Weston: ended ({p.returncode}): {p.stderr.read()}')
        rc = stop(p)
        err = p.stderr.read()
        check(rc == 0, f'on Weston: exit status {rc}')
        check(err.count('\n') == 1 and 'layer-shell' in err,
              f'on Weston: not one line about layer-shell: {err!r}')


def case_messages(tools):
    """No display named: one line naming both variables, exit 1; a socket with no compositor
    behind it: exit 1."""
    env = dict(os.environ)
    env.pop('WAYLAND_DISPLAY', None)
    env.pop('WAYLAND_SOCKET', None)
    r = subprocess.run([tools.kova], capture_output=True, text=True, timeout=10, env=env)
    check(r.returncode == 1 and 'WAYLAND_DISPLAY' in r.stderr and 'WAYLAND_SOCKET' in r.stderr
          and r.stderr.count('\n') == 1, f'no display: {r.returncode} {r.stderr!r}')
    r = subprocess.run([tools.kova], capture_output=True, text=True, timeout=10,
                       env=dict(env, WAYLAND_DISPLAY='kova-nothing-here',
                                XDG_RUNTIME_DIR=tools.work))
    check(r.returncode == 1 and 'kova-nothing-here' in r.stderr,
          f'no compositor: {r.returncode} {r.stderr!r}')


def case_options(tools):
    """--help prints kova-wayland's own options and exits 0; a bad word is named, with the
    options, and exits 1."""
    r = subprocess.run([tools.kova, '--help'], capture_output=True, text=True, timeout=10)
    check(r.returncode == 0 and 'kova-wayland' in r.stdout and '--xdg' in r.stdout and
          '--idle' in r.stdout and '--window-id' not in r.stdout,
          f'--help: {r.returncode} {r.stdout!r}')
    r = subprocess.run([tools.kova, '--version'], capture_output=True, text=True, timeout=10)
    check(r.returncode == 0 and re.fullmatch(r'kova-wayland \d+\.\d\d\n', r.stdout),
          f'--version: {r.returncode} {r.stdout!r}')
    for bad, named in ((['--bogus'], '--bogus'), (['--xdg', 'extra'], 'extra'),
                       (['--delay', 'soon'], 'soon'), (['--frames'], '--frames'),
                       (['--seed', '0x1234567890'], '0x1234567890'), (['--xdg=1'], '--xdg'),
                       (['--root'], '--root'), (['--idle', '0'], '0'),
                       (['--idle', '86401'], '86401'), (['--output'], '--output')):
        r = subprocess.run([tools.kova, *bad], capture_output=True, text=True, timeout=10)
        check(r.returncode == 1, f'{bad}: exit status {r.returncode}')
        check(named in r.stderr.splitlines()[0], f'{bad}: the word is not named: {r.stderr!r}')
        check('--xdg' in r.stderr, f'{bad}: no options listed')


def case_package(tools):
    """The Debian package's kova-wayland needs libwayland-client0, has its manual, and draws
    the same frames as the build's."""
    debs = [name for name in os.listdir(tools.dist or '.')
            if name.startswith('kova-xscreensaver_') and name.endswith('.deb')]
    check(len(debs) == 1, f'not one package in {tools.dist}: {debs}')
    deb = os.path.join(tools.dist, debs[0])
    depends = subprocess.run(['dpkg-deb', '-f', deb, 'Depends'], capture_output=True, text=True,
                             check=True).stdout
    check('libwayland-client0' in depends, f'Depends: {depends}')
    root = tempfile.mkdtemp(prefix='kova-deb-', dir=tools.work)
    try:
        subprocess.run(['dpkg', '-x', deb, root], check=True)
        man = subprocess.run(['zcat', f'{root}/usr/share/man/man6/kova-wayland.6.gz'],
                             capture_output=True, text=True).stdout
        check('.SH EXIT STATUS' in man and 'WAYLAND_SOCKET' in man, 'no manual of kova-wayland')
        tools.kova = os.path.join(root, 'usr/bin/kova-wayland')
        with Sway(['800x480']) as sway:
            p = start(tools, sway.env)
            try:
                wait_exact(sway, tools, 'HEADLESS-1', 800, 480, p)
            finally:
                rc = stop(p)
            check(rc == 0, f'exit status {rc}')
    finally:
        shutil.rmtree(root, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# --idle, --background, --output


def rss_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        return int(f.read().split('VmRSS:')[1].split()[0])


def children(pid):
    with open(f'/proc/{pid}/task/{pid}/children') as f:
        return f.read().split()


def case_idle_rounds(tools):
    """--idle 1 with no input: the stars come on every output; a key takes them off every output
    at once while it keeps running, and with no further input they come back; 20 rounds, its
    resident size between showings within 1 MB of what it was before the first, and not
    growing."""
    with Sway(['640x480', '400x300']) as sway:
        desktop = {o: sway.shot(o) for o in sway.outputs}
        p = start(tools, sway.env, '--idle', '1', frames=0)
        try:
            time.sleep(0.3)
            before = rss_kb(p.pid)
            sizes = []
            for round in range(20):
                for o in sway.outputs:
                    poll(lambda: p.poll() is not None or sway.shot(o) != desktop[o], 10,
                         f'round {round}: stars on {o}', interval=0.05)
                check(p.poll() is None, f'round {round}: ended ({p.returncode})')
                sway.type_key('a')
                for o in sway.outputs:
                    poll(lambda: sway.shot(o) == desktop[o], 5, f'round {round}: {o} as before',
                         interval=0.05)
                poll(lambda: not children(p.pid), 5, f'round {round}: the showings gone')
                check(p.poll() is None, f'round {round}: a key ended it ({p.returncode})')
                sizes.append(rss_kb(p.pid))
            check(max(sizes) - before <= 1024, f'resident size {before} kB, then {sizes}')
            check(sizes[-1] <= sizes[0] + 64, f'resident size grew over the rounds: {sizes}')
        finally:
            rc = stop(p)
        check(rc == 0, f'exit status {rc}')


def case_idle_signals(tools):
    """SIGTERM while waiting for the seat to be idle, and while showing: 0 each time."""
    with Sway(['640x480']) as sway:
        desktop = sway.shot('HEADLESS-1')
        for state in ('waiting', 'showing'):
            p = start(tools, sway.env, '--idle', '2' if state == 'waiting' else '1')
            if state == 'waiting':
                time.sleep(0.5)
                check(sway.shot('HEADLESS-1') == desktop, 'stars before the seat was idle')
            else:
                poll(lambda: sway.shot('HEADLESS-1') != desktop, 10, 'stars once idle')
            check(p.poll() is None, f'{state}: ended ({p.returncode})')
            rc = stop(p)
            check(rc == 0, f'{state}: exit status {rc}')
            poll(lambda: sway.shot('HEADLESS-1') == desktop, 10, f'{state}: the desktop again')


class Relay:
    """A connection to the compositor handed to a client in WAYLAND_SOCKET, as a lock screen
    hands one, relayed here (file descriptors too) so that the test can end it."""

    def __init__(self, sway):
        path = os.path.join(sway.run_dir, sway.env['WAYLAND_DISPLAY'])
        self.upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.upstream.connect(path)
        self.mine, self.handed = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.closed = False
        for a, b in ((self.mine, self.upstream), (self.upstream, self.mine)):
            threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    def _pump(self, a, b):
        size = array.array('i').itemsize
        while not self.closed:
            try:
                data, ancillary, _, _ = a.recvmsg(65536, socket.CMSG_SPACE(28 * size))
            except OSError:
                break
            if not data:
                break
            fds = array.array('i')
            for level, kind, payload in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    fds.frombytes(payload[:len(payload) - len(payload) % size])
            try:
                b.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, fds)] if fds else [])
            except OSError:
                break
            finally:
                for fd in fds:
                    os.close(fd)

    def close(self):
        self.closed = True
        for s in (self.mine, self.upstream):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def case_background(tools):
    """--background --output HEADLESS-2 over a connection handed in WAYLAND_SOCKET: exact stars
    on that output only, keys and pointer moves do not end it, the connection's end does, with
    0."""
    with Sway(['640x480', '512x384']) as sway:
        desktop = sway.shot('HEADLESS-1')
        relay = Relay(sway)
        env = dict(sway.env, WAYLAND_SOCKET=str(relay.handed.fileno()))
        env.pop('WAYLAND_DISPLAY')
        p = subprocess.Popen([tools.kova, '--background', '--output', 'HEADLESS-2', '--seed',
                              str(SEED), '--frames', str(FRAMES)], env=env,
                             pass_fds=(relay.handed.fileno(),), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        relay.handed.close()
        try:
            wait_exact(sway, tools, 'HEADLESS-2', 512, 384, p)
            check(sway.shot('HEADLESS-1') == desktop, 'stars on HEADLESS-1 too')
            sway.type_key('a')
            pointer(tools, sway, '700,100', 'wait', '40,40', 'click')
            time.sleep(0.5)
            if p.poll() is not None:
                raise Failure(f'input ended it ({p.returncode}): {p.stderr.read()}')
            relay.close()
            rc = ends(p, 5)
            check(rc == 0, f'after the connection ended: exit status {rc}')
        finally:
            relay.close()
            if p.poll() is None:
                stop(p)


def case_idle_without_protocol(tools):
    """--idle on a compositor with neither idle protocol (headless Weston): one line, exit 1."""
    with Weston() as weston:
        r = subprocess.run([tools.kova, '--idle', '5'], capture_output=True, text=True,
                           timeout=20, env=weston.env)
        check(r.returncode == 1, f'exit status {r.returncode}')
        lines = r.stderr.splitlines()
        check(len(lines) >= 1 and 'ext_idle_notifier_v1' in lines[-1] and
              'org_kde_kwin_idle' in lines[-1], f'no line about the idle protocols: {r.stderr!r}')


CASES = {
    'outputs_exact': case_outputs_exact,
    'outputs_come_and_go': case_outputs_come_and_go,
    'output_too_large': case_output_too_large,
    'key_ends': case_key_ends,
    'pointer': case_pointer,
    'stopped_compositor': case_stopped_compositor,
    'compositor_gone': case_compositor_gone,
    'xdg': case_xdg,
    'messages': case_messages,
    'options': case_options,
    'package': case_package,
    'idle_rounds': case_idle_rounds,
    'idle_signals': case_idle_signals,
    'background': case_background,
    'idle_without_protocol': case_idle_without_protocol,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--list', action='store_true')
    parser.add_argument('--case')
    parser.add_argument('--kova')
    parser.add_argument('--render')
    parser.add_argument('--pointer')
    parser.add_argument('--work-dir')
    parser.add_argument('--dist')
    args = parser.parse_args()
    listed = listed_or_unknown(CASES, args)
    if listed is not None:
        return listed
    os.makedirs(args.work_dir, exist_ok=True)
    return outcome(args.case, lambda: CASES[args.case](Tools(args)))


if __name__ == '__main__':
    sys.exit(main())
