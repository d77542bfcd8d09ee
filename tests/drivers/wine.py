"""The tests' driver of Wine: Windows programs started and run under a prefix on the X display of
script/with-wine, the X tools that give them input and read the screen, the programs of a prefix
that are still running, and prefixes of their own for the tests that need a fresh one."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from harness import Failure, check, check_equal, poll

TRACE_LINE = re.compile(
    r"spy_enter_message\s+\((0x[0-9a-f]+)\).*?\[([0-9a-f]+)\]\s+(\S+)\s+dispatched\s+"
    r"wp=([0-9a-f]+)\s+lp=([0-9a-f]+)")
# Any message a window's procedure, or the default one for it, was given: sent ones too.
ANY_MESSAGE_LINE = re.compile(r"spy_enter_message\s+\((0x[0-9a-f]+)\).*?\[[0-9a-f]+\]\s+(\S+)")

# Generous: Wine under Xvfb waits up to two seconds for X to withdraw a full-screen window that no
# window manager manages, and CI machines may be slow.
END_TIMEOUT = 30


# --- prefixes and their processes -----------------------------------------------------------------

def prefix_arch(prefix):
    """win64 or win32, or None when `prefix` holds no Windows folder yet. (Wine's own record of it,
    in system.reg, is written only when the wineserver has saved the registry.)"""
    windows = os.path.join(prefix, "drive_c", "windows")
    if os.path.isdir(os.path.join(windows, "syswow64")):
        return "win64"
    return "win32" if os.path.isdir(os.path.join(windows, "system32")) else None


def programs_under_prefix(prefix, names):
    """(pid, name) of every process whose program file name (lower case) is in `names` and whose
    environment names WINEPREFIX=`prefix`."""
    marker = ("WINEPREFIX=" + prefix).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        name = os.path.basename(argv[0].decode(errors="replace").replace("\\", "/")).lower()
        if name in names and marker in environ:
            found.append((int(pid), name))
    return found


def processes_named(prefix, wanted):
    """(pid, comm) of the processes whose command name starts with `wanted` (Wine's own, such as
    the wineserver) under the prefix."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/comm") as f:
                comm = f.read().strip()
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read()
        except OSError:
            continue
        if comm.startswith(wanted) and ("WINEPREFIX=" + prefix).encode() in environ:
            found.append((int(pid), comm))
    return found


class Prefix:
    """A fresh Wine prefix of one kind, removed with its processes at the end."""
    TIMEOUT = 120

    def __init__(self, arch, work):
        self.arch = arch
        self.work = work
        self.path = tempfile.mkdtemp(prefix=f"prefix-{arch}-", dir=work)
        self.env = dict(os.environ)
        # A Japanese system, as the program's own texts expect.
        self.env.update({"WINEPREFIX": self.path, "WINEARCH": arch, "WINEDEBUG": "-all",
                         "WINEDLLOVERRIDES": "mscoree,mshtml=", "LC_ALL": "ja_JP.UTF-8"})
        self.drive = os.path.join(self.path, "drive_c")

    def run(self, *command, env=None):
        # Output goes through files: a Wine helper started by the command inherits its handles
        # and would hold a pipe open long after the command ended.
        with tempfile.TemporaryFile() as out:
            completed = subprocess.run(list(command), env=dict(self.env, **(env or {})),
                                       stdout=out, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL, timeout=self.TIMEOUT)
            out.seek(0)
            completed.stdout = out.read().decode("utf-8", "replace")
        return completed

    def boot(self):
        check_equal(0, self.run("wineboot", "-i").returncode, "wineboot")
        self.settle()
        check_equal(self.arch, prefix_arch(self.path), "kind of prefix")

    def settle(self):
        """Waits until every program of the prefix has ended (and the uninstaller's copy with
        them: a silent uninstall returns before it has done its work)."""
        check_equal(0, self.run("wineserver", "-w").returncode, "wineserver -w")

    def remove(self):
        self.run("wineserver", "-k")
        shutil.rmtree(self.path, ignore_errors=True)

    def reg(self, key, value, view):
        """The data of a registry value as reg prints it, or None when it is not there."""
        result = self.run("wine", "reg", "query", key, "/v", value, f"/reg:{view}",
                          env={"LC_ALL": "C"})
        if result.returncode != 0:
            return None
        match = re.search(r"^\s+" + re.escape(value) + r"\s+REG_\w+\s+(.*?)\s*$", result.stdout,
                          re.M | re.I)
        check(match, f"reg query {key} {value}: {result.stdout!r}")
        return match.group(1)

    def key_exists(self, key, view):
        return self.run("wine", "reg", "query", key, f"/reg:{view}",
                        env={"LC_ALL": "C"}).returncode == 0

    def unix(self, windows_path):
        """The file of C:\\... in this prefix."""
        check(windows_path[:3].lower() == "c:\\", f"not on C: {windows_path}")
        path = self.drive
        # Windows names are case-insensitive, the prefix's folders are not.
        for part in windows_path[3:].split("\\"):
            names = os.listdir(path) if os.path.isdir(path) else []
            path = os.path.join(path, next((n for n in names if n.lower() == part.lower()), part))
        return path


