#!/usr/bin/env python3
"""End-to-end cases of kova.scr: the password setting, the verification through the system's library
and its stand-in, and the password change."""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kova_session import (CaseTable, FAR_POINTS, SETTLE, dismiss_message_box,  # noqa: E402
                          end_saver_with_key, main, move_and_wait, moves_before_close,
                          press_until_close, start_saver, static_texts)
from harness import check, check_equal, poll  # noqa: E402
from drivers.wine import END_TIMEOUT, names  # noqa: E402

case = CaseTable()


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


if __name__ == "__main__":
    sys.exit(main(case, __doc__))
