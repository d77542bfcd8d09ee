#!/usr/bin/env python3
"""The hack `kova` for real, under Xvfb: pixels against kova-render, its endings, its options, the
XScreenSaver daemon as its client, and the hack as the Debian package installs it.

    x11_test.py --list
    x11_test.py --case NAME --kova PATH --render PATH --probe PATH --work-dir DIR [--dist DIR]

Every case starts an Xvfb of its own on a free display (tests/drivers/xvfb.py) and leaves nothing
running behind it.
"""
import argparse
import concurrent.futures
import os
import pwd
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from drivers.xvfb import Xvfb  # noqa: E402
from drivers.kova_render import differing, rendered_frame  # noqa: E402
from harness import Failure, check, listed_or_unknown, outcome, poll  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
SEED = 11
FRAMES = 60
# A screen on which the hack's own window opens at 1024 x 768: no more than 9/10 of it.
OWN_SCREEN = '1280x960'


# ---------------------------------------------------------------------------------------------
# Pictures


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    check(fields[0] == b'P6' and fields[3] == b'255', f'{path}: not a binary PPM')
    width, height = int(fields[1]), int(fields[2])
    return width, height, fields[4][:width * height * 3]



def cut(rgb, widths):
    """Each channel cut to its top bits, as a visual of those channel widths holds it."""
    if widths == (8, 8, 8):
        return rgb
    tables = [bytes((v >> (8 - w)) << (8 - w) for v in range(256)) for w in widths]
    out = bytearray(rgb)
    for c in range(3):
        out[c::3] = out[c::3].translate(tables[c])
    return bytes(out)



class Tools:
    def __init__(self, args):
        self.kova = args.kova
        self.render = args.render
        self.probe = args.probe
        self.work = args.work_dir
        self.dist = args.dist
        self.no_present = args.no_present

    def expected(self, width, height, seed=SEED, frames=FRAMES):
        return rendered_frame(self.render, self.work, width, height, seed, frames)


# ---------------------------------------------------------------------------------------------
# A private X server, with the probe's windows and pictures and the programs started on it