# --- programs on the display --------------------------------------------------------------------

class Program:
    """A Windows program started under Wine in the background."""

    def __init__(self, popen, name, output_path, trace_path):
        self.popen = popen
        self.name = name
        self.output_path = output_path
        self.trace_path = trace_path

    def alive(self):
        return self.popen.poll() is None

    def exit_code(self, timeout=END_TIMEOUT):
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} did not end within {timeout} s")

    def output(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def messages(self, *hwnds):
        """Names, wParam and lParam of the messages dispatched to the windows hwnds, in order."""
        if not self.trace_path:
            raise Failure("program was started without the message trace")
        wanted = {f"0x{hwnd:x}" for hwnd in hwnds}
        found = []
        with open(self.trace_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                match = TRACE_LINE.search(line)
                if match and match.group(1) in wanted:
                    found.append((match.group(3), int(match.group(4), 16), int(match.group(5), 16)))
        return found

    def told(self, *hwnds):
        """Names of every message the windows hwnds were given, dispatched or sent, in order."""
        if not self.trace_path:
            raise Failure("program was started without the message trace")
        wanted = {f"0x{hwnd:x}" for hwnd in hwnds}
        with open(self.trace_path, encoding="utf-8", errors="replace") as f:
            return [m.group(2) for m in map(ANY_MESSAGE_LINE.search, f)
                    if m and m.group(1) in wanted]

    def kill(self):
        if self.alive():
            self.popen.kill()
            self.popen.wait()


def names(messages, *wanted):
    return [m[0] for m in messages if m[0] in wanted]


class WineSession:
    """Windows programs run under the prefix and on the display of script/with-wine (WINEPREFIX,
    DISPLAY), with their files in `work`. `probe` is a console program of the tests that answers
    in JSON. Whatever a test changes in the prefix is undone by finish()."""

    def __init__(self, work, probe=None):
        self.prefix = os.environ["WINEPREFIX"]
        self.work = work
        self.probe_exe = probe
        self.programs = []
        self.cleanups = []
        self.counter = 0

    def base_env(self, extra=None):
        env = dict(os.environ)
        env["WINEDEBUG"] = "-all"
        env.update(extra or {})
        return env

    def run(self, command, env=None, timeout=60, cwd=None):
        # Output goes through files, not pipes: a Wine helper process that a command happens to
        # start inherits its handles and would hold a pipe open long after the command ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            completed = subprocess.run(command, env=self.base_env(env), cwd=cwd or self.work,
                                       stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                       timeout=timeout)
            out.seek(0)
            err.seek(0)
            completed.stdout = out.read()
            completed.stderr = err.read()
        return completed

    def probe(self, *args):
        result = self.run(["wine", self.probe_exe] + [str(a) for a in args])
        if result.returncode != 0:
            raise Failure(f"{os.path.basename(self.probe_exe)} {' '.join(map(str, args))} "
                          f"failed: {result.returncode}")
        return json.loads(result.stdout.decode("utf-8").strip())

    def start(self, exe, args=(), env=None, cwd=None, trace=False, name=None):
        """Starts a program; with trace, Wine's message trace goes to a file of its own."""
        self.counter += 1
        stem = f"{self.counter:02d}-{name or os.path.basename(exe)}"
        output_path = os.path.join(self.work, stem + ".out")
        trace_path = os.path.join(self.work, stem + ".trace") if trace else None
        extra = dict(env or {})
        if trace:
            extra["WINEDEBUG"] = "-all,+message"
        out = open(output_path, "wb")
        err = open(trace_path, "wb") if trace else subprocess.STDOUT
        popen = subprocess.Popen(["wine", exe] + list(args), env=self.base_env(extra),
                                 cwd=cwd or self.work, stdout=out, stderr=err,
                                 stdin=subprocess.DEVNULL)
        out.close()
        if trace:
            err.close()
        program = Program(popen, os.path.basename(exe), output_path, trace_path)
        self.programs.append(program)
        return program

    def xdotool(self, *args):
        result = self.run(["xdotool"] + [str(a) for a in args])
        check(result.returncode == 0, f"xdotool {args} failed: {result.stderr!r}")
        return result.stdout.decode("utf-8").strip()

    def wine_reg(self, *args):
        result = self.run(["wine", "reg"] + list(args))
        return result.returncode

    def screen_size(self):
        width, height = self.xdotool("getdisplaygeometry").split()
        return int(width), int(height)

    def windows_path(self, path):
        z = os.path.join(self.prefix, "dosdevices", "z:")
        if os.path.realpath(z) == "/":
            return "Z:" + os.path.abspath(path).replace("/", "\\")
        return self.run(["winepath", "-w", path]).stdout.decode().strip()

    def system_directory(self):
        """Where the files of the 32-bit system directory really are."""
        wow64 = os.path.join(self.prefix, "drive_c", "windows", "syswow64")
        if os.path.isdir(wow64):
            return wow64
        return os.path.join(self.prefix, "drive_c", "windows", "system32")

    def install_system_file(self, source, name):
        """Puts source into the system directory as name, restoring what was there at cleanup."""
        target = os.path.join(self.system_directory(), name)
        existing = [f for f in os.listdir(os.path.dirname(target)) if f.lower() == name.lower()]
        backup = None
        if existing:
            target = os.path.join(os.path.dirname(target), existing[0])
            backup = os.path.join(self.work, "system-" + existing[0] + ".orig")
            shutil.copy2(target, backup)
        shutil.copy2(source, target)

        def restore():
            if backup:
                shutil.copy2(backup, target)
            elif os.path.exists(target):
                os.remove(target)
        self.cleanups.append(restore)
        return target

    def screenshot(self, name):
        path = os.path.join(self.work, name)
        result = self.run(["import", "-window", "root", path])
        check(result.returncode == 0, f"screenshot failed: {result.stderr!r}")
        return path

    def screen_pixels(self):
        """The screen as rows of RGB bytes."""
        path = os.path.join(self.work, "screen.rgb")
        result = self.run(["import", "-window", "root", "-depth", "8", "RGB:" + path])
        check(result.returncode == 0, f"screen capture failed: {result.stderr!r}")
        with open(path, "rb") as f:
            return f.read()

    def x_window_name(self, title, timeout=30):
        ids = poll(lambda: self.run(["xdotool", "search", "--name", "^" + re.escape(title) + "$"])
                   .stdout.decode().split(), timeout, f"an X window named {title!r}")
        return self.xdotool("getwindowname", ids[0])

    def running(self, programs):
        """'pid name' of the programs of `programs` (file names, lower case) still running under
        the prefix."""
        return [f"{pid} {name}" for pid, name in programs_under_prefix(self.prefix, programs)]

    def finish(self):
        for program in self.programs:
            program.kill()
        for cleanup in reversed(self.cleanups):
            cleanup()


def run_on_own_screen(screen, monitors, arch):
    """Runs this script again, with its arguments, under a script/with-wine of its own whose X
    screen (KOVA_SCREEN) is split into monitors (KOVA_MONITORS) before any Wine process starts;
    returns its exit code."""
    with_wine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "script",
                             "with-wine")
    env = dict(os.environ, KOVA_SCREEN=screen, KOVA_MONITORS=monitors, WINEARCH=arch)
    command = [with_wine, sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
