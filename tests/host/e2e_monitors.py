#!/usr/bin/env python3
"""End-to-end cases of kova.scr on several monitors: the saver over the primary, black covers over
the others, and input over them. Each case but the last runs on an X screen of its own, split into
monitors before its first Wine process starts: main() starts the case again under
script/with-wine with KOVA_SCREEN and KOVA_MONITORS set from the case's layout."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kova_session import (COVER_CLASS, CaseTable, SAVER_CLASS, SETTLE,  # noqa: E402
                          close_preview, dismiss_message_box, end_saver_with_key, glow_pixels,
                          main, moves_before_close, start_preview, start_saver, static_texts)
from harness import Failure, check, check_equal, poll  # noqa: E402
from drivers.wine import names  # noqa: E402
from windows_numbers import (WS_CAPTION, WS_CHILD,  # noqa: E402
                             WS_EX_TOOLWINDOW, WS_EX_TOPMOST, WS_POPUP, WS_SYSMENU, WS_VISIBLE)

case = CaseTable()

ROOT_COLOUR = (48, 112, 160)


class Layout:
    """Monitors as X places them on its screen, (width, height, x, y), the primary first. Wine puts
    the primary's corner at (0, 0): Windows' coordinates are X's less the primary's corner."""

    def __init__(self, *monitors):
        self.monitors = monitors
        self.origin = monitors[0][2:]

    def kova_monitors(self):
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


class WholeScreen(Layout):
    """One monitor, the whole X screen, left as Wine's RandR path sees it: the only layout on
    which Wine changes the display's mode."""

    def kova_monitors(self):
        return ""


LAYOUTS = {
    "primary_left": Layout((1024, 768, 0, 0), (1024, 768, 1024, 0)),
    "primary_right": Layout((1024, 768, 1024, 0), (1024, 768, 0, 0)),
    "three_primary_in_the_middle": Layout((1280, 1024, 1024, 0), (1024, 768, 0, 0),
                                          (800, 600, 2304, 100)),
}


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


def change_display_mode(h, width, height):
    """Sets the primary's mode through Windows, which tells every top-level window."""
    check_equal(0, h.probe("display-mode", width, height)["result"], f"mode {width}x{height}")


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
            # A display change, here the primary's mode set again (Wine changes no modes on
            # monitors of its own), lays the covers out again, and the saver keeps its size.
            before = [c["hwnd"] for c in covers]
            change_display_mode(h, *layout.monitors[0][:2])
            poll(lambda: "WM_DISPLAYCHANGE" in program.told(window["hwnd"]), 10,
                 "the display change")
            def new_covers():
                found = covers_in_place(h, layout, window)
                return found if found and not {c["hwnd"] for c in found} & set(before) else None
            covers = poll(new_covers, 10, "new covers after a display change")
            check_covers(h, layout, window, "after a display change")
            for other in others:
                wait_monitor_colour(h, layout, other, (0, 0, 0), "after a display change")
        end_over_another_monitor(h, layout, program, window, covers, how, monitor)
    for monitor in layout.monitors:
        wait_monitor_colour(h, layout, monitor, ROOT_COLOUR, "after the saver")
    check_equal(1, h.cursor_showing(), "cursor shown after the saver")


@case.on_monitors(LAYOUTS["primary_left"])
def two_monitors_primary_left_covered_and_input_over_the_other_ends(h):
    covers_and_input_over_them(h, LAYOUTS["primary_left"])


@case.on_monitors(LAYOUTS["primary_right"])
def two_monitors_primary_right_covered_and_input_over_the_other_ends(h):
    covers_and_input_over_them(h, LAYOUTS["primary_right"])


@case.on_monitors(LAYOUTS["three_primary_in_the_middle"])
def three_monitors_covered_and_input_over_the_others_ends(h):
    covers_and_input_over_them(h, LAYOUTS["three_primary_in_the_middle"])


@case.on_monitors(LAYOUTS["primary_right"])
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


@case.on_monitors(LAYOUTS["primary_left"])
def two_monitors_preview_makes_only_the_child(h):
    host, area, pid, child, frame = start_preview(h)
    check_equal(SAVER_CLASS, child["class"], "the saver's window in the preview area")
    time.sleep(SETTLE)
    check_equal([], kova_windows(h, pid), "top-level windows of the preview's saver")
    close_preview(h, host, frame)
    h.check_nothing_left()


# A mode of Xvfb's output that Windows may then ask for: 800x600 at 60 Hz.
SMALLER_MODE = ["800x600", "40", "800", "840", "968", "1056", "600", "601", "605", "628"]


@case.on_monitors(WholeScreen((1024, 768, 0, 0)))
def display_mode_change_keeps_the_saver_size(h):
    for command in (["--newmode"] + SMALLER_MODE, ["--addmode", "screen", "800x600"]):
        result = h.run(["xrandr"] + command)
        check(result.returncode == 0, f"xrandr {command}: {result.stderr!r}")
    program, window = start_saver(h)
    check_equal([0, 0, 1024, 768], window["rect"], "saver rectangle")
    change_display_mode(h, 800, 600)
    h.cleanups.append(lambda: h.probe("display-mode", 0, 0))
    poll(lambda: "WM_DISPLAYCHANGE" in program.told(window["hwnd"]), 10, "the display change")
    check_equal([[0, 0, 800, 600]], [m["rect"] for m in h.probe("monitors")], "monitors")
    time.sleep(SETTLE)
    # Still the size it began with, and still no covers: the one monitor is the primary.
    check_equal([0, 0, 1024, 768], h.probe("window", window["hwnd"])["rect"], "saver rectangle")
    check_equal([window["hwnd"]], [w["hwnd"] for w in kova_windows(h, window["pid"])],
                "top-level windows of the saver")
    check(program.alive(), "the saver ended")
    end_saver_with_key(h, program)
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


if __name__ == "__main__":
    sys.exit(main(case, __doc__))