class Screen(Xvfb):
    def __init__(self, tools, depth=24, size='1024x768', extra=()):
        super().__init__(f'{size}x{depth}', extra)
        self.tools = tools
        self.depth = depth
        self.env.pop('XSCREENSAVER_WINDOW', None)
        self.children = []

    def widths(self):
        return (5, 6, 5) if self.depth == 16 else (8, 8, 8)

    def start(self, args, env=None):
        p = subprocess.Popen(args, env=dict(self.env, **(env or {})), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.children.append(p)
        return p

    def window(self, width=1024, height=768, kind=None):
        """A window of the probe's (white until drawn on), of a kind the probe knows (vroot, argb,
        input-only) or plain; kept while its process runs."""
        p = self.start([self.tools.probe, 'window', str(width), str(height)] +
                       ([kind] if kind else []))
        line = p.stdout.readline().strip()
        if not line.startswith('0x'):
            raise Failure(f'no probe window: {line!r} {p.stderr.read()}')
        return line

    def shot(self, window='root'):
        path = os.path.join(self.tools.work, f'shot{self.display[1:]}.ppm')
        r = self.run([self.tools.probe, 'shot', window, path])
        if r.returncode != 0:
            return None
        return read_ppm(path)

    def wait_for_picture(self, window, width, height, seed=SEED, frames=FRAMES, timeout=30):
        """Waits until the window shows kova-render's frame; returns the number of differing
        pixels last seen (or the size the window had)."""
        _, _, want = self.tools.expected(width, height, seed, frames)
        want = cut(want, self.widths())
        last = [None]

        def same():
            got = self.shot(window)
            if got is None:
                return False
            w, h, rgb = got
            last[0] = differing(rgb, want) if (w, h) == (width, height) else f'{w}x{h}'
            return last[0] == 0
        try:
            poll(same, timeout, 'the frame of kova-render', interval=0.2)
        except Failure:
            pass
        return last[0]

    def own_window(self, timeout=20):
        def found():
            r = self.run(['xdotool', 'search', '--name', '^KOVA$'])
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None
        return hex(int(poll(found, timeout, 'a window titled "KOVA"')))

    def close(self):
        for p in self.children:
            if p.poll() is None:
                p.kill()
            p.wait()
        super().close()


def segments_of(*pids):
    """System V shared-memory segments that processes `pids` created and that still exist."""
    r = subprocess.run(['ipcs', '-m', '-p'], capture_output=True, text=True, check=True)
    found = []
    for line in r.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[0].isdigit() and fields[2] in map(str, pids):
            found.append(fields[0])
    return found


def memfd_maps(pid):
    """The mappings of process `pid` of the hack's frame memory passed by descriptor."""
    try:
        with open(f'/proc/{pid}/maps') as f:
            return [line.split()[0] for line in f if 'memfd:kova-frame' in line]
    except OSError:
        return []


def shared_frames_of(pid):
    """The hack's shared frame memory: its System V segments and its memfd mappings."""
    return segments_of(pid) + memfd_maps(pid)


def left_behind(x, pid):
    """What of the hack's shared memory outlives it: System V segments it made, and frames the
    server still maps once no hack runs on it."""
    return segments_of(pid) + memfd_maps(x.process.pid)


def ends(process, timeout=10):
    """The exit status once the process has ended, or None if it still runs after `timeout`."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


def stop(process, sig=signal.SIGTERM):
    process.send_signal(sig)
    rc = ends(process)
    check(rc is not None, 'kova did not end after a signal')
    return rc


# ---------------------------------------------------------------------------------------------
# Cases


def hack_args(tools, *more, seed=SEED, frames=FRAMES):
    return [tools.kova, '--seed', str(seed), '--frames', str(frames), *more]


# Where the hack draws and how the server looks: name, Xvfb depth and extra arguments, how the
# window is given. Every one must show kova-render's frame with 0 differing pixels.
PIXEL_CASES = {
    'own_window': (24, [], 'own'),
    'window_id': (24, [], 'window-id'),
    'root_environment': (24, [], 'root-env'),
    'virtual_root': (24, [], 'vroot'),
    'real_root': (24, [], 'root'),
    'depth16_own_window': (16, [], 'own'),
    'depth16_window_id': (16, [], 'window-id'),
    'depth16_root_environment': (16, [], 'root-env'),
    'no_shm_own_window': (24, ['-extension', 'MIT-SHM'], 'own'),
    'no_shm_window_id': (24, ['-extension', 'MIT-SHM'], 'window-id'),
    'no_shm_root_environment': (24, ['-extension', 'MIT-SHM'], 'root-env'),
    'no_shm_depth16_root_environment': (16, ['-extension', 'MIT-SHM'], 'root-env'),
}


def start_in(x, tools, how, *more):
    """Starts the hack on a window as `how` says; returns the process and the window to shoot."""
    if how == 'own':
        p = x.start(hack_args(tools, *more))
        return p, x.own_window()
    if how == 'root':
        x.run([tools.probe, 'clear-root'])
        return x.start(hack_args(tools, '--root', *more)), 'root'
    window = x.window(kind='vroot' if how == 'vroot' else None)
    if how == 'window-id':
        return x.start(hack_args(tools, '--window-id', window, *more)), window
    if how == 'root-env':
        # The daemon passes a trailing -root on as --root; one dash must do as well.
        return x.start(hack_args(tools, '-root', *more), {'XSCREENSAVER_WINDOW': window}), window
    return x.start(hack_args(tools, '--root', *more)), window


def pixel_case(tools, name):
    depth, extra, how = PIXEL_CASES[name]
    x = Screen(tools, depth, extra=extra, size=OWN_SCREEN if how == 'own' else '1024x768')
    try:
        p, window = start_in(x, tools, how)
        diff = x.wait_for_picture(window, 1024, 768)
        check(diff == 0, f'{name}: {diff} pixels differ from kova-render')
        # With MIT-SHM the frame goes through memory it shares with the server, passed by
        # descriptor (no System V segment); without, through requests.
        shared = shared_frames_of(p.pid)
        check(bool(shared) == (not extra), f'{name}: shared memory of the hack: {shared}')
        check(not segments_of(p.pid), f'{name}: System V segments of the hack')
        check(p.poll() is None, f'{name}: the hack ended by itself')
        check(stop(p) == 0, f'{name}: exit status after SIGTERM')
        poll(lambda: not left_behind(x, p.pid), 10, f'{name}: no shared memory left')
    finally:
        x.close()


def geometry(x, window):
    """x, y, width and height of a window, as xwininfo gives them."""
    info = x.run(['xwininfo', '-id', window]).stdout
    field = {k.strip(): v.strip() for k, v in
             (line.split(':', 1) for line in info.splitlines() if ':' in line)}
    return tuple(int(field[k]) for k in ('Absolute upper-left X', 'Absolute upper-left Y',
                                         'Width', 'Height'))


# Screen, the work area a window manager names (x, y, width, height) or none, and the size the
# own window must open at, inside that area.
OWN_SIZES = (
    ('800x600', None, (720, 540)),
    ('3840x2160', None, (1024, 768)),
    ('1024x768', '0, 32, 1024, 700', (921, 630)),
    ('800x600', '0, 0, 800, 600, 0, 40, 760, 560', (684, 504)),
)


def case_own_window_size(tools):
    """Its own window opens smaller than its screen, at most 9/10 of the work area each way and
    inside it, so that a window manager's frame and panels fit around it; the frame at that size."""
    for size, area, want in OWN_SIZES:
        x = Screen(tools, size=size)
        try:
            if area:
                # The second of two desktops where the list has two.
                desktops = str(area.count(',') // 4)
                x.run(['xprop', '-root', '-f', '_NET_CURRENT_DESKTOP', '32c', '-set',
                       '_NET_CURRENT_DESKTOP', desktops], check=True)
                x.run(['xprop', '-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA',
                       area], check=True)
            p = x.start(hack_args(tools))
            window = x.own_window()
            left, top, width, height = geometry(x, window)
            check((width, height) == want, f'{size} {area}: {width} x {height}, not {want}')
            ax, ay, aw, ah = ([int(v) for v in area.split(',')][-4:] if area else
                              (0, 0, *map(int, size.split('x'))))
            check(ax <= left and ay <= top and left + width <= ax + aw and top + height <= ay + ah,
                  f'{size} {area}: at {left},{top} not inside the work area')
            diff = x.wait_for_picture(window, *want)
            check(diff == 0, f'{size}: {diff} pixels differ from kova-render')
            check(stop(p) == 0, f'{size}: exit status')
        finally:
            x.close()


def case_resize(tools):
    """A new size starts the effect over: after frame N again, the window shows frame N at it."""
    x = Screen(tools, size=OWN_SCREEN)
    try:
        p, window = start_in(x, tools, 'own')
        check(x.wait_for_picture(window, 1024, 768) == 0, 'first size')
        x.run(['xdotool', 'windowsize', window, '640', '360'], check=True)
        diff = x.wait_for_picture(window, 640, 360)
        check(diff == 0, f'after the resize: {diff}')
        check(stop(p) == 0, 'exit status')
    finally:
        x.close()


def case_destroyed_window(tools):
    """Its window destroyed by someone else, the hack ends quietly with 0, in both foreign modes."""
    for how in ('window-id', 'root-env'):
        x = Screen(tools)
        try:
            p, window = start_in(x, tools, how)
            check(x.wait_for_picture(window, 1024, 768) == 0, f'{how}: not drawn')
            x.run([tools.probe, 'destroy', window], check=True)
            rc = ends(p)
            check(rc == 0, f'{how}: exit status {rc} after the window went')
            err = p.stderr.read()
            check(err == '', f'{how}: not quiet: {err!r}')
            poll(lambda: not left_behind(x, p.pid), 10, f'{how}: no shared memory left')
        finally:
            x.close()


def case_signals(tools):
    """SIGTERM, SIGINT and SIGHUP end it with 0 and release its segment; without them it runs
    on."""
    for how, sig in (('own', signal.SIGTERM), ('root-env', signal.SIGTERM),
                     ('own', signal.SIGINT), ('window-id', signal.SIGINT),
                     ('window-id', signal.SIGHUP)):
        x = Screen(tools)
        try:
            # No --frames: the stars move while the signal comes.
            p, window = start_in(x, tools, how)
            poll(lambda: shared_frames_of(p.pid), 20, f'{how}: shared memory while running')
            check(ends(p, 1) is None, f'{how}: ended by itself')
            rc = stop(p, sig)
            check(rc == 0, f'{how} {sig.name}: exit status {rc}')
            poll(lambda: not left_behind(x, p.pid), 10, f'{how} {sig.name}: shared memory left')
        finally:
            x.close()


def case_own_window_closes(tools):
    """q, Escape and the close button end the program in its own window with 0."""
    for way in ('q', 'Escape', 'close'):
        x = Screen(tools, size=OWN_SCREEN)
        try:
            p, window = start_in(x, tools, 'own')
            check(x.wait_for_picture(window, 1024, 768) == 0, f'{way}: not drawn')
            if way == 'close':
                # What a window manager sends when its close button is pressed.
                x.run([tools.probe, 'close', window], check=True)
            else:
                # A real key press; with no window manager it goes to the window under the pointer.
                x.run(['xdotool', 'mousemove', '500', '400', 'key', way], check=True)
            rc = ends(p)
            check(rc == 0, f'{way}: exit status {rc}')
        finally:
            x.close()


def case_resize_then_destroy(tools):
    """Its window resized and at once destroyed by another client: the hack ends quietly with 0,
    in its own window and in a given one."""
    for how in ('own', 'own', 'own', 'window-id'):
        x = Screen(tools, size=OWN_SCREEN)
        try:
            p, window = start_in(x, tools, how)
            check(x.wait_for_picture(window, 1024, 768) == 0, f'{how}: not drawn')
            x.run([tools.probe, 'resize-destroy', window, '640', '360'], check=True)
            rc = ends(p)
            check(rc == 0, f'{how}: exit status {rc} after the resize and the destroy')
            err = p.stderr.read()
            check(err == '', f'{how}: not quiet: {err!r}')
        finally:
            x.close()


def case_server_killed(tools):
    """The server ended under the hack while it sends whole frames as fast as it can without
    MIT-SHM, many times over (four servers at a time): it ends with 0 every time, never of
    SIGPIPE. The write that meets the closed connection is rare, hence the count."""
    def rounds(lane):
        statuses = []
        pace = random.Random(lane)
        for _ in range(20):
            x = Screen(tools, extra=['-extension', 'MIT-SHM'])
            try:
                p = x.start([tools.kova, '--delay', '0', '--whole'])
                time.sleep(pace.uniform(0.3, 0.8))
                check(p.poll() is None, 'the hack ended before the server')
                x.process.terminate()
                x.process.wait()
                statuses.append(ends(p))
            finally:
                x.close()
        return statuses
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        statuses = sum(pool.map(rounds, range(4)), [])
    bad = [rc for rc in statuses if rc != 0]
    check(not bad, f'{len(bad)} of {len(statuses)} runs ended otherwise than with 0: {bad}')


def blocked_cases():
    """How the server keeps the hack waiting inside Xlib: stopped, or grabbed by another client."""
    return (('stopped', signal.SIGTERM), ('stopped', signal.SIGINT), ('grabbed', signal.SIGTERM))


def case_signal_while_blocked(tools):
    """With the server stopped or grabbed by another client, SIGTERM and SIGINT still end the
    hack at once with 0; its segment goes once the server lets go of it."""
    for how, sig in blocked_cases():
        x = Screen(tools)
        grab = None
        try:
            p, window = start_in(x, tools, 'window-id')
            poll(lambda: shared_frames_of(p.pid), 20, f'{how}: shared memory while running')
            if how == 'stopped':
                x.process.send_signal(signal.SIGSTOP)
            else:
                grab = x.start([tools.probe, 'grab', '4'])
                check(grab.stdout.readline().strip() == 'grabbed', 'the probe did not grab')
            # Long enough for the hack to be waiting on the server.
            time.sleep(0.3)
            sent = time.monotonic()
            p.send_signal(sig)
            rc = ends(p, 5)
            took = time.monotonic() - sent
            if how == 'stopped':
                x.process.send_signal(signal.SIGCONT)
            check(rc is not None, f'{how} {sig.name}: still running after 5 s')
            check(took <= 1.0, f'{how} {sig.name}: took {took:.2f} s to end')
            check(rc == 0, f'{how} {sig.name}: exit status {rc}')
            poll(lambda: not left_behind(x, p.pid), 10,
                 f'{how} {sig.name}: no shared memory left once the server went on')
        finally:
            if grab:
                grab.wait()
            x.close()


def case_killed_while_restarting(tools):
    """SIGKILL, which nothing can catch, 150 times in the first 50 to 300 ms while another client
    resizes the window every 3 ms, so that the hack makes its image over and over: no System V
    segment of any run is left, and once the last is gone the server holds none of their frames.
    Three runs at a time, each on a window of its own."""
    x = Screen(tools)
    jiggles = []
    try:
        def lane(number):
            window = x.window(1024 - 200 * number, 768 - 150 * number)
            jiggle = x.start([tools.probe, 'jiggle', window, '3'])
            jiggles.append(jiggle)
            check(jiggle.stdout.readline().strip() == 'jiggling', 'the probe does not resize')
            pace, pids = random.Random(number), []
            for _ in range(50):
                p = subprocess.Popen([tools.kova, '--window-id', window, '--delay', '0'],
                                     env=x.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
                time.sleep(pace.uniform(0.05, 0.3))
                p.kill()
                p.wait()
                pids.append(p.pid)
            return pids
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            pids = sum(pool.map(lane, range(3)), [])
        left = segments_of(*pids)
        check(not left, f'{len(left)} System V segments left by {len(pids)} runs: {left}')
        poll(lambda: not memfd_maps(x.process.pid), 10, 'the server to let go of every frame')
    finally:
        for jiggle in jiggles:
            jiggle.stdin.close()
        x.close()


def case_closed_descriptors(tools):
    """Started with standard error closed (2>&-), or all three standard descriptors, the hack
    finds /dev/null on each closed one, not its X connection: the --stats line it writes on the
    way out goes nowhere, and it ends with 0. kova-render with standard output closed writes its
    picture whole, without its hash lines in it."""
    for closed in ((2,), (0, 1, 2)):
        x = Screen(tools)
        try:
            window = x.window(320, 240)
            shut = ' '.join({0: '0<&-', 1: '1>&-', 2: '2>&-'}[fd] for fd in closed)
            p = x.start(['sh', '-c', f'exec {tools.kova} --window-id {window} --stats --fps '
                                     f'{shut}'])
            poll(lambda: shared_frames_of(p.pid), 20, f'{shut}: the hack to draw')

            def held_on(fd):
                try:
                    return os.readlink(f'/proc/{p.pid}/fd/{fd}')
                except FileNotFoundError:
                    return 'closed'
            held = {fd: held_on(fd) for fd in closed}
            check(held == {fd: '/dev/null' for fd in closed}, f'{shut}: descriptors {held}')
            check(stop(p) == 0, f'{shut}: exit status after SIGTERM')
            check(x.run(['xdpyinfo']).returncode == 0, f'{shut}: the server no longer answers')
        finally:
            x.close()
    pictures = []
    for closed in ('', '>&-'):
        out = os.path.join(tools.work, f'closed{len(pictures)}.bmp')
        r = subprocess.run(['sh', '-c', f'exec {tools.render} --width 16 --height 16 --seed 3 '
                                        f'--out {out} --hashes --quiet {closed}'],
                           capture_output=True, timeout=30)
        check(r.returncode == 0, f'kova-render {closed}: {r.returncode} {r.stderr!r}')
        with open(out, 'rb') as f:
            pictures.append(f.read())
    check(pictures[0] == pictures[1], 'kova-render with standard output closed: another picture')


def catches_sigterm(pid):
    """Whether process `pid` has a handler of its own for SIGTERM (SigCgt in /proc)."""
    try:
        with open(f'/proc/{pid}/status') as f:
            caught = [line.split()[1] for line in f if line.startswith('SigCgt:')]
    except OSError:
        return False
    return bool(caught) and int(caught[0], 16) >> (signal.SIGTERM - 1) & 1


def case_early_signal(tools):
    """SIGTERM in the first milliseconds the hack runs its own code (from the moment its handler
    is in place: while it opens the display, starts the effect, draws its first frames), many
    times over: it ends with 0 every time. Before that moment only the dynamic loader runs, and
    the default action of the signal cannot be had otherwise."""
    x = Screen(tools)
    try:
        window = x.window()
        statuses = []
        for run in range(40):
            p = x.start([tools.kova, '--window-id', window])
            end = time.monotonic() + 10
            while not catches_sigterm(p.pid) and p.poll() is None and time.monotonic() < end:
                pass
            time.sleep(run % 6 * 0.001)
            p.send_signal(signal.SIGTERM)
            statuses.append(ends(p))
            x.children.remove(p)
            p.communicate()
        bad = [rc for rc in statuses if rc != 0]
        check(not bad, f'{len(bad)} of {len(statuses)} runs ended otherwise than with 0: {bad}')
    finally:
        x.close()


def case_argb_window(tools):
    """A window of the 32-bit visual with alpha on a 24-bit screen: the frame's colours exact and
    every pixel opaque, with MIT-SHM and without."""
    for extra in ([], ['-extension', 'MIT-SHM']):
        x = Screen(tools, extra=extra)
        try:
            window = x.window(kind='argb')
            check(x.run([tools.probe, 'opaque', window]).stdout.strip() == '0',
                  'the probe window is not opaque to begin with')
            p = x.start(hack_args(tools, '--window-id', window))
            diff = x.wait_for_picture(window, 1024, 768)
            check(diff == 0, f'{extra}: {diff} pixels differ from kova-render')
            cleared = x.run([tools.probe, 'opaque', window]).stdout.strip()
            check(cleared == '0', f'{extra}: {cleared} pixels are not opaque')
            check(stop(p) == 0, f'{extra}: exit status after SIGTERM')
            err = p.stderr.read()
            check(err == '', f'{extra}: not quiet: {err!r}')
        finally:
            x.close()


def case_messages(tools):
    """Each refusal names its real cause, once."""
    x = Screen(tools)
    try:
        window = x.window(300, 200, kind='input-only')
        p = x.start(hack_args(tools, '--window-id', window))
        check(ends(p, 2) is None, 'an input-only window ended the hack')
        check(stop(p) == 0, 'exit status after SIGTERM')
        err = p.stderr.read()
        check('input-only' in err and err.count('\n') == 1,
              f'not one message about the input-only window: {err!r}')
    finally:
        x.close()
    r = subprocess.run([tools.kova, '--window-id', '2147483647'], capture_output=True, text=True,
                       timeout=10, env=dict(os.environ, DISPLAY=':9999'))
    check(r.returncode == 1 and '0x1fffffff' in r.stderr,
          f'an id too large: the largest is not named: {r.returncode} {r.stderr!r}')
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    r = subprocess.run([tools.kova], capture_output=True, text=True, timeout=10, env=env)
    check(r.returncode == 1 and 'DISPLAY is not set' in r.stderr,
          f'no DISPLAY: {r.returncode} {r.stderr!r}')


def case_options(tools):
    """--help prints the options and exits 0; a bad word is named, with the options, and exits 1."""
    r = subprocess.run([tools.kova, '--help'], capture_output=True, text=True, timeout=10)
    check(r.returncode == 0 and '--window-id' in r.stdout and '--delay' in r.stdout,
          f'--help: {r.returncode} {r.stdout!r}')
    # The settings' slider is a speed: from a quarter of the normal (four times the delay) to four
    # times it, the hack's own default in between.
    slider = ElementTree.parse(os.path.join(SOURCE, 'x11', 'kova.xml')).find("number[@id='delay']")
    low, high, default = (int(slider.get(k)) for k in ('low', 'high', 'default'))
    check(slider.get('_label') == 'Speed' and slider.get('convert') == 'invert' and
          slider.get('arg') == '--delay %' and low * 4 == default == high // 4 and
          f'(default {default})' in r.stdout, f'the slider: {slider.attrib}')
    for bad in (['--bogus'], ['-root', 'extra'], ['--delay', 'soon'], ['--window-id', '12x'],
                ['--frames']):
        r = subprocess.run([tools.kova, *bad], capture_output=True, text=True, timeout=10,
                           env=dict(os.environ, DISPLAY=':9999'))
        check(r.returncode == 1, f'{bad}: exit status {r.returncode}')
        check(bad[-1] in r.stderr or bad[0] in r.stderr,
              f'{bad}: the word is not named: {r.stderr!r}')
        check('--window-id' in r.stderr, f'{bad}: no options listed')
    r = subprocess.run([tools.kova], capture_output=True, text=True, timeout=10,
                       env=dict(os.environ, DISPLAY=':9999'))
    check(r.returncode == 1 and 'display' in r.stderr, f'no display: {r.returncode} {r.stderr!r}')


def case_unusable_window(tools):
    """A visual it cannot draw on, or a window too large: a message and a black window; in its
    own window it exits with 1, on a given window it stays until told to end."""
    x = Screen(tools, depth=8)
    try:
        p = x.start(hack_args(tools))
        check(ends(p, 20) == 1, 'own window on an 8-bit screen: not exit status 1')
        check('visual' in p.stderr.read(), 'no message about the visual')
        window = x.window(300, 200)
        p = x.start(hack_args(tools, '--root'), {'XSCREENSAVER_WINDOW': window})
        poll(lambda: (x.shot(window) or (0, 0, b'\xff'))[2].count(0) == 300 * 200 * 3, 20,
             'the window to be black')
        check(ends(p, 1) is None, '--root on an 8-bit window ended by itself')
        check(stop(p) == 0, 'exit status after SIGTERM')
        check('visual' in p.stderr.read(), 'no message about the visual')
    finally:
        x.close()
    x = Screen(tools)
    try:
        window = x.window(40000, 16)
        p = x.start(hack_args(tools, '--window-id', window))
        check(ends(p, 2) is None, 'a window too large ended the hack')
        check(stop(p) == 0, 'exit status after SIGTERM')
        check('32767' in p.stderr.read(), 'no message about the size')
    finally:
        x.close()


def case_fps(tools):
    """--fps writes the figures over the bottom left corner and nowhere else."""
    x = Screen(tools)
    try:
        p, window = start_in(x, tools, 'window-id', '--fps')
        _, _, want = tools.expected(1024, 768)

        def only_corner():
            got = x.shot(window)
            if not got:
                return None
            rgb = got[2]
            row = 1024 * 3
            rows = [y for y in range(768)
                    if rgb[y * row:(y + 1) * row] != want[y * row:(y + 1) * row]]
            return rows and rows[0] >= 700 and all(
                rgb[y * row + 600:(y + 1) * row] == want[y * row + 600:(y + 1) * row]
                for y in rows)
        poll(only_corner, 20, 'figures in the corner and nowhere else', interval=0.2)
        check(stop(p) == 0, 'exit status')
    finally:
        x.close()


# The fps text in the misc "fixed" font Xvfb has: 6 x 13 cells, from x = 6, its two lines ending
# 4 pixels above the bottom.
FPS_CELL, FPS_STEP, FPS_LEFT = 6, 13, 6


def case_fps_shrinks(tools):
    """The --fps text gets shorter once the stars stop ("FPS:  100.0" to "FPS:  0.0"): nothing
    of the longer text is left, every pixel outside the text is the frame's, and in an ARGB
    window every pixel, the text's too, is opaque."""
    x = Screen(tools)
    try:
        window = x.window(400, 300, kind='argb')
        p = x.start(hack_args(tools, '--window-id', window, '--fps', frames=200))
        _, _, want = tools.expected(400, 300, frames=200)
        row = 400 * 3
        top = 300 - 2 * FPS_STEP - 4
        last = [None]

        def settled():
            got = x.shot(window)
            if not got:
                return False
            rgb = got[2]
            differ = [y for y in range(300)
                      if rgb[y * row:(y + 1) * row] != want[y * row:(y + 1) * row]]
            # Where the first line differs from the frame: "FPS:  0.0" and no further.
            edge = max((i // 3 for y in range(top, top + FPS_STEP)
                        for i in range(0, row, 3)
                        if rgb[y * row + i:y * row + i + 3] != want[y * row + i:y * row + i + 3]),
                       default=-1)
            last[0] = (differ[:1], differ[-1:], edge)
            return (bool(differ) and differ[0] >= top and differ[-1] < 300 - 4 and
                    0 <= edge < FPS_LEFT + FPS_CELL * len('FPS:  0.0'))
        try:
            poll(settled, 20, 'the figures of stopped stars', interval=0.3)
        except Failure:
            raise Failure(f'stale text or more: rows {last[0][:2]}, first line to x {last[0][2]}')
        cleared = x.run([tools.probe, 'opaque', window]).stdout.strip()
        check(cleared == '0', f'{cleared} pixels are not opaque')
        check(stop(p) == 0, 'exit status')
    finally:
        x.close()


# ---------------------------------------------------------------------------------------------
# Pacing: the field steps 100 times a second, frames follow the display's refreshes


def paced_run(x, tools, seconds=3.0, env=None):
    """Runs the hack on a 512 x 384 window for `seconds` with --stats; returns its steps and
    frames a second."""
    window = x.window(512, 384)
    p = x.start([tools.kova, '--window-id', window, '--stats', '--seed', str(SEED)], env)
    check(ends(p, seconds) is None, 'the hack ended by itself')
    check(stop(p) == 0, 'exit status after SIGTERM')
    err = p.stderr.read()
    # "kova: S steps and F frames presented in T s, ..."
    words = err.split()
    try:
        steps, frames = int(words[1]), int(words[4])
        taken = float(words[words.index('in') + 1])
    except (ValueError, IndexError):
        raise Failure(f'no --stats line: {err!r}')
    x.run([tools.probe, 'destroy', window])
    return steps / taken, frames / taken


def near(value, want, what):
    check(abs(value - want) <= 0.1 * want, f'{what}: {value:.1f} a second, not {want} +-10 %')


def case_display_paced(tools):
    """At 60 and 30 refreshes a second the hack draws that many frames a second while the field
    steps 100 times, and --frames N still ends on kova-render's frame N."""
    for rate in (60, 30):
        x = Screen(tools, extra=['-fakescreenfps', str(rate)])
        try:
            steps, frames = paced_run(x, tools)
            near(steps, 100, f'{rate} Hz: steps')
            near(frames, rate, f'{rate} Hz: frames')
            p, window = start_in(x, tools, 'window-id')
            diff = x.wait_for_picture(window, 1024, 768)
            check(diff == 0, f'{rate} Hz: {diff} pixels differ from kova-render\'s frame {FRAMES}')
            check(stop(p) == 0, f'{rate} Hz: exit status')
        finally:
            x.close()


def case_clock_paced(tools):
    """Without Present, or with one whose notices never come, a frame for every step: 100 a
    second, and --frames N ends on kova-render's frame N."""
    for mode in ('missing', 'silent'):
        # A sanitized hack takes the library after its runtime.
        options = ':'.join(filter(None, [os.environ.get('ASAN_OPTIONS'),
                                         'verify_asan_link_order=0']))
        env = {'LD_PRELOAD': tools.no_present, 'KOVA_TEST_PRESENT': mode, 'ASAN_OPTIONS': options}
        x = Screen(tools)
        try:
            steps, frames = paced_run(x, tools, env=env)
            near(steps, 100, f'{mode}: steps')
            near(frames, 100, f'{mode}: frames')
            window = x.window()
            p = x.start(hack_args(tools, '--window-id', window), env)
            diff = x.wait_for_picture(window, 1024, 768)
            check(diff == 0, f'{mode}: {diff} pixels differ from kova-render\'s frame {FRAMES}')
            check(stop(p) == 0, f'{mode}: exit status')
        finally:
            x.close()


def case_presented(tools):
    """With Present the frames go to the window as presentations of its shared-memory pixmap at
    the refreshes, and hundreds of them sending only what changed add up to kova-render's frame
    exactly; where presentations are taken and never completed, frames are put after a short
    wait, and the picture is as exact."""
    frames = 400
    options = ':'.join(filter(None, [os.environ.get('ASAN_OPTIONS'), 'verify_asan_link_order=0']))
    silent = {'LD_PRELOAD': tools.no_present, 'KOVA_TEST_PRESENT': 'silent',
              'ASAN_OPTIONS': options}
    for how, env in (('present', None), ('silent', silent)):
        x = Screen(tools)
        try:
            window = x.window()
            p = x.start(hack_args(tools, '--window-id', window, '--stats', frames=frames), env)
            diff = x.wait_for_picture(window, 1024, 768, frames=frames)
            check(diff == 0, f'{how}: {diff} pixels differ from kova-render\'s frame {frames}')
            check(stop(p) == 0, f'{how}: exit status')
            err = p.stderr.read()
            lines = err.splitlines()
            words = lines[0].split() if lines else []
            check(len(lines) == 2 and words[1:3] == [str(frames), 'steps'],
                  f'{how}: --stats: {err!r}')
            total = int(words[4])
            ways = lines[1].split()
            at_refresh, put = int(ways[1]), int(ways[-2])
            check(at_refresh + put == total, f'{how}: {lines[1]!r} for {total} frames')
            if how == 'present':
                # 4 s of steps at 60 refreshes a second, every one a partial frame.
                check(at_refresh >= 150 and put == 0, f'{how}: {lines[1]!r}')
            else:
                # The first is given up after a tenth of a second and put whole.
                check(at_refresh <= 1 and put >= 150, f'{how}: {lines[1]!r}')
        finally:
            x.close()


def writes_of(pid):
    """The write calls process `pid` has made (each request the hack sends to the server is
    one)."""
    with open(f'/proc/{pid}/io') as f:
        return int(next(line for line in f if line.startswith('syscw:')).split()[1])


def case_covered(tools):
    """A window covered by another, or unmapped, gets nothing drawn or sent while the field steps
    on; once shown again it has kova-render's frame of the step reached."""
    frames = 300
    for how in ('covered', 'unmapped'):
        x = Screen(tools)
        try:
            window = x.window()
            p = x.start(hack_args(tools, '--window-id', window, '--stats', frames=frames))
            first = writes_of(p.pid)
            poll(lambda: writes_of(p.pid) > first + 20, 20, f'{how}: frames sent before')
            if how == 'covered':
                cover = x.window()
            else:
                x.run(['xdotool', 'windowunmap', '--sync', window], check=True)
            time.sleep(0.3)
            before = writes_of(p.pid)
            time.sleep(1.0)
            sent = writes_of(p.pid) - before
            check(sent == 0, f'{how}: {sent} writes to the server while the window was hidden')
            # Shown again after the field has stopped: it must have stepped on meanwhile.
            time.sleep(2.0)
            if how == 'covered':
                x.run([tools.probe, 'destroy', cover], check=True)
            else:
                x.run(['xdotool', 'windowmap', '--sync', window], check=True)
            diff = x.wait_for_picture(window, 1024, 768, frames=frames)
            check(diff == 0, f'{how}: {diff} pixels differ from kova-render\'s frame {frames}')
            check(stop(p) == 0, f'{how}: exit status')
            err = p.stderr.read()
            check(err.startswith(f'kova: {frames} steps and '), f'{how}: --stats: {err!r}')
        finally:
            x.close()


def case_daemon(tools, kova=None):
    """Debian's xscreensaver, run as an unprivileged user with a private HOME, starts the hack on
    -activate; the screen shows frame N; a key press ends it within a second, nothing left."""
    home, hack = private_home(tools, kova or tools.kova)
    config = os.path.join(home, '.xscreensaver')
    with open(config, 'w') as f:
        f.write('timeout:\t0:30:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\nfade:\t\tFalse\n'
                'unfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\nmode:\t\tone\n'
                'selected:\t0\nprograms:\t\t\\\n'
                f'\t\t{hack} --root --seed {SEED} --frames {FRAMES}\t\\n\n')
    nobody = pwd.getpwnam('nobody')
    os.chown(config, nobody.pw_uid, nobody.pw_gid)
    x = Screen(tools)
    daemon = None
    try:
        daemon = Daemon(x, home)
        x.run(['xscreensaver-command', '-activate'], check=True)
        pid = poll(lambda: process_of(hack), 30, 'the daemon to start the hack')
        poll(lambda: saver_window_of(x, pid), 20, f'a window with _NET_WM_PID {pid}')
        check(x.run(['xdotool', 'search', '--name', '^KOVA$']).returncode != 0,
              'the hack opened a window of its own')
        diff = x.wait_for_picture('root', 1024, 768)
        check(diff == 0, f'{diff} pixels differ from kova-render')
        check(shared_frames_of(pid), 'no shared memory of the hack')
        # The daemon lets the first moments after blanking pass without listening to input; a key
        # is pressed once a second until it deactivates, and the time counts from that press.
        for _ in range(20):
            x.run(['xdotool', 'key', 'space'], check=True)
            pressed = time.monotonic()
            try:
                poll(lambda: 'unblanking' in open(daemon.log, errors='replace').read(), 1.0,
                     'the saver to unblank', interval=0.05)
                break
            except Failure:
                pass
        else:
            raise Failure('no key press deactivated the saver')
        poll(lambda: not alive(pid), 10, 'the hack to go after the key press', interval=0.01)
        took = time.monotonic() - pressed
        check(took <= 1.0, f'the hack took {took:.2f} s to go')
        poll(lambda: not left_behind(x, pid), 10, 'shared memory left')
    finally:
        if daemon:
            daemon.stop()
        x.close()


# --add-to-xscreensaver, from the three states a user's file is met in: none; a whole file as
# xscreensaver-settings writes it (its own save, selection 243, "marbling"); a short one written by
# hand, whose list ends without a continuation. After it, the daemon with that file runs KOVA when
# it is selected.
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data')
HAND_WRITTEN = ('timeout:\t0:30:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\nfade:\t\tFalse\n'
                'mode:\t\tone\nselected:\t3\nprograms:\t\t\\\n\t\tdeco --root\t\\n\n'
                '# a comment after the list\ndpmsEnabled:\tFalse\n')


def resources(text):
    """name: value of every resource of an X resource file, continuations joined; CRLF lines as
    LF ones."""
    found, lines, i = {}, text.replace('\r\n', '\n').split('\n'), 0
    while i < len(lines):
        line = lines[i]
        while line.endswith('\\') and i + 1 < len(lines):
            i += 1
            line = line[:-1] + lines[i]
        i += 1
        if ':' in line and not line.lstrip().startswith(('#', '!')):
            name, value = line.split(':', 1)
            found[name.strip().lstrip('*')] = value.strip()
    return found


def programs(text):
    value = resources(text).get('programs', '')
    return [' '.join(e.split()) for e in value.split('\\n') if e.strip()]


def merged(text, defaults):
    """The daemon's list: the user's programs, then the app-defaults' the user's do not name."""
    own = programs(text)
    return own + [d for d in defaults if d not in own]


def selected_program(text, defaults):
    value = resources(text).get('selected')
    return merged(text, defaults)[int(value)] if value and value.isdigit() else None


def link(home, name, target):
    os.symlink(target, os.path.join(home, name))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', newline='') as f:
        f.write(text)


TRAILING = 'mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n\t\tdeco --root\t\\n\\\n'
BIG = HAND_WRITTEN + ('# ' + 'x' * 1000 + '\n') * 17000

# The files people have: how ~/.xscreensaver is made, the file that then holds the list (None:
# the command must refuse and change nothing), and what the refusal says.
LIST_FILES = (
    ('link', lambda h: (write(f'{h}/dotfiles/saver', HAND_WRITTEN),
                        link(h, '.xscreensaver', 'dotfiles/saver')), 'dotfiles/saver', ''),
    ('dangling link', lambda h: (os.mkdir(f'{h}/dotfiles'),
                                 link(h, '.xscreensaver', 'dotfiles/missing')),
     'dotfiles/missing', ''),
    ('link into no folder', lambda h: link(h, '.xscreensaver', 'gone/saver'), None, 'no folder'),
    ('link to itself', lambda h: link(h, '.xscreensaver', '.xscreensaver'), None, 'loop'),
    ('loop of two', lambda h: (link(h, '.xscreensaver', 'a'), link(h, 'a', '.xscreensaver')),
     None, 'loop'),
    ('CRLF', lambda h: write(f'{h}/.xscreensaver', HAND_WRITTEN.replace('\n', '\r\n')),
     '.xscreensaver', ''),
    ('trailing continuation', lambda h: write(f'{h}/.xscreensaver', TRAILING), '.xscreensaver',
     ''),
    ('over 16 MB', lambda h: write(f'{h}/.xscreensaver', BIG), None, 'larger than 16 MB'),
)


def snapshot(home):
    """Every file and link under `home`, with its contents or target."""
    found = {}
    for folder, dirs, files in os.walk(home):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                found[path] = ('link', os.readlink(path))
            elif os.path.isfile(path):
                with open(path, 'rb') as f:
                    found[path] = ('file', f.read())
    return found


def case_add_to_xscreensaver_files(tools):
    """--add-to-xscreensaver on the files people have: links followed to the file they name, made
    where missing; loops, a missing folder and a file too large refused with a message and nothing
    changed; CRLF files kept CRLF; a last line ending in a continuation. Each result read back as
    the daemon reads it: every old entry in the list, KOVA once, the selection naming the same
    program. Its message on a full disk fails it."""
    with open('/etc/X11/app-defaults/XScreenSaver') as f:
        defaults = programs(f.read())
    for name, make, holder, refusal in LIST_FILES:
        home = tempfile.mkdtemp(prefix='kova-list-', dir=tools.work)
        make(home)
        before = snapshot(home)
        path = os.path.join(home, holder) if holder else None
        old = before.get(path, ('file', b''))[1].decode() if path else ''
        r = subprocess.run([tools.kova, '--add-to-xscreensaver'], capture_output=True, text=True,
                           timeout=30, env=dict(os.environ, HOME=home))
        if holder is None:
            check(r.returncode == 1 and refusal in r.stderr and 'nothing was changed' in r.stderr,
                  f'{name}: {r.returncode} {r.stderr!r}')
            check(snapshot(home) == before, f'{name}: something was changed')
            continue
        check(r.returncode == 0 and path in r.stdout, f'{name}: {r.returncode} {r.stderr!r}')
        check(os.path.islink(os.path.join(home, '.xscreensaver')) == name.endswith('link'),
              f'{name}: the link is no longer one')
        with open(path, newline='') as f:
            after = f.read()
        entries = programs(after)
        kova = [e for e in entries if e.endswith(f'{tools.kova} --root')]
        check(len(kova) == 1 and entries[-1] == kova[0], f'{name}: KOVA not once at the end')
        old_entries = programs(old) or defaults
        check(entries[:-1] == old_entries, f'{name}: the old entries are not all in the list')
        if old:
            check(selected_program(after, defaults) == selected_program(old, defaults),
                  f'{name}: the selection names another program')
        crlf = '\r\n' in old
        check(after.count('\r\n') == (after.count('\n') if crlf else 0),
              f'{name}: the line ends are mixed')
    # What it says cannot be written (a full disk): the list is made, and the status says so.
    home = tempfile.mkdtemp(prefix='kova-list-', dir=tools.work)
    with open('/dev/full', 'w') as full:
        r = subprocess.run([tools.kova, '--add-to-xscreensaver'], stdout=full,
                           stderr=subprocess.PIPE, text=True, timeout=30,
                           env=dict(os.environ, HOME=home))
    check(r.returncode == 1 and 'cannot write to standard output' in r.stderr,
          f'standard output on /dev/full: {r.returncode} {r.stderr!r}')


def run_as_nobody(home, *argv):
    nobody = pwd.getpwnam('nobody')
    return subprocess.run(['setpriv', f'--reuid={nobody.pw_uid}', f'--regid={nobody.pw_gid}',
                           '--clear-groups', 'env', '-i', 'PATH=/usr/bin:/bin', f'HOME={home}',
                           *argv], capture_output=True, text=True, timeout=30)


def private_home(tools, kova):
    """A home of uid nobody's with a copy of the hack in it."""
    nobody = pwd.getpwnam('nobody')
    home = tempfile.mkdtemp(prefix='kova-saver-home-', dir=tools.work)
    hack = os.path.join(home, 'kova')
    shutil.copy(kova, hack)
    for path in (home, hack):
        os.chown(path, nobody.pw_uid, nobody.pw_gid)
    os.chmod(home, 0o755)
    return home, hack


class Daemon:
    """Debian's xscreensaver as uid nobody with HOME `home` on display `x`."""

    def __init__(self, x, home):
        nobody = pwd.getpwnam('nobody')
        self.x = x
        self.log = os.path.join(home, 'saver.log')
        self.process = subprocess.Popen(
            ['setpriv', f'--reuid={nobody.pw_uid}', f'--regid={nobody.pw_gid}', '--clear-groups',
             'env', '-i', 'PATH=/usr/bin:/bin', f'HOME={home}', f'DISPLAY={x.display}',
             'xscreensaver', '--no-splash', '--log', self.log],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=home)
        poll(lambda: x.run(['xscreensaver-command', '-version']).returncode == 0, 30,
             'the daemon to come up')

    def stop(self):
        self.x.run(['xscreensaver-command', '-exit'])
        if ends(self.process, 10) is None:
            self.process.kill()
            self.process.wait()


def process_of(path):
    """The pid of a process whose argv[0] is `path`, or None."""
    for entry in os.listdir('/proc'):
        try:
            with open(f'/proc/{entry}/cmdline', 'rb') as f:
                argv = f.read().split(b'\0')
        except OSError:
            continue
        if argv[0] == path.encode():
            return int(entry)
    return None


def case_add_to_xscreensaver(tools):
    with open(os.path.join(DATA, 'settings-one.xscreensaver')) as f:
        written = f.read()
    with open('/etc/X11/app-defaults/XScreenSaver') as f:
        defaults = programs(f.read())
    for name, before in (('no file', None), ('xscreensaver-settings', written),
                         ('by hand', HAND_WRITTEN)):
        home, hack = private_home(tools, tools.kova)
        path = os.path.join(home, '.xscreensaver')
        if before is not None:
            with open(path, 'w') as f:
                f.write(before)
            os.chmod(path, 0o600)
            os.chown(path, pwd.getpwnam('nobody').pw_uid, pwd.getpwnam('nobody').pw_gid)
        r = run_as_nobody(home, hack, '--add-to-xscreensaver')
        check(r.returncode == 0 and path in r.stdout, f'{name}: {r.returncode} {r.stdout!r} '
              f'{r.stderr!r}')
        with open(path) as f:
            after = f.read()
        entry = f'"KOVA" {hack} --root'
        if before is None:
            check(programs(after) == defaults + [entry], f'{name}: the list written')
            check(not os.path.exists(path + '.before-kova'), f'{name}: a backup of nothing')
        else:
            with open(path + '.before-kova') as f:
                check(f.read() == before, f'{name}: the backup is not the file as it was')
            check(programs(after) == programs(before) + [entry], f'{name}: the list')
            old, new = resources(before), resources(after)
            old.pop('programs'), new.pop('programs')
            moved = (old.pop('selected'), new.pop('selected')) if before is HAND_WRITTEN else None
            check(old == new, f'{name}: settings changed: {set(old.items()) ^ set(new.items())}')
            kept = [line for line in after.split('\n') if line in before.split('\n')]
            # By hand: the list's last line gets its continuation, and the selection moves.
            changed = 2 if before is HAND_WRITTEN else 0
            check(len(kept) == len(before.split('\n')) - changed, f'{name}: lines lost')
            check(os.stat(path).st_mode & 0o777 == 0o600, f'{name}: the file\'s mode changed')
        if before is written:
            # Every line stays, in its place; the entry comes after the last one of the list.
            lines = after.split('\n')
            added = lines.index(next(line for line in lines if 'KOVA' in line))
            check(lines[:added] + lines[added + 1:] == before.split('\n'), f'{name}: lines moved')
            check(new['selected'] == '243', f'{name}: the selection moved')
        if before is HAND_WRITTEN:
            # The selection was among the system's hacks merged after the user's: one on.
            check(moved == ('3', '4'), f'{name}: selection {moved}')
        again = run_as_nobody(home, hack, '--add-to-xscreensaver')
        with open(path) as f:
            check(f.read() == after, f'{name}: a second run changed the file')
        check(again.returncode == 0 and 'already' in again.stdout, f'{name}: {again.stdout!r}')

        # The daemon's list is the user's, then the app-defaults' it does not hold: KOVA is
        # number len(user's) in either case.
        x = Screen(tools)
        daemon = None
        try:
            daemon = Daemon(x, home)
            number = len(programs(after))
            x.run(['xscreensaver-command', '-select', str(number)], check=True)
            pid = poll(lambda: process_of(hack), 30, f'{name}: kova, selected as {number}')
            poll(lambda: saver_window_of(x, pid), 20, f'{name}: its saver window')
            poll(lambda: sum((x.shot('root') or (0, 0, b''))[2][2::3]) > 1000, 20,
                 f'{name}: stars on the screen', interval=0.3)
        finally:
            if daemon:
                daemon.stop()
            x.close()


# A user's file before KOVA came: deco listed and selected.
BEFORE_KOVA = ('timeout:\t0:30:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\nfade:\t\tFalse\n'
               'unfade:\t\tFalse\nsplash:\t\tFalse\nmode:\t\tone\nselected:\t0\n'
               'programs:\t\t\\\n\t\tdeco --root\t\\n\n')


def case_remove_from_xscreensaver(tools):
    """--remove-from-xscreensaver after --add-to-xscreensaver, with KOVA selected, with it listed
    but not selected, and with no KOVA line: the list and the selection as they were before KOVA
    came (a file without KOVA unchanged byte for byte), the old file beside it, a second run
    changing nothing; then, the hack gone as with its package, the daemon blanks with deco and
    never tries to start KOVA."""
    nobody = pwd.getpwnam('nobody')
    with open('/etc/X11/app-defaults/XScreenSaver') as f:
        defaults = programs(f.read())
    for how in ('selected', 'listed', 'absent'):
        home, hack = private_home(tools, tools.kova)
        path = os.path.join(home, '.xscreensaver')
        with open(path, 'w') as f:
            f.write(BEFORE_KOVA)
        os.chown(path, nobody.pw_uid, nobody.pw_gid)
        os.chmod(path, 0o600)
        if how != 'absent':
            r = run_as_nobody(home, hack, '--add-to-xscreensaver')
            check(r.returncode == 0, f'{how}: adding: {r.stderr!r}')
        if how == 'selected':
            # As xscreensaver-settings saves it when KOVA, number 2, is picked.
            with open(path) as f:
                text = f.read().replace('selected:\t0', 'selected:\t1')
            with open(path, 'w') as f:
                f.write(text)
            check(selected_program(text, defaults).startswith('"KOVA"'), 'KOVA not selected')
        with open(path) as f:
            listed = f.read()
        r = run_as_nobody(home, hack, '--remove-from-xscreensaver')
        with open(path) as f:
            after = f.read()
        if how == 'absent':
            check(r.returncode == 0 and 'not in the list' in r.stdout, f'{how}: {r.stdout!r}')
            check(after == BEFORE_KOVA, f'{how}: the file changed')
            check(not os.path.exists(path + '.with-kova'), f'{how}: a copy of an unchanged file')
        else:
            check(r.returncode == 0 and path in r.stdout, f'{how}: {r.returncode} {r.stderr!r}')
            check(programs(after) == programs(BEFORE_KOVA), f'{how}: the list {programs(after)}')
            check(selected_program(after, defaults) == 'deco --root',
                  f'{how}: the selection names {selected_program(after, defaults)}')
            old, new = resources(BEFORE_KOVA), resources(after)
            check(old == new, f'{how}: settings changed: {set(old.items()) ^ set(new.items())}')
            with open(path + '.with-kova') as f:
                check(f.read() == listed, f'{how}: the old file is not beside it')
            check(os.stat(path).st_mode & 0o777 == 0o600, f'{how}: the file\'s mode changed')
        again = run_as_nobody(home, hack, '--remove-from-xscreensaver')
        with open(path) as f:
            check(f.read() == after, f'{how}: a second run changed the file')
        check(again.returncode == 0 and 'not in the list' in again.stdout,
              f'{how}: second run: {again.stdout!r}')
        if how == 'absent':
            continue
        os.remove(hack)
        x = Screen(tools)
        daemon = None
        try:
            daemon = Daemon(x, home)
            x.run(['xscreensaver-command', '-activate'], check=True)
            poll(lambda: 'forked "deco --root"' in open(daemon.log, errors='replace').read(), 30,
                 f'{how}: the daemon to start deco')
            log = open(daemon.log, errors='replace').read()
            tried = [line for line in log.splitlines() if 'forked' in line and 'kova' in line]
            check(not tried, f'{how}: the daemon tried KOVA: {tried}')
        finally:
            if daemon:
                daemon.stop()
            x.close()


def alive(pid):
    """Whether process `pid` still runs; a zombie has ended, whoever is yet to reap it."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def saver_window_of(x, pid):
    """The top-level window whose _NET_WM_PID is `pid`, or None."""
    r = x.run(['xwininfo', '-root', '-children'])
    for line in r.stdout.splitlines():
        words = line.split()
        if words and words[0].startswith('0x'):
            prop = x.run(['xprop', '-id', words[0], '_NET_WM_PID']).stdout
            if prop.strip().endswith(f'= {pid}'):
                return words[0]
    return None


def case_package(tools):
    """The package holds exactly the installed files, and the hack from it draws the same frames."""
    debs = [name for name in os.listdir(tools.dist or '.')
            if name.startswith('kova-xscreensaver_') and name.endswith('.deb')]
    check(len(debs) == 1, f'not one package in {tools.dist}: {debs}')
    deb = os.path.join(tools.dist, debs[0])
    listing = subprocess.run(['dpkg-deb', '-c', deb], capture_output=True, text=True,
                             check=True).stdout
    files = sorted(line.split(' -> ')[0].split()[-1] for line in listing.splitlines()
                   if not line.startswith('d'))
    want = sorted(['./usr/libexec/xscreensaver/kova', './usr/share/xscreensaver/config/kova.xml',
                   './usr/bin/kova', './usr/share/man/man6/kova.6x.gz',
                   './usr/share/applications/screensavers/kova.desktop',
                   './usr/share/doc/kova-xscreensaver/copyright',
                   './usr/share/doc/kova-xscreensaver/changelog.gz',
                   './usr/bin/kova-wayland', './usr/share/man/man6/kova-wayland.6.gz'])
    check(files == want, f'files in the package: {files}')
    info = subprocess.run(['dpkg-deb', '-f', deb, 'Package', 'Suggests', 'Depends', 'Homepage'],
                          capture_output=True, text=True, check=True).stdout
    check('Package: kova-xscreensaver' in info and 'xscreensaver' in info.split('Suggests:')[1]
          and 'libx11-6' in info and 'libxext6' in info and 'libxpresent1' in info,
          f'control fields: {info}')
    check('Homepage: https://kova.example.org/' in info, f'no Homepage: {info}')
    root = tempfile.mkdtemp(prefix='kova-deb-', dir=tools.work)
    # Its removal edits no home, and says in one line how a user takes KOVA out of their list;
    # an upgrade says nothing.
    control = os.path.join(root, 'DEBIAN')
    subprocess.run(['dpkg-deb', '-e', deb, control], check=True)
    said = subprocess.run(['sh', os.path.join(control, 'prerm'), 'remove'], capture_output=True,
                          text=True, check=True).stdout
    check(said.count('\n') == 1 and 'kova --remove-from-xscreensaver' in said,
          f'the removal says: {said!r}')
    said = subprocess.run(['sh', os.path.join(control, 'prerm'), 'upgrade', '1.00'],
                          capture_output=True, text=True, check=True).stdout
    check(said == '', f'an upgrade says: {said!r}')
    subprocess.run(['dpkg', '-x', deb, root], check=True)
    installed = os.path.join(root, 'usr/libexec/xscreensaver/kova')
    # On the PATH: the link in /usr/bin leads to the hack.
    check(os.readlink(os.path.join(root, 'usr/bin/kova')) == '../libexec/xscreensaver/kova',
          'the link in /usr/bin')
    r = subprocess.run([os.path.join(root, 'usr/bin/kova'), '--help'], capture_output=True,
                       text=True, timeout=10)
    check(r.returncode == 0 and '--add-to-xscreensaver' in r.stdout, f'kova --help: {r.stdout!r}')
    # Hints are all Debian's own hacks' entries get too; no error and no warning.
    r = subprocess.run(['desktop-file-validate',
                        os.path.join(root, 'usr/share/applications/screensavers/kova.desktop')],
                       capture_output=True, text=True)
    check(r.returncode == 0 and 'error' not in r.stdout and 'warning' not in r.stdout,
          f'desktop-file-validate: {r.stdout}')
    with open(os.path.join(root, 'usr/share/doc/kova-xscreensaver/copyright')) as f:
        copyright = f.read()
    check('License: Expat' in copyright and 'The KOVA developers' in copyright,
          'the copyright file names no licence')
    man = subprocess.run(['sh', '-c', f'zcat {root}/usr/share/man/man6/kova.6x.gz'],
                         capture_output=True, text=True).stdout
    check('.SH FILES' in man and '/usr/libexec/xscreensaver/kova' in man, 'the manual has no FILES')
    x = Screen(tools)
    try:
        window = x.window()
        p = x.start([installed, '--root', '--seed', str(SEED), '--frames', str(FRAMES)],
                    {'XSCREENSAVER_WINDOW': window})
        diff = x.wait_for_picture(window, 1024, 768)
        check(diff == 0, f'{diff} pixels differ from kova-render')
        check(stop(p) == 0, 'exit status')
    finally:
        x.close()
        shutil.rmtree(root, ignore_errors=True)


CASES = {name: (lambda tools, n=name: pixel_case(tools, n)) for name in PIXEL_CASES}
CASES.update({
    'resize': case_resize,
    'own_window_size': case_own_window_size,
    'destroyed_window': case_destroyed_window,
    'signals': case_signals,
    'own_window_closes': case_own_window_closes,
    'resize_then_destroy': case_resize_then_destroy,
    'server_killed': case_server_killed,
    'signal_while_blocked': case_signal_while_blocked,
    'killed_while_restarting': case_killed_while_restarting,
    'early_signal': case_early_signal,
    'closed_descriptors': case_closed_descriptors,
    'argb_window': case_argb_window,
    'messages': case_messages,
    'options': case_options,
    'unusable_window': case_unusable_window,
    'fps': case_fps,
    'fps_shrinks': case_fps_shrinks,
    'display_paced': case_display_paced,
    'clock_paced': case_clock_paced,
    'covered': case_covered,
    'presented': case_presented,
    'daemon': case_daemon,
    'package': case_package,
    'add_to_xscreensaver': case_add_to_xscreensaver,
    'add_to_xscreensaver_files': case_add_to_xscreensaver_files,
    'remove_from_xscreensaver': case_remove_from_xscreensaver,
})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--list', action='store_true')
    parser.add_argument('--case')
    parser.add_argument('--kova')
    parser.add_argument('--render')
    parser.add_argument('--probe')
    parser.add_argument('--work-dir')
    parser.add_argument('--dist')
    parser.add_argument('--no-present', help='the library that hides Present from the hack')
    args = parser.parse_args()
    listed = listed_or_unknown(CASES, args)
    if listed is not None:
        return listed
    os.makedirs(args.work_dir, exist_ok=True)
    return outcome(args.case, lambda: CASES[args.case](Tools(args)))


if __name__ == '__main__':
    sys.exit(main())
