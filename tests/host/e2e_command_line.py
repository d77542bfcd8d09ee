#!/usr/bin/env python3
"""End-to-end cases of kova.scr: its command line, the one instance of the full-screen saver, and
the text the program takes its switches from."""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kova_session import (ABOUT_TITLE, CaseTable, SAVER_CLASS, START_TIMEOUT,  # noqa: E402
                          close_about, end_saver_with_key, main, start_saver)
from harness import Failure, check, check_equal, poll  # noqa: E402
from drivers.wine import END_TIMEOUT  # noqa: E402

case = CaseTable()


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
    # backslash byte) that hold switch-like text, the path quoted or not, and unquoted paths with
    # blanks. The program file is named apart, so the line reaches the program as written: Wine
    # would quote an unquoted path with blanks itself, Windows does not.
    # (folder, command line with {} for the program's path, what must open)
    table = [("ゲーム-c", "{} /s", "saver"),
             ("ゲーム-c", "{}\t /s", "saver"),
             ("表示ソフト-s", "{}", "about"),
             ("ゲーム /p", '"{}" /s', "saver"),
             ("ゲーム-s /p", '"{}"', "about"),
             ("ゲーム", '"{}"/s', "saver"),
             ("Program Files/x-c", "{} /s", "saver"),
             ("My Savers/ja-c", "{} -S", "saver"),
             ("a /s/b -p 9", "{} -s", "saver"),
             ("表示ソフト /p/ゲーム 2", "{} /s", "saver"),
             ("x /s/ゲーム -c", "{}", "about")]
    for folder, pattern, wanted in table:
        directory = os.path.join(h.work, "program", *folder.split("/"))
        os.makedirs(directory, exist_ok=True)
        saver_copy = os.path.join(directory, "kova.scr")
        shutil.copy2(h.saver, saver_copy)
        line = pattern.format(h.windows_path(saver_copy))
        h.move_pointer_home()
        program = h.start(h.probe_exe, ["create-process", line.encode("cp932").hex(),
                                         h.windows_path(saver_copy).encode("cp932").hex()])
        what, window = wait_for_saver_or_about(h)
        check_equal(wanted, what, f"{line!r} opened")
        if what == "saver":
            press_until_ended(h, program)
            h.wait_no_saver()
        else:
            close_about(h, window, "enter")
        check_equal(0, program.exit_code(), f"{line!r}: exit code")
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
def full_screen_starts_at_the_same_moment_give_one_saver(h):
    for round_ in range(1, 4):
        h.move_pointer_home()
        programs = [h.start(h.saver, ["/s"]) for _ in range(8)]

        def savers():
            return h.top_level(cls=SAVER_CLASS)
        try:
            poll(lambda: sum(p.alive() for p in programs) == 1 and savers(), START_TIMEOUT, "")
        except Failure:
            raise Failure(f"round {round_}: {sum(p.alive() for p in programs)} of 8 still "
                          f"running, {len(savers())} full-screen windows")
        check_equal(1, len(savers()), f"round {round_}: full-screen windows")
        running = [p for p in programs if p.alive()]
        for program in programs:
            if program not in running:
                check_equal(0, program.exit_code(), f"round {round_}: exit code of a later start")
        press_until_ended(h, running[0])
        check_equal(0, running[0].exit_code(), f"round {round_}: exit code of the saver")
        h.wait_no_saver()
        h.check_nothing_left()


if __name__ == "__main__":
    sys.exit(main(case, __doc__))
