#!/usr/bin/env python3
"""End-to-end cases of kova.scr: the preview in another program's window."""

import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kova_session import (CaseTable, SAVER_CLASS, SAVER_TITLE, SETTLE,  # noqa: E402
                          START_TIMEOUT, close_preview, dismiss_message_box, end_saver_with_key, main,
                          start_preview, start_saver, static_texts)
from harness import check, check_equal, poll  # noqa: E402
from drivers.wine import END_TIMEOUT, programs_under_prefix  # noqa: E402
from windows_numbers import (SC_CLOSE, WM_CLOSE, WM_SYSCOMMAND, WS_CHILD,  # noqa: E402
                             WS_CLIPCHILDREN, WS_CLIPSIBLINGS, WS_VISIBLE)

case = CaseTable()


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
def preview_with_nothing_in_front_is_refused_and_a_saver_still_starts(h):
    desktop = h.probe("foreground")["desktop"]
    # Every way of naming no usable window, and the desktop's own handle.
    for args in (["/p", "0"], ["/p"], ["/p:5"], ["/p", str(desktop)]):
        front = h.probe("desktop-in-front")
        check_equal(desktop, front["hwnd"], f"{args}: the window in front")
        program = h.start(h.saver, args)
        box = poll(lambda: h.find_saver() or (h.top_level("初期化エラー") or [None])[0],
                   START_TIMEOUT, f"{args}: the message box")
        check_equal("#32770", box["class"], f"{args}: a saver window was made instead, parent "
                    f"{box['parent']}: the class of the window")
        check_equal(["ウィンドウが作成できません"], static_texts(h, box["hwnd"]), f"{args}: message")
        check(h.find_saver() is None, f"{args}: a saver window was made")
        dismiss_message_box(h, box)
        check_equal(0, program.exit_code(), f"{args}: exit code")
    # Nothing is left that would stop the real screen saver.
    program, window = start_saver(h)
    end_saver_with_key(h, program)
    h.check_nothing_left()


@case
def preview_ends_when_its_host_is_killed(h):
    host, area, pid, child, frame = start_preview(h)
    hosts = programs_under_prefix(h.prefix, {"preview-host.exe"})
    check_equal(1, len(hosts), "preview hosts running")
    os.kill(hosts[0][0], signal.SIGKILL)
    host.exit_code()
    # It looks for its window a few times a second; five seconds leave room for a busy machine.
    poll(lambda: not [p for p in h.our_processes() if p.endswith("kova.scr")], 5,
         "the saver process to end after its host was killed")
    check(h.probe("window", child["hwnd"]) is None, "the saver's window is still there")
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


if __name__ == "__main__":
    sys.exit(main(case, __doc__))
