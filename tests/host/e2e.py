#!/usr/bin/env python3
"""End-to-end tests of kova.scr: the real program under Wine on an X display, driven with xdotool and
watched through kova-probe (a console program that asks Windows about windows and the cursor) and
through Wine's message trace (WINEDEBUG=+message), which lists every message dispatched to the saver
window in order.

Run one case with --case NAME (CTest does, one test per case); --list prints the names. Needs the
prefix, display and running wineserver of script/with-wine.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (Failure, check, check_equal, listed_or_unknown, outcome,  # noqa: E402
                     poll)
from wine_processes import prefix_arch, programs_under_prefix  # noqa: E402

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


# Window styles and messages, as Windows numbers them.
WS_POPUP = 0x80000000
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_CLIPSIBLINGS = 0x04000000
WS_CLIPCHILDREN = 0x02000000
WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
DS_MODALFRAME = 0x80
DS_SETFONT = 0x40
DS_CENTER = 0x800
WS_MINIMIZE = 0x20000000
WS_EX_TOPMOST = 0x8
WM_SHOWWINDOW = 0x18
SW_PARENTCLOSING = 1
WM_CLOSE = 0x10
WM_COMMAND = 0x111
WM_SYSCOMMAND = 0x112
SC_CLOSE = 0xF060
SC_SCREENSAVE = 0xF140
SC_KEYMENU = 0xF100
SC_MINIMIZE = 0xF020
IDOK = 1
VK_B = 0x42
VK_MENU = 0x12

SAVER_CLASS = "KOVA.vnt"
SAVER_TITLE = "Screen Saver"
ABOUT_TITLE = "KOVA Version1.00"
PRODUCT_PAGE = "https://kova.example.org/"

# Generous: Wine under Xvfb waits up to two seconds for X to withdraw a full-screen window that no
# window manager manages, and CI machines may be slow.
START_TIMEOUT = 30
END_TIMEOUT = 30
# How long a request that should have no effect is given to show one anyway.
SETTLE = 1.5

# Far from the reference point (512, 384) on both axes, each different from the one before.
FAR_POINTS = [(100, 100), (900, 700), (150, 650), (850, 150), (120, 700), (880, 90),
              (200, 600), (800, 200), (130, 130), (870, 690), (160, 660), (840, 120)]
REFERENCE = (512, 384)

TRACE_LINE = re.compile(
    r"spy_enter_message\s+\((0x[0-9a-f]+)\).*?\[([0-9a-f]+)\]\s+(\S+)\s+dispatched\s+"
    r"wp=([0-9a-f]+)\s+lp=([0-9a-f]+)")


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

    def kill(self):
        if self.alive():
            self.popen.kill()
            self.popen.wait()


def names(messages, *wanted):
    return [m[0] for m in messages if m[0] in wanted]


class Harness:
    def __init__(self, args, case_name):
        self.saver = os.path.abspath(args.saver)
        self.preview_host = os.path.abspath(args.preview_host)
        self.probe_exe = os.path.abspath(args.probe)
        self.url_recorder = os.path.abspath(args.url_recorder)
        self.password_cpl = os.path.abspath(args.password_cpl)
        self.mpr_dll = os.path.abspath(args.mpr_dll)
        self.objdump = args.objdump
        self.prefix = os.environ["WINEPREFIX"]
        self.work = os.path.join(os.path.abspath(args.work_dir), case_name)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.programs = []
        self.cleanups = []
        self.counter = 0

    # --- running things -------------------------------------------------------------------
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
            raise Failure(f"kova-probe {' '.join(map(str, args))} failed: {result.returncode}")
        return json.loads(result.stdout.decode("utf-8").strip())

    def start(self, exe, args=(), env=None, cwd=None, trace=False):
        self.counter += 1
        stem = f"{self.counter:02d}-{os.path.basename(exe)}"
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

    def run_saver(self, args, env=None, cwd=None, timeout=END_TIMEOUT, exe=None):
        """Runs kova.scr to its end and returns its exit code."""
        program = self.start(exe or self.saver, args, env=env, cwd=cwd)
        return program.exit_code(timeout)

    def xdotool(self, *args):
        result = self.run(["xdotool"] + [str(a) for a in args])
        check(result.returncode == 0, f"xdotool {args} failed: {result.stderr!r}")
        return result.stdout.decode("utf-8").strip()

    def wine_reg(self, *args):
        result = self.run(["wine", "reg"] + list(args))
        return result.returncode

    # --- the Windows side -----------------------------------------------------------------
    def screen_size(self):
        width, height = self.xdotool("getdisplaygeometry").split()
        return int(width), int(height)

    def find_saver(self):
        return self.probe("find", SAVER_CLASS)

    def wait_saver(self):
        return poll(self.find_saver, START_TIMEOUT, "the full-screen saver window")

    def wait_no_saver(self):
        poll(lambda: self.find_saver() is None, END_TIMEOUT, "the saver window to go")

    def top_level(self, title=None, cls=None):
        windows = [w for w in self.probe("top-level") if w["visible"]]
        return [w for w in windows
                if (title is None or w["title"] == title) and (cls is None or w["class"] == cls)]

    def wait_top_level(self, title, cls="#32770"):
        return poll(lambda: (self.top_level(title, cls) or [None])[0], START_TIMEOUT,
                    f"a window titled {title!r}")

    def cursor(self):
        p = self.probe("cursor")
        return p["x"], p["y"]

    def cursor_showing(self):
        return self.probe("cursor-info")["showing"]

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
        reported = self.probe("system-directory")["path"]
        check(reported.lower() == "c:\\windows\\system32", f"system directory {reported}")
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

    def set_password_setting(self, kind, value=None):
        """kind None deletes ScreenSaveUsePassword; else REG_DWORD or REG_SZ with value."""
        key = "HKCU\\Control Panel\\desktop"
        if kind is None:
            self.wine_reg("delete", key, "/v", "ScreenSaveUsePassword", "/f")
        else:
            status = self.wine_reg("add", key, "/v", "ScreenSaveUsePassword", "/t", kind,
                                   "/d", str(value), "/f")
            check(status == 0, "could not write ScreenSaveUsePassword")
        if not any(getattr(c, "password_setting", False) for c in self.cleanups):
            def remove():
                self.wine_reg("delete", key, "/v", "ScreenSaveUsePassword", "/f")
            remove.password_setting = True
            self.cleanups.append(remove)

    def stand_in_env(self, answer=None):
        log = os.path.join(self.work, "stand-in.log")
        env = {"KOVA_STAND_IN_LOG": self.windows_path(log)}
        answer_file = os.path.join(self.work, "answer.txt")
        env["KOVA_STAND_IN_ANSWER"] = self.windows_path(answer_file)
        if answer is not None:
            self.set_answer(answer)
        return env

    def set_answer(self, answer):
        with open(os.path.join(self.work, "answer.txt"), "w") as f:
            f.write(answer + "\n")

    def stand_in_log(self, answers=False):
        """The stand-ins' log lines of the calls made, or with answers=True of the answers given."""
        path = os.path.join(self.work, "stand-in.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
        return [line for line in lines if line.startswith("answered=") == answers]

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

    def x_window_name(self, title):
        ids = poll(lambda: self.run(["xdotool", "search", "--name", "^" + re.escape(title) + "$"])
                   .stdout.decode().split(), START_TIMEOUT, f"an X window named {title!r}")
        return self.xdotool("getwindowname", ids[0])

    def our_processes(self):
        """Programs of this test still running under this prefix."""
        ours = {"kova.scr", "preview-host.exe", "kova-probe.exe", "kova-url-recorder.exe"}
        return [f"{pid} {name}" for pid, name in programs_under_prefix(self.prefix, ours)]

    def check_nothing_left(self):
        try:
            poll(lambda: not self.our_processes(), 10, "")
        except Failure:
            raise Failure(f"processes left behind: {self.our_processes()}")

    def move_pointer_home(self, x_point=REFERENCE, windows_point=None):
        """Puts both the X pointer and Windows' cursor on the reference point, given in X's
        coordinates and, where they differ (monitors left of or above the primary), in Windows'."""
        self.xdotool("mousemove", 0, 0)
        self.xdotool("mousemove", *x_point)
        self.probe("set-cursor", *(windows_point or x_point))

    def finish(self):
        for program in self.programs:
            program.kill()
        for cleanup in reversed(self.cleanups):
            cleanup()


# --- helpers shared by cases -------------------------------------------------------------------

def start_saver(h, env=None, cwd=None, exe=None, home=()):
    """Starts the full-screen saver with the message trace; returns the program and its window.
    home: the arguments of move_pointer_home, where the cursor is to stand at the start."""
    check(h.find_saver() is None, "a full-screen saver is running already")
    h.move_pointer_home(*home)
    program = h.start(exe or h.saver, ["/s"], env=env, cwd=cwd, trace=True)
    window = h.wait_saver()
    # The window is told where the cursor is when it appears; let that pass before input.
    try:
        poll(lambda: names(program.messages(window["hwnd"]), "WM_MOUSEMOVE"), 3, "")
    except Failure:
        pass
    return program, window


def end_saver_with_key(h, program):
    h.xdotool("key", "a")
    check_equal(0, program.exit_code(), "exit code")
    h.wait_no_saver()


def count_moves(program, hwnd):
    return len(names(program.messages(hwnd), "WM_MOUSEMOVE"))


def move_and_wait(h, program, hwnd, point):
    """Moves the pointer and waits until the saver has been told."""
    before = count_moves(program, hwnd)
    h.xdotool("mousemove", *point)
    poll(lambda: count_moves(program, hwnd) > before, 10, f"a mouse-move message for {point}")


def moves_before_close(messages):
    """How many mouse-move messages came before the first close request."""
    seen = 0
    for name, _, _ in messages:
        if name == "WM_CLOSE":
            return seen
        if name == "WM_MOUSEMOVE":
            seen += 1
    return None


def press_until_close(h, program, hwnd, points):
    """Far moves one by one until a close request has been dispatched; returns the moves used."""
    for used, point in enumerate(points, 1):
        move_and_wait(h, program, hwnd, point)
        if "WM_CLOSE" in names(program.messages(hwnd), "WM_CLOSE"):
            return used
    raise Failure("no close request after all the moves")


def dismiss_message_box(h, box):
    h.probe("post", box["hwnd"], WM_COMMAND, IDOK, 0)
    poll(lambda: h.probe("window", box["hwnd"]) is None, END_TIMEOUT, "the message box to go")


def static_texts(h, hwnd):
    return [c["title"] for c in h.probe("children", hwnd) if c["class"] == "Static" and c["title"]]


# --- resources and the program file ---------------------------------------------------------------

def read_resource(h, kind, name):
    result = h.run(["wrestool", "-x", "--raw", "-t", str(kind), "-n", str(name), h.saver])
    check(result.returncode == 0 and result.stdout, f"resource {kind}/{name} missing")
    return result.stdout


def utf16z(data, offset):
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def sz_or_ordinal(data, offset):
    if data[offset:offset + 2] == b"\xff\xff":
        return int.from_bytes(data[offset + 2:offset + 4], "little"), offset + 4
    return utf16z(data, offset)


def align4(offset):
    return (offset + 3) & ~3


def decode_dialog(data):
    """The fields of a standard (not extended) dialog template."""
    u16 = lambda o: int.from_bytes(data[o:o + 2], "little")
    s16 = lambda o: int.from_bytes(data[o:o + 2], "little", signed=True)
    u32 = lambda o: int.from_bytes(data[o:o + 4], "little")
    check(data[:4] != b"\x01\x00\xff\xff", "template is a DIALOGEX")
    dialog = {"style": u32(0), "exstyle": u32(4), "count": u16(8),
              "rect": (s16(10), s16(12), s16(14), s16(16))}
    offset = 18
    dialog["menu"], offset = sz_or_ordinal(data, offset)
    dialog["class"], offset = sz_or_ordinal(data, offset)
    dialog["caption"], offset = utf16z(data, offset)
    if dialog["style"] & DS_SETFONT:
        dialog["font_size"] = u16(offset)
        dialog["font"], offset = utf16z(data, offset + 2)
    items = []
    for _ in range(dialog["count"]):
        offset = align4(offset)
        item = {"style": u32(offset), "exstyle": u32(offset + 4),
                "rect": (s16(offset + 8), s16(offset + 10), s16(offset + 12), s16(offset + 14)),
                "id": u16(offset + 16)}
        offset += 18
        item["class"], offset = sz_or_ordinal(data, offset)
        item["text"], offset = sz_or_ordinal(data, offset)
        extra = u16(offset)
        offset += 2 + extra
        items.append(item)
    dialog["items"] = items
    return dialog


@case
def about_template_in_program(h):
    dialog = decode_dialog(read_resource(h, 5, 102))
    check_equal(0x80C800C0, dialog["style"], "dialog style")
    check_equal(0, dialog["exstyle"], "dialog extended style")
    check_equal((0, 0, 74, 55), dialog["rect"], "dialog position and size")
    check_equal("", dialog["menu"], "menu")
    check_equal("", dialog["class"], "window class")
    check_equal(ABOUT_TITLE, dialog["caption"], "caption")
    check_equal(9, dialog["font_size"], "font size")
    check_equal("ＭＳ Ｐゴシック", dialog["font"], "font")
    expected = [
        {"id": 1, "text": "OK", "rect": (12, 30, 50, 14), "style": 0x50010001},
        {"id": 1000, "text": "最新情報", "rect": (12, 10, 50, 14), "style": 0x50010000},
    ]
    check_equal(len(expected), len(dialog["items"]), "number of controls")
    for want, item in zip(expected, dialog["items"]):
        for field, value in want.items():
            check_equal(value, item[field], f"control {want['id']} {field}")
        check_equal(0x0080, item["class"], f"control {want['id']} class (button)")
        check_equal(0, item["exstyle"], f"control {want['id']} extended style")


@case
def resources_are_japanese_with_one_icon(h):
    listing = h.run(["wrestool", "-l", h.saver]).stdout.decode()
    entries = re.findall(r"--type=(\d+) --name=(\S+) --language=(\d+) \[.*?size=(\d+)\]", listing)
    by_kind = {}
    for kind, name, language, size in entries:
        check_equal("1041", language, f"language of resource {kind}/{name}")
        by_kind.setdefault(int(kind), []).append((name, int(size)))
    check_equal([("101", 20)], by_kind.get(14), "icon group")
    check_equal([("1", 744)], by_kind.get(3), "icon images")
    check_equal(["102"], [name for name, _ in by_kind.get(5, [])], "dialogs")

    group = read_resource(h, 14, 101)
    u16 = lambda o: int.from_bytes(group[o:o + 2], "little")
    check_equal((0, 1, 1), (u16(0), u16(2), u16(4)), "group header: one icon")
    width, height, colours = group[6], group[7], group[8]
    check_equal((32, 32, 16), (width, height, colours), "icon size and colours")
    check_equal((1, 4), (u16(10), u16(12)), "planes and bits per pixel")
    check_equal(744, int.from_bytes(group[14:18], "little"), "image size")
    check_equal(1, u16(18), "image number")
    image = read_resource(h, 3, 1)
    check_equal(744, len(image), "icon image bytes")
    check_equal((40, 32, 64, 1, 4),
                (int.from_bytes(image[0:4], "little"), int.from_bytes(image[4:8], "little"),
                 int.from_bytes(image[8:12], "little"), int.from_bytes(image[12:14], "little"),
                 int.from_bytes(image[14:16], "little")), "icon bitmap header")


@case
def program_is_a_gui_pe32_importing_only_system_dlls(h):
    dump = h.run([h.objdump, "-p", h.saver])
    check(dump.returncode == 0, "objdump failed")
    text = dump.stdout.decode()
    check("Magic\t\t\t010b\t(PE32)" in text, "not a PE32 file")
    check(re.search(r"Subsystem\s+00000002\s+\(Windows GUI\)", text), "not a GUI program")
    dlls = sorted({d.upper() for d in re.findall(r"DLL Name: (\S+)", text)})
    system = {"ADVAPI32.DLL", "COMCTL32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL",
              "SHELL32.DLL", "USER32.DLL", "WINMM.DLL"}
    check(set(dlls) <= system, f"imports beyond Windows' own DLLs: {set(dlls) - system}")
    for needed in ("WINMM.DLL", "COMCTL32.DLL", "USER32.DLL", "GDI32.DLL"):
        check(needed in dlls, f"{needed} not imported")
    check(h.saver.endswith(".scr"), "program file does not end in .scr")


# --- command line ------------------------------------------------------------------------------

def close_about(h, dialog, how):
    if how == "enter" or how == "escape":
        # Keys go to the window under the pointer.
        h.xdotool("mousemove", dialog["rect"][0] + 20, dialog["rect"][3] - 8)
        h.xdotool("key", "Return" if how == "enter" else "Escape")
    elif how == "close-box":
        box = h.probe("close-box", dialog["hwnd"])
        h.xdotool("mousemove", box["x"], box["y"])
        h.xdotool("click", 1)


@case
def about_box_opens_without_switch_or_with_configure_and_closes(h):
    # (command line, how the dialog is closed)
    table = [([], "enter"), (["/c:1234"], "escape"), (["/C"], "close-box"), (["-c"], "enter")]
    for args, how in table:
        program = h.start(h.saver, args)
        dialog = h.wait_top_level(ABOUT_TITLE)
        time.sleep(0.5)
        check(program.alive(), f"{args}: ended with the dialog up")
        close_about(h, dialog, how)
        check_equal(0, program.exit_code(), f"{args} closed by {how}: exit code")
        check(not h.top_level(ABOUT_TITLE), f"{args}: dialog still shown")
        h.check_nothing_left()


@case
def no_switch_ends_at_once(h):
    for args in (["/x"], ["word"], ["-q", "12"], ["\\s"]):
        program = h.start(h.saver, args, trace=True)
        check_equal(0, program.exit_code(15), f"{args}: exit code")
        with open(program.trace_path, encoding="utf-8", errors="replace") as f:
            trace = f.read()
        check("WM_CREATE" not in trace and "WM_INITDIALOG" not in trace,
              f"{args}: a window was made")
    h.check_nothing_left()


def press_until_ended(h, program):
    """Presses a key once a second until the program ends: started by another program, the saver
    gives no sign of when its window begins to take input."""
    def pressed_and_ended():
        h.xdotool("key", "a")
        return not program.alive()
    poll(pressed_and_ended, END_TIMEOUT, "the saver to end on a key", interval=1)


def wait_for_saver_or_about(h):
    """Which of the two windows came up: ("saver", window) or ("about", dialog)."""
    def either():
        saver = h.find_saver()
        if saver:
            return "saver", saver
        about = h.top_level(ABOUT_TITLE)
        return ("about", about[0]) if about else None
    return poll(either, START_TIMEOUT, "the saver or the about box")


@case
def command_line_is_the_text_after_the_program_path(h):
    # Started the way the desktop settings start a saver, with the path as they store it: folders
    # named in Japanese (code page 932 bytes of 0x80 and more; the ソ of 表示ソフト ends in a
    # backslash byte) that hold switch-like text, the path quoted or not.
    # (folder, command line with {} for the program's path, what must open)
    table = [("ゲーム-c", "{} /s", "saver"),
             ("ゲーム-c", "{}\t /s", "saver"),
             ("表示ソフト-s", "{}", "about"),
             ("ゲーム /p", '"{}" /s', "saver"),
             ("ゲーム-s /p", '"{}"', "about"),
             ("ゲーム", '"{}"/s', "saver")]
    for folder, pattern, wanted in table:
        directory = os.path.join(h.work, "program", folder)
        os.makedirs(directory, exist_ok=True)
        saver_copy = os.path.join(directory, "kova.scr")
        shutil.copy2(h.saver, saver_copy)
        line = pattern.format(h.windows_path(saver_copy))
        h.move_pointer_home()
        program = h.start(h.probe_exe, ["create-process", line.encode("cp932").hex()])
        what, window = wait_for_saver_or_about(h)
        check_equal(wanted, what, f"{line!r} opened")
        if what == "saver":
            press_until_ended(h, program)
            h.wait_no_saver()
        else:
            close_about(h, window, "enter")
        check_equal(0, program.exit_code(), f"{line!r}: exit code")
        h.check_nothing_left()


# --- full screen -------------------------------------------------------------------------------

def glow_pixels(pixels):
    """Pixels that are clearly the glow's blue, and pixels that are not black."""
    blue = lit = 0
    for i in range(0, len(pixels) - 2, 3 * 7):  # a sample is plenty
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if r or g or b:
            lit += 1
        if b >= 60 and b > r + 30 and b >= g:
            blue += 1
    return blue, lit


@case
def full_screen_window_shows_moving_stars_and_hides_the_cursor(h):
    width, height = h.screen_size()
    check_equal(1, h.cursor_showing(), "cursor shown before the saver")
    program, window = start_saver(h)
    check_equal(SAVER_CLASS, window["class"], "class")
    check_equal(SAVER_TITLE, window["title"], "title")
    check_equal([0, 0, width, height], window["rect"], "window rectangle")
    check_equal(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, window["style"], "style")
    check(window["exstyle"] & WS_EX_TOPMOST, "not topmost")
    check_equal(window["desktop"], window["parent"], "a top-level window")
    check_equal(0, h.cursor_showing(), "cursor hidden while the saver runs")
    check_equal(REFERENCE, h.cursor(), "cursor where it was")

    time.sleep(0.5)
    first = h.screen_pixels()
    time.sleep(0.3)
    second = h.screen_pixels()
    check_equal(width * height * 3, len(first), "screen capture size")
    check(first != second, "the picture does not change from frame to frame")
    blue, lit = glow_pixels(second)
    check(blue > 200, f"hardly any glow on screen ({blue} blue of {lit} lit samples)")
    h.screenshot("stars.png")
    check(names(program.messages(window["hwnd"]), "WM_TIMER"), "no timer messages")

    end_saver_with_key(h, program)
    check_equal(1, h.cursor_showing(), "cursor shown after the saver")
    h.check_nothing_left()


@case
def full_screen_closes_on_press_and_click(h):
    # (xdotool arguments, the message that must have asked for the close)
    table = [(["key", "a"], "WM_KEYDOWN"), (["key", "alt+x"], "WM_SYSKEYDOWN"),
             (["key", "F1"], "WM_KEYDOWN"), (["click", "1"], "WM_LBUTTONDOWN"),
             (["click", "3"], "WM_RBUTTONDOWN")]
    for action, message in table:
        program, window = start_saver(h)
        h.xdotool(*action)
        check_equal(0, program.exit_code(), f"{action}: exit code")
        dispatched = [m[0] for m in program.messages(window["hwnd"])]
        check("WM_CLOSE" in dispatched, f"{action}: no close request")
        first_close = dispatched.index("WM_CLOSE")
        check(message in dispatched[:first_close], f"{action}: {message} not before the close")
        check_equal(1, dispatched.count("WM_CLOSE"), f"{action}: close requests")
        h.wait_no_saver()
        h.check_nothing_left()


@case
def full_screen_ignores_middle_button_wheel_releases_and_system_commands(h):
    program, window = start_saver(h)
    hwnd = window["hwnd"]
    h.xdotool("click", 2)
    h.xdotool("click", 4)
    h.xdotool("click", 5)
    # A release with no press before it (X itself drops those, so it is injected).
    h.probe("key-up", VK_B)
    h.probe("key-up", VK_MENU)
    for command in (SC_CLOSE, SC_SCREENSAVE, SC_KEYMENU):
        h.probe("post", hwnd, WM_SYSCOMMAND, command, 0)
    wanted = ["WM_MBUTTONDOWN", "WM_MOUSEWHEEL", "WM_KEYUP", "WM_SYSCOMMAND"]
    poll(lambda: all(w in names(program.messages(hwnd), *wanted) for w in wanted), 10,
         "the messages to arrive")
    time.sleep(SETTLE)
    dispatched = program.messages(hwnd)
    check_equal(2, names(dispatched, "WM_MOUSEWHEEL").count("WM_MOUSEWHEEL"), "wheel messages")
    check_equal(3, names(dispatched, "WM_SYSCOMMAND").count("WM_SYSCOMMAND"), "system commands")
    check(not names(dispatched, "WM_CLOSE"), "a close was requested")
    check(program.alive() and h.find_saver(), "the saver ended")
    end_saver_with_key(h, program)
    h.check_nothing_left()


@case
def full_screen_closes_on_the_seventh_far_mouse_move(h):
    program, window = start_saver(h)
    hwnd = window["hwnd"]
    used = press_until_close(h, program, hwnd, FAR_POINTS)
    dispatched = program.messages(hwnd)
    check_equal(7, moves_before_close(dispatched), "mouse-move messages before the close")
    check(used <= 7, f"{used} moves were needed")
    check_equal(0, program.exit_code(), "exit code")
    h.check_nothing_left()


@case
def full_screen_never_closes_on_sideways_or_near_moves(h):
    program, window = start_saver(h)
    hwnd = window["hwnd"]
    x0, y0 = h.cursor()
    # Sideways however far, straight up and down however far, and near on one axis.
    points = [(20, y0), (1000, y0), (x0, 10), (x0, 760), (x0 + 3, 700), (900, y0 - 3),
              (x0 - 3, 20), (10, y0 + 3), (600, y0), (x0, 50)]
    for point in points:
        move_and_wait(h, program, hwnd, point)
    time.sleep(SETTLE)
    dispatched = program.messages(hwnd)
    check(count_moves(program, hwnd) >= len(points), "some moves were not seen")
    check(not names(dispatched, "WM_CLOSE"), "a close was requested")
    # The next move that is far on both axes does close it.
    move_and_wait(h, program, hwnd, (x0 + 4, y0 + 4))
    check_equal(0, program.exit_code(), "exit code after a move away on both axes")
    dispatched = program.messages(hwnd)
    check_equal(count_moves(program, hwnd), moves_before_close(dispatched),
                "the close came with the last move")
    h.check_nothing_left()


@case
def single_instance_while_full_screen_runs(h):
    program, window = start_saver(h)
    for args in (["/s"], ["/c"], [], ["/p", "1234"], ["/a"], ["/x"]):
        started = time.monotonic()
        check_equal(0, h.run_saver(args, timeout=15), f"{args}: exit code")
        check(time.monotonic() - started < 10, f"{args}: did not end at once")
        check_equal(window["hwnd"], h.find_saver()["hwnd"], f"{args}: saver window")
        check(not h.top_level(ABOUT_TITLE), f"{args}: an about box opened")
    check(program.alive(), "the running saver ended")
    end_saver_with_key(h, program)
    h.check_nothing_left()


@case
def full_screen_has_no_owner_and_outlives_the_window_that_was_in_front(h):
    holder = h.start(h.probe_exe, ["hold-window", "KOVA foreground"])
    held = json.loads(poll(lambda: holder.output().strip(), START_TIMEOUT, "the window in front"))
    poll(lambda: h.probe("foreground")["hwnd"] == held["hwnd"], START_TIMEOUT,
         "the other program's window in front")
    program, window = start_saver(h)
    hwnd = window["hwnd"]
    check_equal(0, window["owner"], "owner of the full-screen window")

    # The program that was in front minimizes itself, and the notification that hides the
    # pop-ups of a closing owner reaches the saver as well: neither may hide it.
    h.probe("post", held["hwnd"], WM_SYSCOMMAND, SC_MINIMIZE, 0)
    poll(lambda: h.probe("window", held["hwnd"])["style"] & WS_MINIMIZE, END_TIMEOUT,
         "the other program's window to be minimized")
    h.probe("post", hwnd, WM_SHOWWINDOW, 0, SW_PARENTCLOSING)
    poll(lambda: names(program.messages(hwnd), "WM_SHOWWINDOW"), 10, "the notification")
    time.sleep(SETTLE)
    check_equal(1, h.probe("window", hwnd)["visible"], "the saver is visible")
    check_equal(hwnd, h.top_level()[0]["hwnd"], "the saver is the front window")
    check_equal(0, h.cursor_showing(), "cursor hidden while the saver runs")
    end_saver_with_key(h, program)

    h.probe("post", held["hwnd"], WM_CLOSE, 0, 0)
    check_equal(0, holder.exit_code(), "exit code of the other program")
    h.check_nothing_left()


# --- preview -----------------------------------------------------------------------------------

def start_preview(h, size=None, env=None, saver=None):
    args = (["--size", size] if size else []) + (["--saver", saver] if saver else [])
    host = h.start(h.preview_host, args, env=env)
    area = int(poll(lambda: re.search(r"^area (\d+)", host.output(), re.M), START_TIMEOUT,
                    "the preview area").group(1))
    pid = int(poll(lambda: re.search(r"^saver pid (\d+)", host.output(), re.M), START_TIMEOUT,
                   "the saver process").group(1))
    child = poll(lambda: (h.probe("children", area) or [None])[0], START_TIMEOUT,
                 "the saver's window in the preview area")
    frame = h.top_level("KOVA preview", "KovaPreviewHost")[0]
    return host, area, pid, child, frame


def close_preview(h, host, frame):
    h.probe("post", frame["hwnd"], WM_CLOSE, 0, 0)
    check_equal(0, host.exit_code(), "preview host exit code (saver ended in time)")
    check(re.search(r"^saver exit code 0\s*$", host.output(), re.M),
          f"saver exit code: {host.output()!r}")


@case
def preview_child_covers_the_area_and_ends_with_its_parent(h):
    for size in ("152x112", "320x200"):
        width, height = map(int, size.split("x"))
        host, area, pid, child, frame = start_preview(h, size)
        area_info = h.probe("window", area)
        check_equal(SAVER_CLASS, child["class"], f"{size}: class")
        check_equal(SAVER_TITLE, child["title"], f"{size}: title")
        check_equal(pid, child["pid"], f"{size}: window of the saver process")
        check_equal(area, child["parent"], f"{size}: parent")
        check_equal(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, child["style"],
                    f"{size}: style")
        check_equal(0, child["exstyle"], f"{size}: extended style")
        ax, ay = area_info["client"][0], area_info["client"][1]
        check_equal([ax, ay, ax + width, ay + height], child["rect"], f"{size}: child rectangle")
        check(h.find_saver() is None, f"{size}: the preview is not a top-level window")
        close_preview(h, host, frame)
        check(h.probe("window", child["hwnd"]) is None, f"{size}: child still there")
        h.check_nothing_left()


@case
def preview_ignores_input_and_keeps_the_cursor(h):
    host, area, pid, child, frame = start_preview(h)
    left, top, right, bottom = child["rect"]
    h.xdotool("mousemove", left + 10, top + 10)
    for step in range(12):
        h.xdotool("mousemove", left + 10 + step * 11 % (right - left - 20), top + 5 + step * 7)
    h.xdotool("click", 1)
    h.xdotool("click", 3)
    h.xdotool("key", "a")
    h.xdotool("key", "alt+x")
    h.probe("post", child["hwnd"], WM_SYSCOMMAND, SC_CLOSE, 0)
    time.sleep(SETTLE + 1)
    check(h.probe("window", child["hwnd"]) is not None, "the preview ended on input")
    check_equal(1, h.cursor_showing(), "cursor over the preview")
    check(host.alive(), "the preview host ended")
    close_preview(h, host, frame)
    h.check_nothing_left()


@case
def preview_close_request_needs_no_password(h):
    h.set_password_setting("REG_DWORD", 1)
    host, area, pid, child, frame = start_preview(h)
    h.probe("post", child["hwnd"], WM_CLOSE, 0, 0)
    poll(lambda: h.probe("window", child["hwnd"]) is None, END_TIMEOUT, "the preview to end")
    poll(lambda: not [p for p in h.our_processes() if p.endswith("kova.scr")], END_TIMEOUT,
         "the saver process to end")
    check(not h.top_level(cls="#32770"), "a message box or dialog came up")
    check(host.alive(), "the preview host ended")
    # The host reports the exit code of the saver, which has already ended.
    close_preview(h, host, frame)
    h.check_nothing_left()


@case
def preview_of_no_window_reports_and_exits(h):
    program = h.start(h.saver, ["/p", "1234"])
    box = h.wait_top_level("初期化エラー")
    check_equal("初期化エラー", h.x_window_name("初期化エラー"), "X window name")
    check_equal(["ウィンドウが作成できません"], static_texts(h, box["hwnd"]), "message text")
    buttons = [c["title"] for c in h.probe("children", box["hwnd"]) if c["class"] == "Button"]
    check_equal(["OK"], buttons, "buttons")
    time.sleep(0.5)
    h.screenshot("window-cannot-be-created.png")
    left, top, right, bottom = box["rect"]
    h.xdotool("mousemove", (left + right) // 2, top + 5)
    h.xdotool("key", "Return")
    check_equal(0, program.exit_code(), "exit code")
    h.check_nothing_left()


@case
def preview_host_takes_the_longest_saver_path_that_fits_and_refuses_a_longer_one(h):
    # Folders that make the Windows path of the saver exactly 259 bytes long, the most the host
    # takes, and one folder named one byte longer.
    base = h.windows_path(h.work)
    padding = 259 - len(base) - len("\\kova.scr") - 2 * len("\\")
    check(padding > 2, f"the work folder's path is too long already: {base}")
    folders = ["a" * (padding // 2), "b" * (padding - padding // 2)]
    paths = []
    for longer in (0, 1):
        directory = os.path.join(h.work, folders[0], folders[1] + "b" * longer)
        os.makedirs(directory)
        shutil.copy2(h.saver, os.path.join(directory, "kova.scr"))
        paths.append(h.windows_path(os.path.join(directory, "kova.scr")))
        check_equal(259 + longer, len(paths[-1]), "length of the path")
    fits, too_long = paths

    host, area, pid, child, frame = start_preview(h, saver=fits)
    check_equal(SAVER_CLASS, child["class"], "the saver's window in the preview area")
    close_preview(h, host, frame)

    refused = h.run(["wine", h.preview_host, "--saver", too_long, "--seconds", "5"])
    check_equal(2, refused.returncode, "exit code for a path that does not fit")
    check("the saver path is 260 bytes long; at most 259 fit" in refused.stderr.decode(),
          f"message: {refused.stderr!r}")
    check_equal(b"", refused.stdout, "output: nothing was started")
    h.check_nothing_left()


@case
def full_screen_starts_beside_a_preview(h):
    host, area, pid, child, frame = start_preview(h)
    program, window = start_saver(h)
    check_equal([0, 0] + list(h.screen_size()), window["rect"], "full-screen rectangle")
    end_saver_with_key(h, program)
    check(h.probe("window", child["hwnd"]) is not None, "the preview ended too")
    close_preview(h, host, frame)
    h.check_nothing_left()


# --- password ----------------------------------------------------------------------------------

@case
def password_setting_decides_whether_the_dialog_opens(h):
    h.install_system_file(h.password_cpl, "PASSWORD.CPL")
    env = h.stand_in_env("yes")
    # (registry type, data, whether the password dialog opens); None deletes the value. A text
    # stands for the number it spells, if it has at most 31 characters; up to 4 bytes of any other
    # type are read as an integer. A longer value cannot be read: no password.
    table = [(None, None, False), ("REG_DWORD", 0, False), ("REG_DWORD", 1, True),
             ("REG_DWORD", 0x01020304, True), ("REG_SZ", "0", False), ("REG_SZ", "1", True),
             ("REG_SZ", "12345", True), ("REG_SZ", "", False), ("REG_SZ", "1" * 31, True),
             ("REG_SZ", "1" * 32, False), ("REG_EXPAND_SZ", "0", False),
             ("REG_MULTI_SZ", "0", True), ("REG_BINARY", "00000000", False),
             ("REG_BINARY", "0000000001", False)]
    for kind, value, dialog in table:
        h.set_password_setting(kind, value)
        calls = len(h.stand_in_log())
        program, window = start_saver(h, env=env)
        end_saver_with_key(h, program)
        check_equal(calls + (1 if dialog else 0), len(h.stand_in_log()),
                    f"{kind} {value}: password dialogs")
    h.check_nothing_left()


@case
def refused_password_keeps_the_saver_and_a_grant_ends_it(h):
    h.install_system_file(h.password_cpl, "PASSWORD.CPL")
    env = h.stand_in_env("no")
    h.set_password_setting("REG_DWORD", 1)
    program, window = start_saver(h, env=env)
    hwnd = window["hwnd"]
    reference = h.cursor()
    move_and_wait(h, program, hwnd, (700, 600))
    check_equal((700, 600), h.cursor(), "cursor after a move")

    h.xdotool("key", "a")
    poll(lambda: len(h.stand_in_log()) == 1, END_TIMEOUT, "the password dialog")
    log = h.stand_in_log()[0]
    check(f"hwnd={hwnd} " in log, f"dialog not given the saver window: {log}")
    check(log.endswith("module=C:\\windows\\system32\\PASSWORD.CPL"), f"loaded: {log}")
    # Refused: the saver stays, and the cursor is back where the saver began.
    poll(lambda: h.cursor() == reference, END_TIMEOUT, "the cursor back at the reference point")
    time.sleep(SETTLE)
    check(program.alive() and h.find_saver(), "the saver ended after a refusal")
    check_equal(1, len(names(program.messages(hwnd), "WM_CLOSE")), "close requests")

    # The next request opens the dialog again, and this time it grants.
    h.set_answer("yes")
    h.xdotool("key", "b")
    check_equal(0, program.exit_code(), "exit code after the grant")
    check_equal(2, len(h.stand_in_log()), "password dialogs")
    check_equal(2, len(names(program.messages(hwnd), "WM_CLOSE")), "close requests")
    h.check_nothing_left()


@case
def refused_password_restarts_the_count_of_six(h):
    h.install_system_file(h.password_cpl, "PASSWORD.CPL")
    env = h.stand_in_env("no")
    h.set_password_setting("REG_DWORD", 1)
    program, window = start_saver(h, env=env)
    hwnd = window["hwnd"]
    reference = h.cursor()

    press_until_close(h, program, hwnd, FAR_POINTS)
    poll(lambda: len(h.stand_in_log()) == 1, END_TIMEOUT, "the password dialog")
    poll(lambda: h.cursor() == reference, END_TIMEOUT, "the cursor back at the reference point")

    h.set_answer("yes")
    # Counted from the refused request on; putting the cursor back is itself a mouse move.
    for point in reversed(FAR_POINTS):
        move_and_wait(h, program, hwnd, point)
        if len(names(program.messages(hwnd), "WM_CLOSE")) >= 2:
            break
    dispatched = program.messages(hwnd)
    after = dispatched[[m[0] for m in dispatched].index("WM_CLOSE") + 1:]
    check_equal(7, moves_before_close(after), "mouse-move messages after the refusal")
    check_equal(0, program.exit_code(), "exit code after the grant")
    check_equal(2, len(h.stand_in_log()), "password dialogs")
    h.check_nothing_left()


@case
def close_requests_during_the_dialog_are_refused_without_a_second_dialog(h):
    h.install_system_file(h.password_cpl, "PASSWORD.CPL")
    env = h.stand_in_env()
    h.set_password_setting("REG_DWORD", 1)
    program, window = start_saver(h, env=env)
    hwnd = window["hwnd"]
    # (answer of the open dialog, whether the saver ends with it), one after the other.
    for answer, ends in [("no 5000", False), ("yes 5000", True)]:
        h.set_answer(answer)
        calls = len(h.stand_in_log())
        closes = len(names(program.messages(hwnd), "WM_CLOSE"))
        h.xdotool("key", "a")
        poll(lambda: len(h.stand_in_log()) == calls + 1, END_TIMEOUT, "the password dialog")
        # The dialog's own message loop brings these back into the check.
        for action in (["key", "b"], ["click", "1"], ["key", "alt+x"]):
            h.xdotool(*action)
        poll(lambda: len(names(program.messages(hwnd), "WM_CLOSE")) >= closes + 4, 10,
             "the queued close requests")
        poll(lambda: len(h.stand_in_log(answers=True)) == calls + 1, END_TIMEOUT,
             "the dialog to answer")
        if ends:
            check_equal(0, program.exit_code(), f"{answer}: exit code")
        else:
            time.sleep(SETTLE)
            check(program.alive() and h.find_saver(), f"{answer}: the saver ended")
        check_equal(calls + 1, len(h.stand_in_log()), f"{answer}: password dialogs")
    h.check_nothing_left()


@case
def password_in_force_without_library_keeps_running(h):
    h.set_password_setting("REG_DWORD", 1)
    program, window = start_saver(h)
    for attempt in (1, 2):
        h.xdotool("key", "a")
        box = h.wait_top_level("設定値取得エラー")
        check_equal(["パスワードを確認できません"], static_texts(h, box["hwnd"]),
                    f"attempt {attempt}: message")
        if attempt == 1:
            check_equal("設定値取得エラー", h.x_window_name("設定値取得エラー"), "X window name")
            time.sleep(0.5)
            h.screenshot("password-cannot-be-verified.png")
            # Requests made while the box is up are refused without another box.
            h.xdotool("key", "b")
            time.sleep(SETTLE)
            check_equal(1, len(h.top_level("設定値取得エラー")), "message boxes")
        dismiss_message_box(h, box)
        time.sleep(SETTLE)
        check(program.alive() and h.find_saver(), f"attempt {attempt}: the saver ended")
    # A value of 0 is no password: the next request is granted.
    h.set_password_setting("REG_DWORD", 0)
    end_saver_with_key(h, program)
    h.check_nothing_left()


@case
def cannot_verify_box_stands_above_the_saver(h):
    h.set_password_setting("REG_DWORD", 1)
    program, window = start_saver(h)
    h.xdotool("key", "a")
    box = h.wait_top_level("設定値取得エラー")
    check_equal(window["hwnd"], box["owner"], "owner of the message box")
    in_front = [w["hwnd"] for w in h.top_level()]
    check(in_front.index(box["hwnd"]) < in_front.index(window["hwnd"]),
          f"the box is behind the saver in the Z order: {in_front}")
    check_equal(["パスワードを確認できません"], static_texts(h, box["hwnd"]), "message")
    buttons = [c["title"] for c in h.probe("children", box["hwnd"]) if c["class"] == "Button"]
    check_equal(["OK"], buttons, "buttons")
    dismiss_message_box(h, box)
    time.sleep(SETTLE)
    check(program.alive() and h.find_saver(), "the saver ended")
    h.set_password_setting("REG_DWORD", 0)
    end_saver_with_key(h, program)
    h.check_nothing_left()


@case
def password_library_is_taken_from_the_system_directory_only(h):
    # A copy of the program with a stand-in beside it, started from a folder holding another.
    program_dir = os.path.join(h.work, "program")
    cwd = os.path.join(h.work, "cwd")
    os.makedirs(program_dir)
    os.makedirs(cwd)
    saver_copy = os.path.join(program_dir, "kova.scr")
    shutil.copy2(h.saver, saver_copy)
    shutil.copy2(h.password_cpl, os.path.join(program_dir, "PASSWORD.CPL"))
    shutil.copy2(h.password_cpl, os.path.join(cwd, "PASSWORD.CPL"))
    env = h.stand_in_env("yes")
    h.set_password_setting("REG_DWORD", 1)

    program, window = start_saver(h, env=env, cwd=cwd, exe=saver_copy)
    h.xdotool("key", "a")
    box = h.wait_top_level("設定値取得エラー")
    check_equal([], h.stand_in_log(), "a stand-in outside the system directory was loaded")
    dismiss_message_box(h, box)
    check(program.alive(), "the saver ended without a password check")

    h.install_system_file(h.password_cpl, "PASSWORD.CPL")
    h.xdotool("key", "a")
    check_equal(0, program.exit_code(), "exit code after the grant")
    log = h.stand_in_log()
    check_equal(1, len(log), "password dialogs")
    check(log[0].endswith("module=C:\\windows\\system32\\PASSWORD.CPL"), f"loaded: {log[0]}")
    h.check_nothing_left()


@case
def password_change_asks_the_system_library(h):
    h.install_system_file(h.mpr_dll, "mpr.dll")
    env = dict(h.stand_in_env())
    # Wine prefers its own mpr.dll; let the stand-in in the system directory load.
    env["WINEDLLOVERRIDES"] = os.environ.get("WINEDLLOVERRIDES", "") + ";mpr=n"
    foreground = h.probe("foreground")["hwnd"]
    # (command line, handle the change dialog must get)
    for args, handle in [(["/a", "1234"], 1234), (["-A"], foreground), (["/a:99"], foreground)]:
        before = len(h.stand_in_log())
        check_equal(0, h.run_saver(args, env=env), f"{args}: exit code")
        log = h.stand_in_log()[before:]
        check_equal(1, len(log), f"{args}: change requests")
        check(log[0].startswith(f"PwdChangePasswordA provider=SCRSAVE hwnd={handle} "
                                "reserved=0,0 module=C:\\windows\\system32\\"), f"{args}: {log[0]}")
    h.check_nothing_left()


@case
def password_change_ignores_a_library_beside_the_program(h):
    program_dir = os.path.join(h.work, "program")
    os.makedirs(program_dir)
    saver_copy = os.path.join(program_dir, "kova.scr")
    shutil.copy2(h.saver, saver_copy)
    shutil.copy2(h.mpr_dll, os.path.join(program_dir, "MPR.DLL"))
    shutil.copy2(h.mpr_dll, os.path.join(h.work, "MPR.DLL"))
    env = dict(h.stand_in_env())
    # Native only: the stand-ins could load by name, Wine's own file in the system directory
    # cannot, so the program has no MPR.DLL it may use.
    env["WINEDLLOVERRIDES"] = os.environ.get("WINEDLLOVERRIDES", "") + ";mpr=n"
    program = h.start(saver_copy, ["/a", "5"], env=env)
    box = h.wait_top_level("BOMB")
    check_equal([], h.stand_in_log(), "a stand-in outside the system directory was called")
    dismiss_message_box(h, box)
    check_equal(0, program.exit_code(), "exit code")
    h.check_nothing_left()


@case
def password_change_without_library_says_so(h):
    env = {"WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "") + ";mpr="}
    program = h.start(h.saver, ["/a"], env=env)
    box = h.wait_top_level("BOMB")
    check_equal(["MPR.DLLが見つかりません"], static_texts(h, box["hwnd"]), "message")
    time.sleep(0.5)
    h.screenshot("mpr-missing.png")
    left, top, right, bottom = box["rect"]
    h.xdotool("mousemove", (left + right) // 2, top + 5)
    h.xdotool("key", "Return")
    check_equal(0, program.exit_code(), "exit code")
    h.check_nothing_left()


# --- about box ---------------------------------------------------------------------------------

@case
def about_box_shows_japanese_texts_at_the_origin(h):
    program = h.start(h.saver, [])
    dialog = h.wait_top_level(ABOUT_TITLE)
    check_equal(ABOUT_TITLE, h.x_window_name(ABOUT_TITLE), "X window name")
    check_equal([0, 0], dialog["rect"][:2], "dialog position")
    style = dialog["style"]
    check_equal(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT),
                "dialog style")
    check(not style & DS_CENTER, "centred")
    check_equal(0, dialog["owner"], "owner")
    controls = [(c["id"], c["title"], c["class"]) for c in h.probe("children", dialog["hwnd"])]
    check_equal([(1, "OK", "Button"), (1000, "最新情報", "Button")], controls, "controls")
    ok, latest = h.probe("children", dialog["hwnd"])
    check(latest["rect"][1] < ok["rect"][1], "the web-page button is not above OK")
    time.sleep(0.5)
    h.screenshot("about.png")
    close_about(h, dialog, "enter")
    check_equal(0, program.exit_code(), "exit code")
    h.check_nothing_left()


@case
def about_box_web_page_button_asks_the_shell_and_stays(h):
    # The shell runs kova-url-recorder for https addresses, which writes down what it was given.
    export = os.path.join(h.work, "https.reg")
    key = "HKCR\\https\\shell\\open\\command"
    check_equal(0, h.wine_reg("export", key, h.windows_path(export), "/y"), "reg export")
    h.cleanups.append(lambda: h.wine_reg("import", h.windows_path(export)))
    handler = f'"{h.windows_path(h.url_recorder)}" "%1"'
    check_equal(0, h.wine_reg("add", key, "/ve", "/t", "REG_SZ", "/d", handler, "/f"), "reg add")
    url_log = os.path.join(h.work, "urls.log")
    env = {"KOVA_URL_LOG": h.windows_path(url_log)}

    def urls():
        if not os.path.exists(url_log):
            return []
        with open(url_log) as f:
            return [line.strip() for line in f if line.strip()]

    program = h.start(h.saver, [], env=env)
    dialog = h.wait_top_level(ABOUT_TITLE)
    latest = [c for c in h.probe("children", dialog["hwnd"]) if c["id"] == 1000][0]
    left, top, right, bottom = latest["rect"]
    h.xdotool("mousemove", (left + right) // 2, (top + bottom) // 2)
    for press in (1, 2):
        h.xdotool("click", 1)
        poll(lambda: len(urls()) == press, START_TIMEOUT, f"the shell request {press}")
        check_equal([PRODUCT_PAGE] * press, urls(), "addresses opened")
        time.sleep(0.5)
        check(program.alive() and h.top_level(ABOUT_TITLE), f"press {press}: the dialog closed")
    close_about(h, dialog, "escape")
    check_equal(0, program.exit_code(), "exit code")
    h.check_nothing_left()


# --- several monitors ----------------------------------------------------------------------------
# Each of these cases runs on an X screen of its own, split into monitors before its first Wine
# process starts: main() starts the case again under script/with-wine with KOVA_SCREEN and
# KOVA_MONITORS set from the case's layout.

COVER_CLASS = "KOVA.cover"
WS_EX_TOOLWINDOW = 0x80
WM_DISPLAYCHANGE = 0x7E
ROOT_COLOUR = (48, 112, 160)


class Layout:
    """Monitors as X places them on its screen, (width, height, x, y), the primary first. Wine puts
    the primary's corner at (0, 0): Windows' coordinates are X's less the primary's corner."""

    def __init__(self, *monitors):
        self.monitors = monitors
        self.origin = monitors[0][2:]

    def spec(self):
        """KOVA_MONITORS for script/with-wine."""
        return " ".join(("*" if i == 0 else "") + f"{w}x{h}+{x}+{y}"
                        for i, (w, h, x, y) in enumerate(self.monitors))

    def screen(self):
        """KOVA_SCREEN: the smallest X screen that holds every monitor."""
        width = max(x + w for w, h, x, y in self.monitors)
        height = max(y + h for w, h, x, y in self.monitors)
        return f"{width}x{height}x24"

    def windows_rect(self, monitor):
        w, h, x, y = monitor
        left, top = x - self.origin[0], y - self.origin[1]
        return [left, top, left + w, top + h]

    def to_x(self, point):
        return point[0] + self.origin[0], point[1] + self.origin[1]

    def others(self):
        return self.monitors[1:]

    def centre(self):
        """The middle of the primary in Windows' coordinates: where the saver begins."""
        w, h = self.monitors[0][:2]
        return w // 2, h // 2


LAYOUTS = {
    "primary_left": Layout((1024, 768, 0, 0), (1024, 768, 1024, 0)),
    "primary_right": Layout((1024, 768, 1024, 0), (1024, 768, 0, 0)),
    "three_primary_in_the_middle": Layout((1280, 1024, 1024, 0), (1024, 768, 0, 0),
                                          (800, 600, 2304, 100)),
}
CASE_LAYOUTS = {}


def on_monitors(layout_name):
    def register(function):
        CASE_LAYOUTS[function.__name__] = LAYOUTS[layout_name]
        return case(function)
    return register


def home_on_primary(layout):
    centre = layout.centre()
    return layout.to_x(centre), centre


def kova_windows(h, pid=None):
    """Every top-level window of the saver's two classes, shown or not, of one process or all."""
    return [w for w in h.probe("top-level") if w["class"] in (SAVER_CLASS, COVER_CLASS)
            and (pid is None or w["pid"] == pid)]


def check_covers(h, layout, window, what):
    """The saver over the primary and one cover over each other monitor; returns the covers."""
    w, h_ = layout.monitors[0][:2]
    check_equal([0, 0, w, h_], window["rect"], f"{what}: saver rectangle")
    covers = [c for c in kova_windows(h, window["pid"]) if c["class"] == COVER_CLASS]
    check_equal(sorted(layout.windows_rect(m) for m in layout.others()),
                sorted(c["rect"] for c in covers), f"{what}: covers")
    for cover in covers:
        shown = WS_POPUP | WS_VISIBLE | WS_CHILD | WS_CAPTION | WS_SYSMENU
        check_equal(WS_POPUP | WS_VISIBLE, cover["style"] & shown, f"{what}: cover style")
        check(cover["exstyle"] & WS_EX_TOPMOST, f"{what}: cover not topmost")
        check(cover["exstyle"] & WS_EX_TOOLWINDOW, f"{what}: cover would have a taskbar button")
        check_equal(0, cover["owner"], f"{what}: cover owner")
    check_equal(window["hwnd"], h.find_saver()["hwnd"], f"{what}: the window of {SAVER_CLASS}")
    return covers


def covers_in_place(h, layout, window):
    try:
        return check_covers(h, layout, window, "")
    except Failure:
        return None


def region_rows(pixels, screen_width, monitor):
    w, h, x, y = monitor
    for row in range(y, y + h):
        start = (row * screen_width + x) * 3
        yield pixels[start:start + w * 3]


def monitor_is(h, layout, monitor, colour):
    """Whether every pixel of the monitor (X coordinates) is the colour."""
    screen_width = int(layout.screen().split("x")[0])
    w = monitor[0]
    want = bytes(colour) * w
    return all(row == want for row in region_rows(h.screen_pixels(), screen_width, monitor))


def wait_monitor_colour(h, layout, monitor, colour, what):
    poll(lambda: monitor_is(h, layout, monitor, colour), 10, f"{what}: monitor {monitor} {colour}")


def primary_shows_stars(h, layout):
    screen_width = int(layout.screen().split("x")[0])
    pixels = b"".join(region_rows(h.screen_pixels(), screen_width, layout.monitors[0]))
    blue, lit = glow_pixels(pixels)
    check(blue > 200, f"hardly any glow on the primary ({blue} blue of {lit} lit samples)")


def point_on(layout, monitor, fx, fy):
    """A point of a monitor, fx and fy its fractions of the width and height, in X coordinates."""
    w, h, x, y = monitor
    return x + int(w * fx), y + int(h * fy)


def far_points_near_in_the_cover(layout, monitor, reference):
    """Points of a monitor whose client coordinates in a cover lie within 3 pixels of the
    reference on x, while their screen coordinates are far from it on both axes: only a rule that
    measures on the screen, as the saver window does, ends the saver with them. X coordinates."""
    left, top, right, bottom = layout.windows_rect(monitor)
    points = []
    for i, fy in enumerate([0.05, 0.9, 0.15, 0.8, 0.25, 0.7, 0.1, 0.95, 0.2, 0.85, 0.3, 0.75]):
        client = (reference[0] + (i % 7) - 3, int((bottom - top) * fy))
        screen = (client[0] + left, client[1] + top)
        if abs(screen[1] - reference[1]) > 3 and abs(screen[0] - reference[0]) > 3:
            points.append(layout.to_x(screen))
    return points


def end_over_another_monitor(h, layout, program, window, covers, how, monitor):
    hwnds = [window["hwnd"]] + [c["hwnd"] for c in covers]
    if how == "move":
        done = 0
        for point in far_points_near_in_the_cover(layout, monitor, layout.centre()):
            before = len(names(program.messages(*hwnds), "WM_MOUSEMOVE"))
            h.xdotool("mousemove", *point)
            poll(lambda: not program.alive() or
                 len(names(program.messages(*hwnds), "WM_MOUSEMOVE")) > before, 10,
                 f"a mouse-move message for {point}")
            done += 1
            if names(program.messages(window["hwnd"]), "WM_CLOSE"):
                break
        check_equal(7, moves_before_close(program.messages(*hwnds)),
                    "mouse-move messages before the close")
    else:
        h.xdotool("mousemove", *point_on(layout, monitor, 0.3, 0.6))
        h.xdotool(*(["key", "a"] if how == "key" else ["click", "1"]))
    check_equal(0, program.exit_code(), f"{how} over monitor {monitor}: exit code")
    h.wait_no_saver()
    check_equal([], kova_windows(h), f"{how}: windows left")
    h.check_nothing_left()


def covers_and_input_over_them(h, layout):
    check_equal(sorted(layout.windows_rect(m) for m in layout.monitors),
                sorted(m["rect"] for m in h.probe("monitors")), "monitors Windows sees")
    check(h.run(["xsetroot", "-solid", "#%02x%02x%02x" % ROOT_COLOUR]).returncode == 0,
          "xsetroot failed")
    others = layout.others()
    for i, how in enumerate(["key", "click", "move"]):
        monitor = others[i % len(others)]
        program, window = start_saver(h, home=home_on_primary(layout))
        covers = check_covers(h, layout, window, how)
        check_equal(0, h.cursor_showing(), f"{how}: cursor hidden while the saver runs")
        if i == 0:
            for other in others:
                wait_monitor_colour(h, layout, other, (0, 0, 0), "while the saver runs")
            primary_shows_stars(h, layout)
            h.screenshot("covered.png")
            # A new monitor layout lays the covers out again, and the saver keeps its size.
            h.probe("post", window["hwnd"], WM_DISPLAYCHANGE, 32, 0)
            poll(lambda: names(program.messages(window["hwnd"]), "WM_DISPLAYCHANGE"), 10,
                 "the display change")
            covers = poll(lambda: covers_in_place(h, layout, window), 10,
                          "the covers after a display change")
            check_covers(h, layout, window, "after a display change")
            for other in others:
                wait_monitor_colour(h, layout, other, (0, 0, 0), "after a display change")
        end_over_another_monitor(h, layout, program, window, covers, how, monitor)
    for monitor in layout.monitors:
        wait_monitor_colour(h, layout, monitor, ROOT_COLOUR, "after the saver")
    check_equal(1, h.cursor_showing(), "cursor shown after the saver")


@on_monitors("primary_left")
def two_monitors_primary_left_covered_and_input_over_the_other_ends(h):
    covers_and_input_over_them(h, LAYOUTS["primary_left"])


@on_monitors("primary_right")
def two_monitors_primary_right_covered_and_input_over_the_other_ends(h):
    covers_and_input_over_them(h, LAYOUTS["primary_right"])


@on_monitors("three_primary_in_the_middle")
def three_monitors_covered_and_input_over_the_others_ends(h):
    covers_and_input_over_them(h, LAYOUTS["three_primary_in_the_middle"])


@on_monitors("primary_right")
def two_monitors_password_without_verifier_keeps_saver_and_covers(h):
    layout = LAYOUTS["primary_right"]
    h.set_password_setting("REG_DWORD", 1)
    program, window = start_saver(h, home=home_on_primary(layout))
    covers = check_covers(h, layout, window, "at the start")
    h.xdotool("mousemove", *point_on(layout, layout.others()[0], 0.5, 0.5))
    h.xdotool("click", 1)
    box = h.wait_top_level("設定値取得エラー")
    check_equal(["パスワードを確認できません"], static_texts(h, box["hwnd"]), "message")
    in_front = [w["hwnd"] for w in h.top_level()]
    check_equal(box["hwnd"], in_front[0], f"the box is not above everything: {in_front}")
    # Input over the cover while the box is up asks for nothing more.
    h.xdotool("click", 1)
    h.xdotool("mousemove", *point_on(layout, layout.others()[0], 0.1, 0.9))
    time.sleep(SETTLE)
    check_equal(1, len(h.top_level("設定値取得エラー")), "message boxes")
    dismiss_message_box(h, box)
    time.sleep(SETTLE)
    check(program.alive() and h.find_saver(), "the saver ended")
    check_equal([c["hwnd"] for c in covers],
                [c["hwnd"] for c in check_covers(h, layout, window, "after the box")],
                "the covers stay")
    wait_monitor_colour(h, layout, layout.others()[0], (0, 0, 0), "after the box")
    h.set_password_setting("REG_DWORD", 0)
    end_saver_with_key(h, program)
    check_equal([], kova_windows(h), "windows left")
    h.check_nothing_left()


@on_monitors("primary_left")
def two_monitors_preview_makes_only_the_child(h):
    host, area, pid, child, frame = start_preview(h)
    check_equal(SAVER_CLASS, child["class"], "the saver's window in the preview area")
    time.sleep(SETTLE)
    check_equal([], kova_windows(h, pid), "top-level windows of the preview's saver")
    close_preview(h, host, frame)
    h.check_nothing_left()


@case
def one_monitor_full_screen_is_one_window(h):
    check_equal(1, len(h.probe("monitors")), "monitors")
    program, window = start_saver(h)
    time.sleep(SETTLE)
    check_equal([window["hwnd"]], [w["hwnd"] for w in kova_windows(h, window["pid"])],
                "top-level windows of the saver")
    end_saver_with_key(h, program)
    h.check_nothing_left()


def on_own_screen(layout, args):
    """Runs this case again under a script/with-wine of its own, whose screen is split as the
    layout says before any Wine process starts."""
    with_wine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "script",
                             "with-wine")
    env = dict(os.environ, KOVA_SCREEN=layout.screen(), KOVA_MONITORS=layout.spec(),
               WINEARCH=args.arch or "win32")
    return subprocess.run([with_wine, sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                          env=env, stdin=subprocess.DEVNULL).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--saver")
    parser.add_argument("--preview-host")
    parser.add_argument("--probe")
    parser.add_argument("--url-recorder")
    parser.add_argument("--password-cpl")
    parser.add_argument("--mpr-dll")
    parser.add_argument("--work-dir")
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    parser.add_argument("--arch", choices=["win32", "win64"],
                        help="the kind of Windows the prefix must be")
    args = parser.parse_args()
    status = listed_or_unknown(CASES, args)
    if status is not None:
        return status
    if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
        print("needs WINEPREFIX and DISPLAY: run through script/with-wine", file=sys.stderr)
        return 2
    layout = CASE_LAYOUTS.get(args.case)
    if layout and os.environ.get("KOVA_MONITORS") != layout.spec():
        return on_own_screen(layout, args)
    if args.arch and prefix_arch(os.environ["WINEPREFIX"]) != args.arch:
        print(f"FAIL {args.case}: the prefix is not {args.arch}: set WINEARCH", file=sys.stderr)
        return 1
    h = Harness(args, args.case)
    try:
        return outcome(args.case, lambda: CASES[args.case](h), f"(files in {h.work})")
    finally:
        h.finish()


if __name__ == "__main__":
    sys.exit(main())
