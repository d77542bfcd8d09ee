"""What the end-to-end cases of kova.scr share: the real program under Wine on an X display, driven
with xdotool and watched through kova-probe (a console program that asks Windows about windows and
the cursor) and through Wine's message trace (WINEDEBUG=+message), which lists every message
dispatched to the saver's windows in order; the steps the cases take again and again; and the
command line that runs one case of a file of cases.

The cases are in the files e2e_*.py, one per area, each a table of cases: run one with --case NAME
(CTest does, one test per case); --list prints the names. They need the prefix, display and running
wineserver of script/with-wine.
"""

import argparse
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Failure, check, check_equal, listed_or_unknown, outcome, poll  # noqa: E402
from drivers.wine import (END_TIMEOUT, WineSession, names, prefix_arch,  # noqa: E402
                         run_on_own_screen)
from windows_numbers import WM_COMMAND, IDOK, WM_CLOSE  # noqa: E402

SAVER_CLASS = "KOVA.vnt"
SAVER_TITLE = "Screen Saver"
COVER_CLASS = "KOVA.cover"
ABOUT_TITLE = "KOVA Version1.00"
PRODUCT_PAGE = "https://kova.example.org/"

START_TIMEOUT = 30
# How long a request that should have no effect is given to show one anyway.
SETTLE = 1.5

# Far from the reference point (512, 384) on both axes, each different from the one before.
FAR_POINTS = [(100, 100), (900, 700), (150, 650), (850, 150), (120, 700), (880, 90),
              (200, 600), (800, 200), (130, 130), (870, 690), (160, 660), (840, 120)]
REFERENCE = (512, 384)


class Harness(WineSession):
    """The Wine session of one case, with the programs it runs and what it asks about them."""

    def __init__(self, args, case_name):
        self.saver = os.path.abspath(args.saver)
        self.preview_host = os.path.abspath(args.preview_host)
        self.url_recorder = os.path.abspath(args.url_recorder)
        self.password_cpl = os.path.abspath(args.password_cpl)
        self.mpr_dll = os.path.abspath(args.mpr_dll)
        self.objdump = args.objdump
        work = os.path.join(os.path.abspath(args.work_dir), case_name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        super().__init__(work, probe=os.path.abspath(args.probe))

    def run_saver(self, args, env=None, cwd=None, timeout=END_TIMEOUT, exe=None):
        """Runs kova.scr to its end and returns its exit code."""
        program = self.start(exe or self.saver, args, env=env, cwd=cwd)
        return program.exit_code(timeout)

    # --- the Windows side -----------------------------------------------------------------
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

    def system_directory(self):
        """Where the files of the 32-bit system directory really are; in a 32-bit prefix, as
        Windows reports it."""
        directory = super().system_directory()
        if not directory.endswith("syswow64"):
            reported = self.probe("system-directory")["path"]
            check(reported.lower() == "c:\\windows\\system32", f"system directory {reported}")
        return directory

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

    def x_window_name(self, title):
        return super().x_window_name(title, START_TIMEOUT)

    def our_processes(self):
        """Programs of this test still running under this prefix."""
        return self.running({"kova.scr", "preview-host.exe", "kova-probe.exe",
                             "kova-url-recorder.exe"})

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


# --- steps the cases share ---------------------------------------------------------------------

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


def close_about(h, dialog, how):
    if how == "enter" or how == "escape":
        # Keys go to the window under the pointer.
        h.xdotool("mousemove", dialog["rect"][0] + 20, dialog["rect"][3] - 8)
        h.xdotool("key", "Return" if how == "enter" else "Escape")
    elif how == "close-box":
        box = h.probe("close-box", dialog["hwnd"])
        h.xdotool("mousemove", box["x"], box["y"])
        h.xdotool("click", 1)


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


# --- the cases of a file, and the command line that runs one -----------------------------------

class CaseTable(dict):
    """The cases of one file by name, registered with @case. A case registered with
    @case.on_monitors(layout) runs on an X screen of its own split into the layout's monitors."""

    def __init__(self):
        super().__init__()
        self.layouts = {}

    def __call__(self, function):
        self[function.__name__] = function
        return function

    def on_monitors(self, layout):
        def register(function):
            self.layouts[function.__name__] = layout
            return self(function)
        return register


def main(cases, description):
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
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
    status = listed_or_unknown(cases, args)
    if status is not None:
        return status
    if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
        print("needs WINEPREFIX and DISPLAY: run through script/with-wine", file=sys.stderr)
        return 2
    layout = cases.layouts.get(args.case)
    if layout and os.environ.get("KOVA_MONITORS") != layout.kova_monitors():
        return run_on_own_screen(layout.screen(), layout.kova_monitors(), args.arch or "win32")
    if args.arch and prefix_arch(os.environ["WINEPREFIX"]) != args.arch:
        print(f"FAIL {args.case}: the prefix is not {args.arch}: set WINEARCH", file=sys.stderr)
        return 1
    h = Harness(args, args.case)
    try:
        return outcome(args.case, lambda: cases[args.case](h), f"(files in {h.work})")
    finally:
        h.finish()
