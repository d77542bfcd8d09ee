#!/usr/bin/env python3
"""End-to-end cases of kova.scr: the full-screen saver and the input that ends it or does not, and
the about box."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kova_session import (ABOUT_TITLE, CaseTable, FAR_POINTS, PRODUCT_PAGE,  # noqa: E402
                          REFERENCE, SAVER_CLASS, SAVER_TITLE, SETTLE, START_TIMEOUT, close_about,
                          count_moves, end_saver_with_key, glow_pixels, main, move_and_wait,
                          moves_before_close, press_until_close, start_saver)
from harness import check, check_equal, poll  # noqa: E402
from drivers.wine import END_TIMEOUT, names  # noqa: E402
from windows_numbers import (DS_CENTER, DS_MODALFRAME, DS_SETFONT, SC_CLOSE,  # noqa: E402
                             SC_KEYMENU, SC_MINIMIZE, SC_SCREENSAVE, SW_PARENTCLOSING, VK_B,
                             VK_MENU, WM_CLOSE, WM_SHOWWINDOW, WM_SYSCOMMAND, WS_CAPTION,
                             WS_CLIPCHILDREN, WS_CLIPSIBLINGS, WS_EX_TOPMOST, WS_MINIMIZE,
                             WS_POPUP, WS_SYSMENU, WS_VISIBLE)

case = CaseTable()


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


if __name__ == "__main__":
    sys.exit(main(case, __doc__))
